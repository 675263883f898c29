#pragma once

// The stored times of a job's records written in test tables: `storedBeat(16)`, `storedSeconds(1.5)`.

#include "music/MusicalTime.h"
#include "music/StoredTime.h"

#include <ostream>

inline constexpr selvy::music::StoredBeatPosition storedBeat(double beats) { return selvy::music::StoredBeatPosition::fromBeats(beats); }
inline constexpr selvy::music::Seconds storedSeconds(double seconds) { return selvy::music::Seconds(seconds); }

namespace selvy::music {

/// Stored times print as their numbers in test failures.
inline void PrintTo(StoredBeatPosition position, std::ostream* os) { *os << position.beats() << " beats"; }
inline void PrintTo(StoredBeatDuration length, std::ostream* os) { *os << length.beats() << " beats long"; }
inline void PrintTo(Seconds time, std::ostream* os) { *os << time.value() << " s"; }

}  // namespace selvy::music
