/*
 * Decides which guide lanes a song shows: a library song goes by the cues it holds, another by its
 * guide mode and switches, and the result then decides whether loop cues are previewed.
 */
#include "sections/lanes/SectionsLaneSwitches.h"

namespace kestrova::sections {

GuideLanes guideLanes(const ConvertJob& job, const GuideLaneSettings& settings)
{
    GuideLanes lanes;
    if (job.loadedFromLibrary) {
        lanes.guideLane = true;
        lanes.loopGuideLane = !job.loopGuideCues.empty();
        lanes.jumpGuideLane = !job.jumpGuideCues.empty();
        return lanes;
    }
    lanes.guideLane = settings.guideMode != 0;
    lanes.loopGuideLane = (settings.guideMode == 1 || settings.guideMode == 2) && loopGuideLaneOn(job, settings.trkLoopGuide);
    // The job's own switch wins when set, so a stored off overrides the setting.
    lanes.jumpGuideLane = settings.guideMode == 2 && job.jumpGuideOn.value_or(settings.trkJumpGuide);
    return lanes;
}

std::vector<DerivedLoopCue> loopGuidePreviewCues(const ConvertJob& job, const SectionsTimeline& timeline, const GuideLanes& lanes)
{
    if (!lanes.loopGuideLane || job.loadedFromLibrary || !job.loopGuideCues.empty()) return {};
    return derivedLoopGuideCues(job, timeline);
}

}  // namespace kestrova::sections
