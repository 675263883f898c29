#pragma once

#include "sections/SectionsTimeline.h"

#include "foundation/Uuid.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

/// The cues of a song's guide lane as the build will speak them: the count-in words, one
/// callout a bar before each named section and the performance cues of a stem-folder song, or
/// the enabled detected cues of a downloaded one. Derived from the job on every call; callers
/// that ask often keep the list per job revision.
namespace kestrova::sections {

/// One cue on the guide lane.
struct LaneCue {
    /// "sec-N" for a section callout, "co-pre1", "co-pre2", "co-N" for count-in words, else the
    /// upper-case id of the performance or detected cue.
    std::string id;
    double beat = 0;
    std::string label;  ///< spelled in the lane language
    bool isSection = false;
    std::optional<selvy::Uuid> perfID;
    std::optional<std::size_t> sectionIndex;
    std::optional<selvy::Uuid> guideID;
    std::string source;  ///< a detected cue's source; empty for the others
    float score = 0;
    bool disabled = false;  ///< stays on the lane, but the build does not speak it
    bool operator==(const LaneCue&) const = default;
};

/// What the lane reads besides the job and the timeline.
struct LaneCueContext {
    int64_t guideMode = 0;               ///< 0 audio, 1 Drum Rack, 2 AbleSet Cues
    std::string laneLang = "en";         ///< the language lane labels are spelled in
    std::map<selvy::Uuid, float> libraryScores{};  ///< by detected cue id; wins over the cue's score
};

/// The eight count words, "ONE" to "EIGHT".
const std::vector<std::string>& countWords();

/// The label spelled in the lane language ("en" leaves it as it is).
std::string spelledLabel(std::string_view label, std::string_view laneLang);

/// The count-in words of a stem-folder song whose count-in is on.
std::vector<LaneCue> countInLaneCues(const ConvertJob& job, std::string_view laneLang);

/// Every cue of the guide lane: count-in (less a word on a section's announcement), section
/// callouts in section order, then performance cues in stored order (stem folders); the enabled
/// detected cues in stored order (downloads). A section is announced a bar of the meter played
/// before it earlier (`sectionAnnouncementBeat`), as the build announces it.
std::vector<LaneCue> laneCues(const ConvertJob& job, const SectionsTimeline& timeline, const LaneCueContext& context);

}  // namespace kestrova::sections
