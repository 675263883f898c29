#pragma once

#include "liveset/AudioOutput.h"
#include "liveset/LiveVersion.h"
#include "merger/MergeInputs.h"
#include "merger/MergeOptions.h"
#include "merger/MergePlanTypes.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy {
class ALSDocument;
}

/// The merge of several built songs into one Live set for a gig: a base set (a set template or
/// the first song), every song placed after the one before it with its tempo and meter, its
/// control lanes on the set's lanes of the same name, its stems in a group of its own, its
/// returns merged, and one write at the end.
namespace selvy::ALSMerger {

/// Everything one merge is asked to do.
struct MergeRequest {
    std::vector<SongSpec> songs{};
    std::filesystem::path output{};
    LiveVersion version = LiveVersion::live12;
    /// A return's output target → the name that return takes in the merged set.
    std::map<std::string, std::string> returnNames{};
    std::optional<ReturnPlan> returnPlan{};
    /// The set template to merge onto; none: the first song is the base.
    std::optional<std::filesystem::path> templateSet{};
    /// `routing` and the other merge choices; `setTemplate` is not read (see `templateSet`).
    MergeOptions options{};
};

/// Set-wide steps the merge asks of the song-building side of the core: each is skipped when
/// it is not given. The standard ones come with the library (`library::mergeHooks`).
struct MergeHooks {
    /// Writes the SECTIONS lane's clips for the songs whose span has none; may throw.
    std::function<void(pugi::xml_node root)> rebuildSectionsClips{};
    /// Names the section locators after the SECTIONS clips.
    std::function<void(pugi::xml_node root)> nameLocatorsFromSections{};
    /// Points the tempo lanes' samples at an existing file.
    std::function<void(pugi::xml_node root)> relinkTempoSample{};
    /// Writes the songs' titles into the merged set's title locators and title lanes, after every
    /// other locator step, so that a caller who titles the set does so before its one write.
    std::function<void(pugi::xml_node root)> writeTitles{};
    /// Makes the document what the target version opens (lanes, main track, selection,
    /// scales, header); may throw.
    std::function<void(ALSDocument& document, LiveVersion version)> conformVersion{};
};

/// How the merged set's returns were decided.
enum class ReturnMode { templateReturns, plan, newTargets, plain };
/// "template", "plan", "newTargets" or "plain".
std::string_view rawValue(ReturnMode mode);

/// One song as the merge placed it.
struct PlacedSong {
    std::string name;
    std::filesystem::path file;
    double start = 0;  ///< beat
    double end = 0;    ///< beat
    int64_t semitones = 0;
};

/// What a merge did, for the person who asked.
struct MergeReport {
    std::filesystem::path output;
    LiveVersion version = LiveVersion::live12;
    ReturnMode returnMode = ReturnMode::plain;
    std::vector<PlacedSong> songs;
    std::vector<std::string> returns;  ///< the merged set's return names, in order
    int64_t trackCount = 0;             ///< tracks other than returns
    int64_t locatorCount = 0;
};

/// A song set that cannot be read or lacks what a merge needs; `what()` names the file and says
/// what to do.
class SongSetError : public std::runtime_error {
public:
    SongSetError(const std::filesystem::path& file, const std::string& reason);
};

/// An output the merge will not write: one of the sets it reads (the song's set would be lost
/// with no copy) or a link (the write would land on the file it leads to). `what()` names the
/// file and says to choose another output.
class OutputError : public std::runtime_error {
public:
    enum class Reason { input, link };
    OutputError(const std::filesystem::path& file, Reason reason);
};

/// A merge or set list of more songs and click loops than `Limits::maxSetlistItems`; `what()`
/// says how many a set takes.
class MergeSizeError : public std::runtime_error {
public:
    explicit MergeSizeError(size_t songs);
};

/// A join between two songs the merge will not make: a gap or overlap past
/// `Limits::maxTransitionBars` bars or a gap below minus that many (refused before any set is
/// read), or an overlap or negative gap that reaches back to the start of the song before it,
/// which would start both songs together and take the first one's title and sections. `what()`
/// names the song and says what to choose.
class TransitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Merges the songs and writes the merged set to `request.output`, once, atomically. Every song
/// set is read (once) before anything is changed; nothing is written when any cannot be read.
/// Songs are surveyed one at a time and read again when placed: one song's document at most is
/// held beside the merged one. Throws `MergeError::empty()` for no songs, `MergeSizeError` for
/// too many, `OutputError` for an output that is an input or a link, `TransitionError` for a
/// join it will not make, `SongSetError` for an unreadable or unfit song or template (two
/// tracks of one Id among them), `IdRangeError`, and the write's errors.
MergeReport merge(const MergeRequest& request, const MergeHooks& hooks = {});

/// The report as JSON: {"output", "live", "returnMode", "returns", "tracks", "locators",
/// "songs": [{"name", "file", "start", "end", "semitones"}]}.
nlohmann::json toJSON(const MergeReport& report);

/// The template's track list as it would look with the songs placed onto it, without writing
/// anything; none when the template cannot be read or has no track list.
std::optional<TemplatePreview> templatePreview(const std::filesystem::path& templateSet, const std::vector<SongSpec>& songs,
                                               const std::map<std::string, TemplateTarget>& templateMap, bool sharesTracks);

/// JSON of a preview: {"rows": [{"id", "depth", "name", "kind", "fromTemplate", "color"}],
/// "placements": [{"song", "source", "name", "kind", "target", "added", "mapped", "perSong",
/// "refused", "wanted"}]}; key separators in texts are written as "/".
nlohmann::json toJSON(const TemplatePreview& preview);

}  // namespace selvy::ALSMerger
