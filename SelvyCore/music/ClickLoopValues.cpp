/*
 * Holds the range checks for click loop values together with the sentences that state them. The
 * bars and tempo checks return their rule's text on failure, and those texts take their numbers
 * from the same limits the checks use, so the two change together.
 */
#include "music/ClickLoopValues.h"

#include "foundation/Limits.h"

#include <cmath>

namespace selvy::music::ClickLoopValues {

namespace {

// Drops the decimals `std::to_string` would print for a double: 20.0 gives "20", not "20.000000".
std::string whole(double value) { return std::to_string(static_cast<int64_t>(value)); }

}  // namespace

std::string barsRule() { return "must be a whole number of bars from 1 to " + std::to_string(Limits::maxClickLoopBars) + "."; }

std::optional<std::string> barsProblem(int64_t bars)
{
    if (bars >= 1 && bars <= Limits::maxClickLoopBars) return std::nullopt;
    return barsRule();
}

std::string tempoRule() { return "must be a tempo from " + whole(Limits::minTempoBPM) + " to " + whole(Limits::maxTempoBPM) + " BPM."; }

std::optional<std::string> tempoProblem(double bpm)
{
    if (std::isfinite(bpm) && bpm >= Limits::minTempoBPM && bpm <= Limits::maxTempoBPM) return std::nullopt;
    return tempoRule();
}

bool isPlayableMeter(int64_t numerator, int64_t denominator)
{
    // A power of two has one bit set, so 8 & 7 is 0 while 6 & 5 is 4. The test for at least 1
    // comes first because 0 would pass the bit test.
    const bool powerOfTwo = denominator >= 1 && (denominator & (denominator - 1)) == 0;
    return numerator >= 1 && numerator <= Limits::maxMeterNumerator && powerOfTwo && denominator <= Limits::maxMeterDenominator;
}

std::optional<TimeSignature> meter(std::string_view text)
{
    const std::optional<TimeSignature> parsed = TimeSignature::parse(text);
    if (!parsed || !isPlayableMeter(parsed->numerator, parsed->denominator)) return std::nullopt;
    return parsed;
}

std::string meterRule()
{
    return "must be a meter such as 4/4 or 6/8: 1 to " + std::to_string(Limits::maxMeterNumerator) + " beats over 1, 2, 4, 8 or 16.";
}

}  // namespace selvy::music::ClickLoopValues
