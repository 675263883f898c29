#include "importer/SetTime.h"

#include "music/TimeSignature.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvy::MultiTracksImporter {

namespace {

double roundedToThousandth(double beats) { return std::round(beats * 1000) / 1000; }

template <typename Keep>
std::vector<TimedValue> filtered(const std::vector<TimedValue>& events, Keep keep)
{
    std::vector<TimedValue> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out), keep);
    return out;
}

}  // namespace

std::optional<double> beatFromTempoPoints(const std::vector<TempoMap::Point>& points, double seconds)
{
    if (points.empty()) return std::nullopt;
    std::vector<TempoMap::Point> sorted;
    for (TempoMap::Point point : points) {
        if (std::isnan(point.beat) || std::isnan(point.bpm)) continue;
        if (point.beat <= 0) point.beat = 0;
        const auto same = std::find_if(sorted.begin(), sorted.end(), [&](const TempoMap::Point& p) { return p.beat == point.beat; });
        if (same != sorted.end())
            *same = point;
        else
            sorted.push_back(point);
    }
    if (sorted.empty()) return std::nullopt;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TempoMap::Point& a, const TempoMap::Point& b) { return a.beat < b.beat; });
    if (sorted.front().beat > 0) sorted.insert(sorted.begin(), TempoMap::Point{0, sorted.front().bpm});

    double start = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const TempoMap::Point& point = sorted[i];
        if (point.bpm == 0) continue;
        const double nextBeat = i + 1 < sorted.size() ? sorted[i + 1].beat : std::numeric_limits<double>::infinity();
        const double end = start + (nextBeat - point.beat) * 60 / point.bpm;
        if (seconds <= end) return roundedToThousandth(point.beat + (seconds - start) * point.bpm / 60);
        start = end;
    }
    return std::nullopt;
}

std::optional<double> beatAtSeconds(const std::vector<TempoMap::Point>& points, std::optional<double> overrideBPM, double seconds,
                                    double defaultBPM)
{
    if (!(seconds > 0)) return std::nullopt;
    if (const auto beat = beatFromTempoPoints(points, seconds)) return beat;
    return roundedToThousandth(seconds * overrideBPM.value_or(defaultBPM) / 60);
}

double beatsPerBar(std::string_view timeSignatureCode)
{
    const auto code = music::parseInteger(timeSignatureCode);
    if (!code || *code < 0 || *code > 99 * 5 + 31) return 4;
    for (int64_t k = 0; k <= 5; ++k) {
        const int64_t numeratorLess1 = *code - 99 * k;
        if (numeratorLess1 >= 0 && numeratorLess1 <= 31) return TimeSignature::barBeats(numeratorLess1 + 1, int64_t{1} << k);
    }
    return 4;
}

std::vector<TimedValue> eventsAtOrBeforeZero(const std::vector<TimedValue>& events)
{
    return filtered(events, [](const TimedValue& e) { return e.time <= 0; });
}

std::vector<TimedValue> eventsBeforeZero(const std::vector<TimedValue>& events)
{
    return filtered(events, [](const TimedValue& e) { return e.time < 0; });
}

std::vector<TimedValue> eventsAfterZero(const std::vector<TimedValue>& events)
{
    return filtered(events, [](const TimedValue& e) { return e.time > 0; });
}

}  // namespace selvy::MultiTracksImporter
