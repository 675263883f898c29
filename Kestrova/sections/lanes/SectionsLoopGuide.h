#pragma once

#include "sections/SectionsTimeline.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The Loop Guide cues a song's sections call for: a cue one bar (of the next section's meter)
/// before each next section, named after the section it closes. The lane of a song to convert
/// is seeded with them once and then follows section edits, keeping the cues the user placed or
/// moved; a song opened from the library keeps the cues its set holds.
namespace kestrova::sections {

/// One cue the sections call for.
struct DerivedLoopCue {
    double beat = 0;
    std::string label;  ///< the section's name, trimmed, its case kept
    bool operator==(const DerivedLoopCue&) const = default;
};

/// The key a Loop Guide cue is known by: the beat to the half beat and the upper-cased label,
/// in the one form cue confirmations are stored under.
std::string loopGuideKey(double beat, std::string_view label);

/// The cues of the sections in stored order: each named section after beat 0 but the last
/// gets one, when it lasts at least a bar of its successor's meter.
std::vector<DerivedLoopCue> derivedLoopGuideCues(const ConvertJob& job, const SectionsTimeline& timeline);
/// The keys of those cues.
std::set<std::string> derivedLoopGuideKeys(const ConvertJob& job, const SectionsTimeline& timeline);

/// Whether the Loop Guide lane is on: the song's own switch when set, else the app's setting.
bool loopGuideLaneOn(const ConvertJob& job, bool appSetting);

/// Fills an empty Loop Guide lane with the derived cues (not for library songs, guide mode 0
/// or a lane that is off) and remembers the derived keys in `lastDerived` in every case. True
/// when the job was written.
bool seedLoopGuideCues(ConvertJob& job, const SectionsTimeline& timeline, int64_t guideMode, bool laneOn, std::set<std::string>& lastDerived);

/// After a section edit: cues derived last time (by key) are replaced by the cues derived now,
/// the others are kept as the user's, and a derived cue within a thousandth of a beat of a
/// kept one is left out (a library song, guide mode 0 or a lane that is off: nothing). The job
/// is written only when the lane's keys change; the derived keys are remembered whenever the
/// song is loaded. True when the job was written.
bool syncLoopGuideCues(ConvertJob& job, const SectionsTimeline& timeline, bool loaded, int64_t guideMode, bool laneOn,
                       std::set<std::string>& lastDerived);

}  // namespace kestrova::sections
