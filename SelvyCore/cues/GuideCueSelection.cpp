#include "cues/GuideCueSelection.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace selvy::GuideCueSelection {

namespace {

bool holds(const GuideCueDetection& outer, const GuideCueDetection& inner, double slack)
{
    return outer.duration > inner.duration && outer.seconds <= inner.seconds + slack &&
           outer.seconds + outer.duration >= inner.seconds + inner.duration - slack;
}

}  // namespace

std::vector<GuideCueDetection> selectCues(const std::vector<GuideCueDetection>& detections, const Options& options)
{
    std::vector<size_t> ranked;
    for (size_t i = 0; i < detections.size(); ++i) {
        if (detections[i].score >= options.threshold) ranked.push_back(i);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](size_t a, size_t b) { return detections[a].score > detections[b].score; });

    std::vector<const GuideCueDetection*> kept;
    for (const size_t index : ranked) {
        const GuideCueDetection& candidate = detections[index];
        const bool tooClose = std::any_of(kept.begin(), kept.end(), [&](const GuideCueDetection* other) {
            return std::fabs(other->seconds - candidate.seconds) < options.separationSeconds;
        });
        if (tooClose) continue;
        // A longer detection that holds this one, scoring nearly as well, takes its place
        // when its own turn comes.
        const bool outdone = std::any_of(ranked.begin(), ranked.end(), [&](size_t otherIndex) {
            const GuideCueDetection& other = detections[otherIndex];
            return otherIndex != index && other.score + options.containMargin >= candidate.score &&
                   holds(other, candidate, options.spanSlack);
        });
        if (outdone) continue;
        kept.push_back(&candidate);
    }
    std::vector<GuideCueDetection> out;
    out.reserve(kept.size());
    for (const auto* detection : kept) out.push_back(*detection);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return out;
}

}  // namespace selvy::GuideCueSelection
