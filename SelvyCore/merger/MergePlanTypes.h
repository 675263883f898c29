#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

/// The merge plan's records that the merge options carry and that the template mapping
/// reports, their JSON forms, and the lookup of a set's Live project folder.
namespace selvy::ALSMerger {

/// Which song hosts each shared return track.
struct ConsolidationPlan {
    std::map<std::string, int64_t> hostBySong;

    bool operator==(const ConsolidationPlan&) const = default;
};

/// Where a song's track goes on a set template: onto a named template track, into a named
/// template group, left out of the set, or kept where it is.
class TemplateTarget {
public:
    enum class Kind { track, group, leaveOut, stay };

    static TemplateTarget track(std::string name) { return {Kind::track, std::move(name)}; }
    static TemplateTarget group(std::string name) { return {Kind::group, std::move(name)}; }
    static TemplateTarget leaveOut() { return {Kind::leaveOut, {}}; }
    static TemplateTarget stay() { return {Kind::stay, {}}; }

    Kind kind() const { return m_kind; }
    /// The template track's or group's name; empty for `leaveOut` and `stay`.
    const std::string& name() const { return m_name; }

    bool operator==(const TemplateTarget&) const = default;

private:
    TemplateTarget(Kind kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}
    Kind m_kind;
    std::string m_name;
};

/// A JSON text that is no template target or direct routing; `what()` says why.
class PlanDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// JSON: {"track": {"_0": KEY}}, {"group": {"_0": KEY}}, {"leaveOut": {}}, {"stay": {}}.
nlohmann::json toJSON(const TemplateTarget& target);
/// Throws `PlanDecodingError` ("Invalid number of keys found, expected one." when the object
/// holds none or several of the four case names).
TemplateTarget templateTargetFromJSON(const nlohmann::json& json);

/// How the merge consolidates the returns of all songs into the merged set's returns. Integer
/// keys are song positions in the merge's list, from 0; track names are effective names.
struct ReturnPlan {
    /// One return track of the merged set.
    struct Final {
        std::string name;
        std::string output;  ///< its output routing target
        int64_t color = 0;

        bool operator==(const Final&) const = default;
    };
    /// Where a track whose return the plan drops plays: silent, or through its song's group.
    enum class Direct { nothing, songGroup };

    std::vector<Final> finals;
    std::map<int64_t, std::map<int64_t, int64_t>> map;               ///< song → its return → final
    std::map<int64_t, std::map<std::string, int64_t>> trackOverrides;  ///< song → track → final
    std::map<int64_t, std::vector<std::string>> noShiftTracks;
    std::map<int64_t, std::map<std::string, Direct>> trackDirect;

    bool operator==(const ReturnPlan&) const = default;
};

/// "nothing" or "songGroup".
std::string_view rawValue(ReturnPlan::Direct direct);
/// The direct routing a JSON string names; throws `PlanDecodingError` for any other value.
ReturnPlan::Direct directFromJSON(const nlohmann::json& json);

/// The template tracks songs of one merge have taken over and the tracks they added, by
/// element identity. Shared by every song of a merge when template tracks are not shared.
struct TrackClaims {
    std::set<pugi::xml_node> taken;
};

/// One decision of the template mapping about one song track or group.
struct Placement {
    int64_t song = 0;
    std::string source;                ///< its track key in the song set
    std::string name;                  ///< effective name, "" when missing
    std::string kind;                  ///< "AudioTrack", "MidiTrack" or "GroupTrack"
    std::optional<std::string> target;  ///< where it ended up on the template; absent when left out
    bool added = false;                ///< the song's own element went into the template's list
    bool mapped = false;               ///< a template map held an entry for it
    bool perSong = false;              ///< that entry came from the song's own map
    bool refused = false;              ///< an explicit target was not honoured
    std::optional<std::string> wanted;  ///< the refused target's key

    bool operator==(const Placement&) const = default;
};

/// The template's track list as it would look with every song placed, without clips.
struct TemplatePreview {
    struct Row {
        std::string id;  ///< the track's key
        int64_t depth = 0;
        std::string name;
        std::string kind;
        bool fromTemplate = false;
        int64_t color = -1;

        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    std::vector<Placement> placements;

    bool operator==(const TemplatePreview&) const = default;
};

/// The set's Live project folder: the nearest folder, from the set's own folder upwards, that
/// holds an entry named "Ableton Project Info"; the file-system root is not tested. The set's
/// own folder when none does. Never throws.
std::filesystem::path projectRoot(const std::filesystem::path& set);

}  // namespace selvy::ALSMerger
