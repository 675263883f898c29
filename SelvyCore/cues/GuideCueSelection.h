#pragma once

#include "cues/GuideCueMatcherDetection.h"

#include <vector>

/// One name per spoken cue out of the matcher's detections, where several templates answer
/// the same stretch of a guide ("CHORUS" also matches inside "PRE-CHORUS", "VERSE" inside
/// "VERSE 2"). Pure functions.
namespace selvy::GuideCueSelection {

struct Options {
    float threshold = 0.85f;          ///< the least score a kept cue has
    double separationSeconds = 0.6;   ///< kept cues start at least this far apart
    /// A detection at least `longerBy` seconds longer than a stronger one whose span holds
    /// that one's (within `spanSlack` at both ends) wins over it when its score is at most
    /// this much lower: it explains more of what was said ("VERSE 2" over the "TWO" in it).
    float containMargin = 0.08f;
    double longerBy = 0.15;
    double spanSlack = 0.05;
};

/// The detections at or above the threshold, strongest first, each kept when no kept one
/// starts within the separation or overlaps it by more than `spanSlack`, and a detection
/// passed over while a longer one that holds it scores nearly as well; answered in time
/// order (stable). Never fails.
std::vector<GuideCueDetection> selectCues(const std::vector<GuideCueDetection>& detections, const Options& options = {});

}  // namespace selvy::GuideCueSelection
