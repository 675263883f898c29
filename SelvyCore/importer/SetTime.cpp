/*
 * Turns seconds into beats and meter codes into bar lengths, and splits timed events around time
 * 0. A position in seconds goes through the tempo points first; only when these yield no beat is
 * one steady tempo used. The three event filters keep the stored order, and an event at exactly 0
 * passes eventsAtOrBeforeZero alone.
 */
#include "importer/SetTime.h"

#include "music/TimeSignature.h"
#include "music/TempoSequence.h"
#include "music/SteadyTempo.h"

#include <algorithm>
#include <cmath>

namespace selvy::MultiTracksImporter {

namespace {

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
    return music::TempoSequence(points, music::tempoRules::download).tryBeatAt(seconds);
}

std::optional<double> beatAtSeconds(const std::vector<TempoMap::Point>& points, std::optional<double> overrideBPM, double seconds,
                                    double defaultBPM)
{
    // Written as a negation so that NaN is refused along with zero and negative times.
    if (!(seconds > 0)) return std::nullopt;
    if (const auto beat = beatFromTempoPoints(points, seconds)) return beat;
    return music::beatsAtTempo(seconds, overrideBPM.value_or(defaultBPM), music::TempoRules::Rounding::Thousandth);
}

double beatsPerBar(std::string_view timeSignatureCode)
{
    const auto code = music::parseInteger(timeSignatureCode);
    // The highest code is 99 * 5 + 31 = 526. This check also keeps the subtraction below from
    // overflowing.
    if (!code || *code < 0 || *code > 99 * 5 + 31) return 4;
    // Code 201 leaves 201 and 102 for k 0 and 1, both above 31, then 3 for k 2, which means 4/4.
    // Code 40 lies between 31 and 99, fits no k and falls back to 4 beats.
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
