#include "merger/ALSMergerTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvy::ALSMerger {

namespace {

/// The points that count, sorted by beat, starting at beat 0; empty means 120 BPM.
std::vector<TempoMap::Point> normalized(const std::vector<TempoMap::Point>& points)
{
    std::vector<TempoMap::Point> kept;
    kept.reserve(points.size() + 1);
    for (const TempoMap::Point& point : points)
        if (point.beat >= 0) kept.push_back(point);  // NaN beats fail the test too
    std::stable_sort(kept.begin(), kept.end(), [](const TempoMap::Point& a, const TempoMap::Point& b) { return a.beat < b.beat; });
    if (!kept.empty() && kept.front().beat > 0) kept.insert(kept.begin(), TempoMap::Point{0, kept.front().bpm});
    return kept;
}

double secondsOnNormalized(const std::vector<TempoMap::Point>& points, double beat)
{
    if (!(beat > 0)) return 0;
    if (points.empty()) return beat * 0.5;
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double start = points[i].beat;
        const double tempo = points[i].bpm;
        const double next = i + 1 < points.size() ? points[i + 1].beat : std::numeric_limits<double>::max();
        if (beat <= start) break;
        const double end = std::min(beat, next);
        if (end > start && tempo > 0) sum += (end - start) * 60 / tempo;
        if (beat <= next) break;
    }
    return sum;
}

}  // namespace

double secondsAtBeat(const std::vector<TempoMap::Point>& points, double beat)
{
    return secondsOnNormalized(normalized(points), beat);
}

double beatAtSeconds(const std::vector<TempoMap::Point>& points, double seconds)
{
    if (!(seconds > 0)) return 0;
    const std::vector<TempoMap::Point> tempo = normalized(points);
    double high = 1;
    while (secondsOnNormalized(tempo, high) < seconds && high < 1'000'000'000) high *= 2;
    double low = 0;
    for (int step = 0; step < 64; ++step) {
        const double middle = (low + high) * 0.5;
        if (secondsOnNormalized(tempo, middle) < seconds)
            low = middle;
        else
            high = middle;
    }
    return (low + high) * 0.5;
}

double interpolate(const std::vector<std::pair<double, double>>& pairs, double x)
{
    if (pairs.empty()) return 0;
    if (pairs.size() == 1) return pairs.front().second;
    const auto along = [x](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        if (a.first == b.first) return a.second;
        return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
    };
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
        const auto& a = pairs[i];
        const auto& b = pairs[i + 1];
        if (a.first <= x && x <= b.first && a.first != b.first) return along(a, b);
    }
    if (x < pairs.front().first) return along(pairs[0], pairs[1]);
    return along(pairs[pairs.size() - 2], pairs.back());
}

}  // namespace selvy::ALSMerger
