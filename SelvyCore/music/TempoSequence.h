#pragma once

#include "music/MusicalTime.h"

#include <optional>
#include <vector>

namespace selvy::music {

/// A tempo from a beat on: a point of a set's tempo automation or of a build's tempo list.
struct TempoPoint {
    double beat = 0;  ///< where the tempo starts, in beats; a tempo edge: stored automation times in, seconds out
    double bpm = 0;   ///< the tempo from that beat on
    bool operator==(const TempoPoint&) const = default;
};

/// What a tempo sequence does where its users differ: which points count, what a tempo too
/// slow to play means, where the clock starts and what a list without tempo means. Every
/// sequence takes a tempo as a step: it holds from its point to the next (a ramp in a set is
/// read as the steps at its breakpoints).
struct TempoRules {
    /// Which of the given points count; all are then sorted by beat, keeping the order of
    /// points on one beat (the last of them governs what follows).
    enum class Points {
        /// Points with a finite tempo above 0 and a beat that is a number.
        UsableTempos,
        /// Every point as given.
        AsGiven,
        /// Points at beat 0 or later (a number); the first is repeated at beat 0 when it lies
        /// later, as a merged set's tempo list is read.
        FromBeatZero,
        /// Points whose beat and tempo are numbers, beats at or below 0 counted as 0, a later
        /// point on the beat of an earlier one taking its place; the first is repeated at beat
        /// 0 when it lies later, as a download's tempo list is read.
        ClampedToZero,
    };
    /// What a tempo below 1 bpm means.
    enum class SlowTempo {
        /// It counts as 1 bpm: the clock always runs.
        AtLeastOne,
        /// A tempo of 0 or below (or no number) makes its stretch take no time; tempos between
        /// 0 and 1 are used as they are. A time after the clock stopped for good has no beat.
        NoTime,
        /// Used as it is: at a tempo of 0 the clock stops there for good.
        AsIs,
    };
    /// Where the clock starts, and what positions before it give.
    enum class Start {
        /// At beat 0, running backwards before it with the first tempo: negative beats give
        /// negative seconds and back.
        Extrapolate,
        /// At beat 0; beats at or before it (or no number) give 0 seconds, and times at or
        /// before it beat 0.
        Clamped,
        /// At the first point; beats at or before it give 0 seconds.
        FirstPoint,
    };
    /// How a time becomes a beat.
    enum class Inverse {
        /// Segment by segment, exactly.
        Exact,
        /// The beat where the seconds first reach the time, by 64 halvings between 0 and a
        /// bound doubled from 1 beat up to 2^30 beats: a merged set's clips were placed with it.
        Search,
    };
    /// What a beat found from a time is rounded to.
    enum class Rounding {
        None,
        /// The nearest thousandth of a beat (halves away from zero), as clip lengths are written.
        Thousandth,
    };
    /// What a list with no point that counts means.
    enum class Missing {
        /// No tempo: beats give 0 seconds and times beat 0 (or no beat, `tryBeatAt`).
        NoTempo,
        /// The point (0, `fallbackTempo`) stands in and converts like any point.
        FallbackPoint,
        /// Beats convert at the fixed rate of 60 ÷ `fallbackTempo` seconds a beat.
        FallbackRate,
    };
    /// The order in which a stretch of beats becomes seconds. Both give the same number to
    /// within the last digit; each user keeps the order its stored results were written with,
    /// so that rebuilding a set writes the same bytes.
    enum class Arithmetic {
        TimesSixtyOverTempo,  ///< beats × 60 ÷ bpm
        OverTempoTimesSixty,  ///< beats ÷ bpm × 60
    };

