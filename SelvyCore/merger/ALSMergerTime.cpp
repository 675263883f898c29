/*
 * Converts between beats and seconds through a tempo sequence built anew in each call, with the
 * same rules in both directions, and interpolates between number pairs.
 */
#include "merger/ALSMergerTime.h"

#include "music/TempoSequence.h"

#include <algorithm>
#include <cmath>

namespace selvy::ALSMerger {

double secondsAtBeat(const std::vector<TempoMap::Point>& points, double beat)
{
    return music::TempoSequence(points, music::tempoRules::merged).secondsAt(beat);
}

double beatAtSeconds(const std::vector<TempoMap::Point>& points, double seconds)
{
    return music::TempoSequence(points, music::tempoRules::merged).beatAt(seconds);
}

double interpolate(const std::vector<std::pair<double, double>>& pairs, double x)
{
    if (pairs.empty()) return 0;
    if (pairs.size() == 1) return pairs.front().second;
    const auto along = [x](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        if (a.first == b.first) return a.second;
        return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
    };
    // The first segment holding `x` answers; segments of zero width are skipped. With (0, 0), (4,
    // 2), (8, 10), x = 6 gives 2 + 2 * 8 / 4 = 6, and x = 10 extends the last segment to 14.
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
        const auto& a = pairs[i];
        const auto& b = pairs[i + 1];
        if (a.first <= x && x <= b.first && a.first != b.first) return along(a, b);
    }
    if (x < pairs.front().first) return along(pairs[0], pairs[1]);
    return along(pairs[pairs.size() - 2], pairs.back());
}

}  // namespace selvy::ALSMerger
