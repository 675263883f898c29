#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

/// Musical time as types: a position in the song and a length, both counted in quarter-note
/// beats, a time in seconds, and a bar with the beats into it. A position minus a position is a
/// length, a position plus a length is a position, and nothing turns beats into seconds but a
/// tempo sequence (`TempoSequence`).
///
/// Beats are whole ticks, `ticksPerBeat` to the quarter note, so that every grid a musician
/// uses is exact: sixteenths, eighth and sixteenth triplets, quintuplets, half and quarter beat
/// pickups, 6/8 and 7/8 bars. Two positions are equal when they are on the same tick, which
/// makes a position a safe map key; arithmetic on ticks never drifts. Only `fromBeats` rounds,
/// to the nearest tick (half a tick is the one tolerance of musical time).
namespace selvy::music {

/// Ticks in a quarter-note beat: divisible by 2, 3, 4, 5, 6, 8, 10, 12, 15 and 16.
inline constexpr int64_t ticksPerBeat = 960;

namespace detail {

/// The tick nearest to `beats`; not-a-number gives 0, beyond the tick range the nearest end.
constexpr int64_t ticksOf(double beats)  // the conversion edge of the time types
{
    if (beats != beats) return 0;
    constexpr double limit = static_cast<double>(std::numeric_limits<int64_t>::max() / ticksPerBeat);
    if (beats >= limit) return std::numeric_limits<int64_t>::max() / ticksPerBeat * ticksPerBeat;
    if (beats <= -limit) return -(std::numeric_limits<int64_t>::max() / ticksPerBeat * ticksPerBeat);
    const double scaled = beats * ticksPerBeat;
    // Half a tick rounds away from zero, as std::llround does (which is not constexpr).
    return static_cast<int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

}  // namespace detail

/// A length of musical time; negative when it runs backwards.
class BeatDuration {
public:
    constexpr BeatDuration() = default;
    static constexpr BeatDuration fromTicks(int64_t ticks) { return BeatDuration(ticks); }
    /// The nearest tick to `beats`.
    static constexpr BeatDuration fromBeats(double beats) { return BeatDuration(detail::ticksOf(beats)); }  // the conversion edge of the time types

    constexpr int64_t ticks() const { return m_ticks; }
    constexpr double beats() const { return static_cast<double>(m_ticks) / ticksPerBeat; }  // the conversion edge of the time types

    constexpr BeatDuration operator-() const { return BeatDuration(-m_ticks); }
    constexpr BeatDuration operator+(BeatDuration other) const { return BeatDuration(m_ticks + other.m_ticks); }
    constexpr BeatDuration operator-(BeatDuration other) const { return BeatDuration(m_ticks - other.m_ticks); }
    constexpr BeatDuration operator*(int64_t times) const { return BeatDuration(m_ticks * times); }
    constexpr BeatDuration& operator+=(BeatDuration other) { m_ticks += other.m_ticks; return *this; }
    constexpr BeatDuration& operator-=(BeatDuration other) { m_ticks -= other.m_ticks; return *this; }

    constexpr auto operator<=>(const BeatDuration&) const = default;

private:
    constexpr explicit BeatDuration(int64_t ticks) : m_ticks(ticks) {}
    int64_t m_ticks = 0;
};

/// A place in the song, in beats from the song start (Live's arrangement time); negative in a
/// count-in before the start.
class BeatPosition {
public:
    constexpr BeatPosition() = default;
    static constexpr BeatPosition fromTicks(int64_t ticks) { return BeatPosition(ticks); }
    /// The nearest tick to `beats`.
    static constexpr BeatPosition fromBeats(double beats) { return BeatPosition(detail::ticksOf(beats)); }  // the conversion edge of the time types

    constexpr int64_t ticks() const { return m_ticks; }
    constexpr double beats() const { return static_cast<double>(m_ticks) / ticksPerBeat; }  // the conversion edge of the time types

    constexpr BeatDuration operator-(BeatPosition other) const { return BeatDuration::fromTicks(m_ticks - other.m_ticks); }
    constexpr BeatPosition operator+(BeatDuration length) const { return BeatPosition(m_ticks + length.ticks()); }
    constexpr BeatPosition operator-(BeatDuration length) const { return BeatPosition(m_ticks - length.ticks()); }
    constexpr BeatPosition& operator+=(BeatDuration length) { m_ticks += length.ticks(); return *this; }
    constexpr BeatPosition& operator-=(BeatDuration length) { m_ticks -= length.ticks(); return *this; }

    constexpr auto operator<=>(const BeatPosition&) const = default;

private:
    constexpr explicit BeatPosition(int64_t ticks) : m_ticks(ticks) {}
    int64_t m_ticks = 0;
};

/// A time in seconds: from the song start when it stands for a moment, or a length. Seconds
/// come from audio and clocks, not from a grid, so they stay doubles and compare as doubles.
class Seconds {
public:
    constexpr Seconds() = default;
    constexpr explicit Seconds(double value) : m_value(value) {}
    constexpr double value() const { return m_value; }

    constexpr Seconds operator-() const { return Seconds(-m_value); }
    constexpr Seconds operator+(Seconds other) const { return Seconds(m_value + other.m_value); }
    constexpr Seconds operator-(Seconds other) const { return Seconds(m_value - other.m_value); }
    constexpr Seconds& operator+=(Seconds other) { m_value += other.m_value; return *this; }
    constexpr Seconds& operator-=(Seconds other) { m_value -= other.m_value; return *this; }

    constexpr auto operator<=>(const Seconds&) const = default;

private:
    double m_value = 0;
};

/// A position as a musician reads it: the bar (1 is the song's first bar, 0 and below the
/// count-in) and the beats into that bar (0 on the bar line, always below the bar's length).
struct BarBeat {
    int64_t bar = 1;
    BeatDuration intoBar;
    constexpr auto operator<=>(const BarBeat&) const = default;
};

}  // namespace selvy::music
