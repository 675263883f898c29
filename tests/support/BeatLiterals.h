#pragma once

// Beat positions written as literals in test tables: `16_beat`, `0.25_beat`.

#include "music/MusicalTime.h"

#include <ostream>

namespace selvy::music {

inline constexpr BeatPosition operator""_beat(unsigned long long beats) { return BeatPosition::fromTicks(static_cast<int64_t>(beats) * ticksPerBeat); }
inline constexpr BeatPosition operator""_beat(long double beats) { return BeatPosition::fromBeats(static_cast<double>(beats)); }

/// Positions print as beats in test failures.
inline void PrintTo(BeatPosition position, std::ostream* os) { *os << position.beats() << " beats"; }
inline void PrintTo(BeatDuration length, std::ostream* os) { *os << length.beats() << " beats long"; }

}  // namespace selvy::music
