#pragma once

#include "sections/lanes/SectionsLoopGuide.h"

#include <cstdint>
#include <vector>

/// Which guide lanes the Sections tab offers. A song opened from the library shows what its
/// built set holds; a new song follows its guide mode, its own switches and, where it has none,
/// the app's settings. Read afresh each time; nothing is kept.
namespace kestrova::sections {

/// The app's settings the switches fall back on.
struct GuideLaneSettings {
    int64_t guideMode = 0;      ///< the song's guide mode: 0 audio, 1 Drum Rack, 2 AbleSet Cues
    bool trkLoopGuide = true;   ///< new songs get a Loop Guide track
    bool trkJumpGuide = true;   ///< new songs get a Jump Guide track
};

struct GuideLanes {
    bool guideLane = false;      ///< the guide is a cue lane, with its row and options
    bool loopGuideLane = false;  ///< the Loop Guide lane is shown and edited
    bool jumpGuideLane = false;  ///< the Jump Guide lane is shown and edited (AbleSet Cues only)
    bool operator==(const GuideLanes&) const = default;
};

GuideLanes guideLanes(const ConvertJob& job, const GuideLaneSettings& settings);

/// The Loop Guide cues the lane shows while a new song stores none of its own: the cues its
/// sections call for. Empty for a library song, a lane that is off, or once a cue is stored.
std::vector<DerivedLoopCue> loopGuidePreviewCues(const ConvertJob& job, const SectionsTimeline& timeline, const GuideLanes& lanes);

}  // namespace kestrova::sections
