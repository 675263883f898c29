#pragma once

#include "songbuild/CueLookups.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"
#include "packs/SoundLibrary.h"

#include <filesystem>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Filling a guide lane ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE") with cue clips copied from the
/// lane's own clip templates, and the guide test set that plays every cue of the rack once.
namespace selvy::songbuild {

/// What one guide lane gets.
struct GuideLaneCues {
    std::string lane;                       ///< "+GUIDE", "+LOOPGUIDE" or "+JUMPGUIDE"; the first track starting with it
    std::vector<liveset::TimedName> sections;        ///< called out on the bar before each section
    std::vector<liveset::TimeSignatureEvent> meters; ///< the song's meter changes
    bool loopGuide = false;                 ///< each callout names the section before (the one a loop repeats)
    std::vector<CueEntry> cues;             ///< placed at exactly their beats
    double length = 0;                      ///< nothing is placed at or after it
    bool allowCustom = true;                ///< a cue with a recording but no template takes a free pad
    std::set<std::string> disabledNames;    ///< upper-cased names whose clips are written deactivated
    const GuidePackIndex* pack = nullptr;   ///< names the clips after the family's recordings
    std::string family;
    std::vector<SoundLibrary::CueGroup> cueGroups;  ///< colour the clips of their cues
};

/// Replaces the lane's arrangement clips with quarter-beat copies of its clip templates: a
/// callout on the bar before every section strictly inside the song (of sections sharing that
/// bar line, the earlier's only), then every cue at its beat unless a clip already lies within
/// 0.25 beat; a cue with a recording but no template gets a free pad of the lane's rack (one
/// pad per name) and a clip playing it. The clips end up in time order with Ids 1, 2, ….
/// Names no template answers are skipped.
/// Throws `trackNotFound(lane)` or `clipContainerNotFound(lane)`, with the lane unchanged.
void writeGuideCueClips(pugi::xml_node root, const GuideLaneCues& write);

/// A user's own cue recording for the guide test set.
struct CustomCueRecording {
    std::string name;
    std::filesystem::path recording;
};

/// Writes to `outputSet` the template at `templateSet` turned into a guide test set: every cue
/// template of its "+GUIDE" lane but the count-ins, in name order, from beat 4 every 2 beats,
/// then the custom recordings, at 120 bpm in 4/4. Returns `outputSet`. Throws the load error,
/// `BuildError` or the save error; the output is written last, or not at all.
std::filesystem::path rewriteGuideCues(const std::filesystem::path& templateSet, const std::filesystem::path& outputSet,
                                       const std::vector<CustomCueRecording>& customCues,
                                       const std::vector<SoundLibrary::CueGroup>& cueGroups);

}  // namespace selvy::songbuild
