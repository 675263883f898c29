#include "cues/GuideCueSelection.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace selvy::GuideCueSelection {

namespace {

// Words of one syllable ("SIX", "HITS", "KICK") hold each other within the slack; only a
// clearly longer phrase holds a word.
bool holds(const GuideCueDetection& outer, const GuideCueDetection& inner, const Options& options)
{
    return outer.duration >= inner.duration + options.longerBy && outer.seconds <= inner.seconds + options.spanSlack &&
           outer.seconds + outer.duration >= inner.seconds + inner.duration - options.spanSlack;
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
        // One cue is spoken at a time: a weaker match inside a kept cue's span is part of it
        // (a "BASS" heard in the tail of "count in, six eight").
        const bool tooClose = std::any_of(kept.begin(), kept.end(), [&](const GuideCueDetection* other) {
            const double overlap = std::min(other->seconds + other->duration, candidate.seconds + candidate.duration) -
                                   std::max(other->seconds, candidate.seconds);
            return std::fabs(other->seconds - candidate.seconds) < options.separationSeconds || overlap > options.spanSlack;
        });
        if (tooClose) continue;
        // A longer detection that holds this one, scoring nearly as well, takes its place
        // when its own turn comes.
        const bool outdone = std::any_of(ranked.begin(), ranked.end(), [&](size_t otherIndex) {
            const GuideCueDetection& other = detections[otherIndex];
            return otherIndex != index && other.score + options.containMargin >= candidate.score &&
                   holds(other, candidate, options);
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
