#pragma once

// How test failures print tempo points, time-signature events and timed names.

#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "support/BeatLiterals.h"

#include <ostream>

namespace selvy {

inline void PrintTo(const TempoMap::Point& p, std::ostream* os) { *os << "(" << p.beat << ", " << p.bpm << ")"; }

namespace liveset {

inline void PrintTo(const TimeSignatureEvent& e, std::ostream* os) { *os << "(" << e.beat << ", " << e.code << ")"; }
/// Readable (beat, name) pairs in test failures.
inline void PrintTo(const TimedName& t, std::ostream* os) { *os << "(" << t.beat.beats() << ", " << t.name << ")"; }

}  // namespace liveset

}  // namespace selvy
