/*
 * Turns meters and section spans into beats per bar, counting a quarter note as one beat; unusable
 * meters give no value, while an unusable map section falls back to 4.
 */
#include "link/detail/BarLengths.h"

#include <algorithm>
#include <cmath>

namespace selvy::link::detail {

std::optional<double> meterBarBeats(int64_t numerator, int64_t denominator)
{
    if (denominator == 0) return std::nullopt;
    // 6/8 gives 6 × 4 / 8 = 3 beats.
    const double beats = static_cast<double>(numerator) * 4.0 / static_cast<double>(denominator);
    if (!std::isfinite(beats) || beats <= 0) return std::nullopt;
    return beats;
}

std::optional<double> recordBarBeats(const LiveSectionInfo& record)
{
    const std::optional<TimeSignature> meter = record.timeSignature();
    if (!meter) return std::nullopt;
    return meterBarBeats(meter->numerator, meter->denominator);
}

double mapSectionBarBeats(const songcard::MapSection& section)
{
    const double length = section.endBeat - section.beat;
    // The negated comparison also catches a NaN length, which `length <= 0` would let through.
    if (!(length > 0)) return 4.0;
    const double beats = length / static_cast<double>(std::max<int64_t>(1, section.barCount));
    return std::isfinite(beats) && beats > 0 ? beats : 4.0;
}

}  // namespace selvy::link::detail