    Points points = Points::UsableTempos;
    SlowTempo slowTempo = SlowTempo::AtLeastOne;
    Start start = Start::Extrapolate;
    Inverse inverse = Inverse::Exact;
    Rounding rounding = Rounding::None;
    Missing missing = Missing::FallbackPoint;
    double fallbackTempo = 120;
    Arithmetic arithmetic = Arithmetic::TimesSixtyOverTempo;
};

/// `beats` to the nearest thousandth of a beat, halves away from zero: the grid of the clip
/// lengths a build writes.
double roundedToThousandth(double beats);  // the one beat/seconds conversion edge

/// Named rules of the users that differ.
namespace tempoRules {
using R = TempoRules;
/// The editors' and previews' map: unusable tempos dropped, 120 bpm without any, the clock
/// running backwards before beat 0.
inline constexpr TempoRules map{};
/// Seconds of a set's tempo events for the guide and cue analyses: every point counts, slow
/// tempos count as 1 bpm, nothing before beat 0.
inline constexpr TempoRules setSeconds{.points = R::Points::AsGiven, .start = R::Start::Clamped};
/// Beats of a set's tempo events for the guide and cue analyses: the inverse of `setSeconds`
/// for tempos of at least 1 bpm (slower ones are used as they are), running backwards before
/// beat 0; beat 0 without points.
inline constexpr TempoRules setBeats{.points = R::Points::AsGiven, .slowTempo = R::SlowTempo::AsIs, .missing = R::Missing::NoTempo,
                                     .arithmetic = R::Arithmetic::OverTempoTimesSixty};
/// The merger's tempo list: points before beat 0 (the automation's initial event) dropped,
/// stopped stretches taking no time, half a second a beat without points, beats found by
/// search.
inline constexpr TempoRules merged{.points = R::Points::FromBeatZero, .slowTempo = R::SlowTempo::NoTime, .start = R::Start::Clamped,
                                   .inverse = R::Inverse::Search, .missing = R::Missing::FallbackRate};
/// A download's tempo list as the importer lays out clips: beats rounded to a thousandth, no
/// beat without a tempo.
inline constexpr TempoRules download{.points = R::Points::ClampedToZero, .slowTempo = R::SlowTempo::NoTime,
                                     .rounding = R::Rounding::Thousandth, .missing = R::Missing::NoTempo};
/// The build's tempo changes timed from the first change, stopped stretches taking no time.
inline constexpr TempoRules fromFirstChange{.points = R::Points::AsGiven, .slowTempo = R::SlowTempo::NoTime, .start = R::Start::FirstPoint,
                                            .missing = R::Missing::NoTempo, .arithmetic = R::Arithmetic::OverTempoTimesSixty};
}  // namespace tempoRules

/// A song's tempo over musical time: the one place where beats become seconds and back. A
/// plain value; conversions walk the points from the first on each call (sequences hold a
/// handful of points, and the views convert per drawn element).
class TempoSequence {
public:
    /// The points that count under the rules, in beat order.
    explicit TempoSequence(std::vector<TempoPoint> points, const TempoRules& rules = tempoRules::map);

    /// Sorted by beat; empty when no point counts, unless the rules put a fallback point in.
    const std::vector<TempoPoint>& points() const { return m_points; }

    /// Seconds from the clock's start to `beat`.
    double secondsAt(double beat) const;  // the one beat/seconds conversion edge
    /// The beat at `seconds` from the clock's start; 0 where `tryBeatAt` has none.
    double beatAt(double seconds) const;  // the one beat/seconds conversion edge
    /// The beat at `seconds`, absent when the sequence has no tempo or the clock stopped for
    /// good before that time.
    std::optional<double> tryBeatAt(double seconds) const;

    Seconds seconds(BeatPosition position) const { return Seconds(secondsAt(position.beats())); }
    BeatPosition beat(Seconds time) const { return BeatPosition::fromBeats(beatAt(time.value())); }
    /// The time from `from` to `to` (negative when `to` comes first).
    Seconds duration(BeatPosition from, BeatPosition to) const { return seconds(to) - seconds(from); }

    bool operator==(const TempoSequence& other) const { return m_points == other.m_points; }

private:
    double tempo(double bpm) const;
    double span(double beats, double bpm) const;  // the one beat/seconds conversion edge
    std::optional<double> exactBeatAt(double seconds) const;
    double searchedBeatAt(double seconds) const;  // the one beat/seconds conversion edge

    std::vector<TempoPoint> m_points;
    TempoRules m_rules;
};

}  // namespace selvy::music
