#pragma once

#include "music/TimeSignature.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The one rule for the values of a click loop (bars, tempo, meter), wherever they come from:
/// a set list file, `click render`, `set click-lender`, the set-list builder. Each check answers
/// what is wrong as the end of a sentence the caller begins with the value's name ("\"bars\" ",
/// "--bars "), so every refusal reads alike and names what the user typed.
namespace selvy::music::ClickLoopValues {

/// None for 1 to `Limits::maxClickLoopBars` bars; else "must be a whole number of bars from 1 to 999.".
std::optional<std::string> barsProblem(int64_t bars);
/// The same clause, for a caller whose value is not even a whole number.
std::string barsRule();

/// None for a finite tempo from `Limits::minTempoBPM` to `Limits::maxTempoBPM`; else
/// "must be a tempo from 20 to 999 BPM.".
std::optional<std::string> tempoProblem(double bpm);
/// The same clause, for a value that is no number.
std::string tempoRule();

/// The meter the text names ("6/8", as `TimeSignature::parse` reads it) when Live plays it:
/// 1 to `Limits::maxMeterNumerator` beats over 1, 2, 4, 8 or 16. None otherwise.
std::optional<TimeSignature> meter(std::string_view text);
/// True when Live plays the meter (the rule of `meter`).
bool isPlayableMeter(int64_t numerator, int64_t denominator);
/// "must be a meter such as 4/4 or 6/8: 1 to 99 beats over 1, 2, 4, 8 or 16."
std::string meterRule();

}  // namespace selvy::music::ClickLoopValues
