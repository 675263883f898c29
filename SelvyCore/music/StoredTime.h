#pragma once

#include "music/MusicalTime.h"

#include <compare>

/// Musical time as a document stores it: a song's draft, or the job read back from its set.
/// A cue dragged by hand or a beat found from seconds need not lie on a tick, and a document
/// read and written again must keep its bytes, so these keep the stored number exactly and do
/// their arithmetic on it, as the stored numbers always have. `nearestTick` gives the tick form
/// (`BeatPosition`, `BeatDuration`) that places a value and keys a map; seconds come from a
/// tempo sequence only.
namespace selvy::music {

/// A stored length in beats; negative when it runs backwards. Compares as the stored numbers.
class StoredBeatDuration {
public:
    constexpr StoredBeatDuration() = default;
    static constexpr StoredBeatDuration fromBeats(double beats) { return StoredBeatDuration(beats); }  // the conversion edge of the time types
    constexpr explicit StoredBeatDuration(BeatDuration length) : m_beats(length.beats()) {}

    constexpr double beats() const { return m_beats; }  // the conversion edge of the time types
    /// The nearest tick.
    constexpr BeatDuration nearestTick() const { return BeatDuration::fromBeats(m_beats); }

    constexpr StoredBeatDuration operator-() const { return StoredBeatDuration(-m_beats); }
    constexpr StoredBeatDuration operator+(StoredBeatDuration other) const { return StoredBeatDuration(m_beats + other.m_beats); }
    constexpr StoredBeatDuration operator-(StoredBeatDuration other) const { return StoredBeatDuration(m_beats - other.m_beats); }
    constexpr StoredBeatDuration& operator+=(StoredBeatDuration other) { m_beats += other.m_beats; return *this; }
    constexpr StoredBeatDuration& operator-=(StoredBeatDuration other) { m_beats -= other.m_beats; return *this; }

    constexpr auto operator<=>(const StoredBeatDuration&) const = default;

private:
    constexpr explicit StoredBeatDuration(double beats) : m_beats(beats) {}
    double m_beats = 0;
};

/// A stored place in the song, in beats from the song start; negative in a count-in. Compares
/// as the stored numbers.
class StoredBeatPosition {
public:
    constexpr StoredBeatPosition() = default;
    static constexpr StoredBeatPosition fromBeats(double beats) { return StoredBeatPosition(beats); }  // the conversion edge of the time types
    constexpr explicit StoredBeatPosition(BeatPosition position) : m_beats(position.beats()) {}

    constexpr double beats() const { return m_beats; }  // the conversion edge of the time types
    /// The nearest tick: where the value is placed, and its key in a map.
    constexpr BeatPosition nearestTick() const { return BeatPosition::fromBeats(m_beats); }

    constexpr StoredBeatDuration operator-(StoredBeatPosition other) const { return StoredBeatDuration::fromBeats(m_beats - other.m_beats); }
    constexpr StoredBeatPosition operator+(StoredBeatDuration length) const { return StoredBeatPosition(m_beats + length.beats()); }
    constexpr StoredBeatPosition operator-(StoredBeatDuration length) const { return StoredBeatPosition(m_beats - length.beats()); }
    constexpr StoredBeatPosition& operator+=(StoredBeatDuration length) { m_beats += length.beats(); return *this; }
    constexpr StoredBeatPosition& operator-=(StoredBeatDuration length) { m_beats -= length.beats(); return *this; }

    constexpr auto operator<=>(const StoredBeatPosition&) const = default;

private:
    constexpr explicit StoredBeatPosition(double beats) : m_beats(beats) {}
    double m_beats = 0;
};

}  // namespace selvy::music
