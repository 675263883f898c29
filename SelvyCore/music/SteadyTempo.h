#pragma once

#include "music/TempoSequence.h"

namespace selvy::music {

// Beats and seconds at one steady tempo, where no tempo sequence applies: a sample's length at
// the song's tempo, a click loop at a tempo of its own, a song whose tempo never changes.

/// The beats that pass in `seconds` at `bpm`: seconds × bpm ÷ 60, to the nearest thousandth of
/// a beat when asked (the grid clip lengths are written on).
inline double beatsAtTempo(double seconds, double bpm, TempoRules::Rounding rounding = TempoRules::Rounding::None)  // the steady-tempo edge
{
    const double beats = seconds * bpm / 60;  // the steady-tempo beat/seconds conversion edge
    return rounding == TempoRules::Rounding::Thousandth ? roundedToThousandth(beats) : beats;
}

/// The seconds that `beats` take at `bpm`: beats × 60 ÷ bpm.
inline double secondsAtTempo(double beats, double bpm) { return beats * 60 / bpm; }  // the steady-tempo beat/seconds conversion edge

/// The tempo at which `beats` take `seconds`: beats × 60 ÷ seconds.
inline double tempoOf(double beats, double seconds) { return beats * 60 / seconds; }  // the steady-tempo beat/seconds conversion edge

}  // namespace selvy::music
