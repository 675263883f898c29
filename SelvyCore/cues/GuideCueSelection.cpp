#include "cues/GuideCueSelection.h"

#include <algorithm>
#include <array>
#include <string_view>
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

// "CHORUS 2" ends with the count "TWO": its last word is that count's digit.
bool endsWithCount(const std::string& name, const std::string& count)
{
    static const std::array<std::string_view, 7> words = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};
    const auto found = std::find(words.begin(), words.end(), count);
    if (found == words.end()) return false;
    const std::string digit = std::to_string(found - words.begin() + 1);
    const size_t space = name.find_last_of(" -");
    return space != std::string::npos && name.substr(space + 1) == digit;
}

}  // namespace

bool isCountWord(const std::string& name)
{
    static const std::array<std::string_view, 7> words = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};
    return std::find(words.begin(), words.end(), name) != words.end();
}

std::vector<GuideCueDetection> selectCues(const std::vector<GuideCueDetection>& detections, const Options& options)
{
    std::vector<size_t> ranked;
    std::vector<size_t> holders;  // below the threshold, but near enough to hold a count word
    for (size_t i = 0; i < detections.size(); ++i) {
        if (detections[i].score >= options.threshold) {
            ranked.push_back(i);
        } else if (detections[i].score >= options.threshold - options.holderMargin && !isCountWord(detections[i].name)) {
            holders.push_back(i);
        }
    }
    for (const size_t holder : holders) {
        const GuideCueDetection& outer = detections[holder];
        const bool holdsItsCount = std::any_of(ranked.begin(), ranked.end(), [&](size_t index) {
            const GuideCueDetection& count = detections[index];
            return isCountWord(count.name) && endsWithCount(outer.name, count.name) &&
                   outer.score + options.holderMargin >= count.score && holds(outer, count, options);
        });
        if (holdsItsCount) ranked.push_back(holder);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](size_t a, size_t b) { return detections[a].score > detections[b].score; });

    std::vector<const GuideCueDetection*> kept;
    for (const size_t index : ranked) {
        const GuideCueDetection& candidate = detections[index];
        // One cue is spoken at a time: a weaker match inside a kept cue's span is part of it
        // (a "BASS" heard in the tail of "count in, six eight"). Cues that do not overlap but
        // start within the separation are kept apart too, except that a count never pushes
        // out another cue: the count gives way.
        bool tooClose = false;
        std::vector<const GuideCueDetection*> givingWay;
        for (const GuideCueDetection* other : kept) {
            const double overlap = std::min(other->seconds + other->duration, candidate.seconds + candidate.duration) -
                                   std::max(other->seconds, candidate.seconds);
            if (overlap > options.spanSlack) {
                tooClose = true;
            } else if (std::fabs(other->seconds - candidate.seconds) < options.separationSeconds) {
                if (isCountWord(other->name) && !isCountWord(candidate.name)) {
                    givingWay.push_back(other);
                } else {
                    tooClose = true;
                }
            }
        }
        if (tooClose) continue;
        // A longer detection that holds this one, scoring nearly as well, takes its place
        // when its own turn comes.
        const bool outdone = std::any_of(ranked.begin(), ranked.end(), [&](size_t otherIndex) {
            const GuideCueDetection& other = detections[otherIndex];
            const bool nearlyAsGood = other.score + options.containMargin >= candidate.score ||
                                      (endsWithCount(other.name, candidate.name) &&
                                       other.score + options.holderMargin >= candidate.score);
            return otherIndex != index && nearlyAsGood && holds(other, candidate, options);
        });
        if (outdone) continue;
        std::erase_if(kept, [&](const GuideCueDetection* other) {
            return std::find(givingWay.begin(), givingWay.end(), other) != givingWay.end();
        });
        kept.push_back(&candidate);
    }
    std::vector<GuideCueDetection> out;
    out.reserve(kept.size());
    for (const auto* detection : kept) out.push_back(*detection);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return out;
}

}  // namespace selvy::GuideCueSelection
