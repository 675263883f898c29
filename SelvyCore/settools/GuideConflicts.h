#pragma once

#include "liveset/SetTracks.h"
#include "settools/SetlistLanes.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {

class GuidePackIndex;

/// One song's guide setup: how its guide lanes sound, the family it was built with, the cues
/// it speaks and its top-level guide lanes.
struct SongGuideProfile {
    liveset::GuideLaneKind kind = liveset::GuideLaneKind::none;
    std::string family;                              ///< relative to "Guide Samples"; "" when unknown
    std::vector<std::string> cueNames;               ///< distinct, first occurrence kept
    std::vector<SetlistLanes::ControlLane> lanes;    ///< top-level "+GUIDE…", "+LOOPGUIDE…", "+JUMPGUIDE…"

    std::vector<std::string> laneNames() const;
    bool operator==(const SongGuideProfile&) const = default;

    /// The profile read from the set alone; the family is looked for in the sample paths of
    /// the guide tracks below `userLibrary`'s "Guide Samples" folder. Never fails.
    static SongGuideProfile inspect(pugi::xml_node root, const std::filesystem::path& userLibrary);
};

/// One finding about one song joined into a set.
struct GuideConflict {
    enum class Kind { family, mixed };
    enum class Severity { info, warning };
    Kind kind = Kind::family;
    Severity severity = Severity::info;
    std::string title;
    std::string detail;
    std::vector<std::string> silentCues;   ///< spelled as the song's family writes them

    bool operator==(const GuideConflict&) const = default;
};

/// "family" or "mixed".
std::string_view rawValue(GuideConflict::Kind kind);
/// The kind of a raw value; none for any other text.
std::optional<GuideConflict::Kind> guideConflictKindFromRaw(std::string_view raw);

/// True when the upper-cased name begins "+GUIDE", "+LOOPGUIDE" or "+JUMPGUIDE".
bool isGuideLaneName(std::string_view name);

namespace SetGuideConflicts {

/// What goes wrong when the song joins a set speaking `setFamily`: a `mixed` warning when its
/// guide lanes host both racks and the plug-in, then a `family` finding when it was built with
/// another family, naming the cues `pack` has no recording for (none given: unknown). Empty,
/// one or two entries; never fails.
std::vector<GuideConflict> conflicts(const SongGuideProfile& profile, std::string_view setFamily, const GuidePackIndex* pack);

}  // namespace SetGuideConflicts
}  // namespace selvy
