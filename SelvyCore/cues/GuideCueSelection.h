#pragma once

#include "liveset/GuideCueMatcherDetection.h"

#include <string>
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
    /// A numbered cue ("CHORUS 2") this much below the threshold, and no more than this much
    /// below the count word it ends with ("TWO"), still holds that count and is kept in its
    /// place: in noise the section scores lower than the "two" in it, and the section is what
    /// the musician needs.
    float holderMargin = 0.1f;
};

/// True for the count words "ONE" … "SEVEN".
bool isCountWord(const std::string& name);

/// The detections at or above the threshold, strongest first, each kept when no kept one
/// starts within the separation or overlaps it by more than `spanSlack`, and a detection
/// passed over while a longer one that holds it scores nearly as well; answered in time
/// order (stable). A count word never pushes out a cue said just before or after it (the
/// count gives way), and a count word held by a longer detection gives way to it (see
/// `holderMargin` for a numbered cue under the threshold). Never fails.
std::vector<GuideCueDetection> selectCues(const std::vector<GuideCueDetection>& detections, const Options& options = {});

}  // namespace selvy::GuideCueSelection
