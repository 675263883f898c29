/*
 * Converts beats to seconds and back over a list of tempo steps. The constructor filters and sorts
 * the points once, and both directions then walk them in that order, carrying a running position,
 * elapsed time and tempo. Going back, `tryBeatAt` either inverts each stretch directly or searches
 * over `secondsAt`, and rounds last.
 */
#include "music/TempoSequence.h"

#include <algorithm>
#include <cmath>

namespace selvy::music {

namespace {

using Rules = TempoRules;

bool byBeat(const TempoPoint& a, const TempoPoint& b) { return a.beat < b.beat; }

std::vector<TempoPoint> counted(std::vector<TempoPoint> points, Rules::Points rule)
{
    switch (rule) {
    case Rules::Points::UsableTempos:
        // A beat that is not a number has no place in the order; sorting it would break the sort.
        std::erase_if(points, [](const TempoPoint& p) { return !(std::isfinite(p.bpm) && p.bpm > 0) || std::isnan(p.beat); });
        break;
    case Rules::Points::AsGiven:
        break;
    case Rules::Points::FromBeatZero:
        // Written as a negated test so that a beat that is not a number is dropped too.
        std::erase_if(points, [](const TempoPoint& p) { return !(p.beat >= 0); });
        break;
    case Rules::Points::ClampedToZero: {
        std::vector<TempoPoint> kept;
        kept.reserve(points.size() + 1);
        for (TempoPoint point : points) {
            if (std::isnan(point.beat) || std::isnan(point.bpm)) continue;
            if (point.beat <= 0) point.beat = 0;
            // Compared after clamping, so points at beats -4 and 0 share beat 0 and the later one
            // in the list wins.
            const auto same = std::find_if(kept.begin(), kept.end(), [&](const TempoPoint& p) { return p.beat == point.beat; });
            if (same != kept.end())
                *same = point;
            else
                kept.push_back(point);
        }
        points = std::move(kept);
        break;
    }
    }
    // Only the beat is compared, so the sort must be stable: points on one beat keep their given
    // order, and the last of them governs.
    if (!std::is_sorted(points.begin(), points.end(), byBeat)) std::stable_sort(points.begin(), points.end(), byBeat);
    const bool startsAtZero = rule == Rules::Points::FromBeatZero || rule == Rules::Points::ClampedToZero;
    // Needs the sorted order, where the front is the earliest point: a first point at beat 8 with
    // 100 bpm gains a copy at beat 0.
    if (startsAtZero && !points.empty() && points.front().beat > 0) points.insert(points.begin(), TempoPoint{0, points.front().bpm});
    return points;
}

}  // namespace

double roundedToThousandth(double beats) { return std::round(beats * 1000) / 1000; }

// The rules come from the parameter because `m_points` is initialised before `m_rules`.
TempoSequence::TempoSequence(std::vector<TempoPoint> points, const TempoRules& rules)
    : m_points(counted(std::move(points), rules.points)), m_rules(rules)
{
    if (m_points.empty() && m_rules.missing == Rules::Missing::FallbackPoint) m_points.push_back({0, m_rules.fallbackTempo});
}

double TempoSequence::tempo(double bpm) const { return m_rules.slowTempo == Rules::SlowTempo::AtLeastOne ? std::max(bpm, 1.0) : bpm; }

double TempoSequence::span(double beats, double bpm) const
{
    // Returning before the division keeps a tempo of 0 from giving an infinite time.
    if (m_rules.slowTempo == Rules::SlowTempo::NoTime && !(bpm > 0)) return 0;
    return m_rules.arithmetic == Rules::Arithmetic::TimesSixtyOverTempo ? beats * 60 / bpm : beats / bpm * 60;
}

namespace {

/// True for 0, negative values and no number.
bool atOrBeforeZero(double value) { return !(value > 0); }

}  // namespace

// Both directions integrate from the clock's start with the tempo in force: the first point's
// before it, each point's from its beat on. Points at or before the running position only
// change the tempo, so of several points on one beat the last governs.

double TempoSequence::secondsAt(double beat) const
{
    if (m_points.empty()) {
        if (m_rules.missing != Rules::Missing::FallbackRate) return 0;
        const double perBeat = 60 / m_rules.fallbackTempo;
        if (m_rules.start != Rules::Start::Extrapolate && atOrBeforeZero(beat)) return 0;
        return beat * perBeat;
    }
    double bpm = tempo(m_points.front().bpm);
    double position = 0;
    switch (m_rules.start) {
    case Rules::Start::Extrapolate:
        if (beat <= 0) return span(beat, bpm);
        break;
    case Rules::Start::Clamped:
        if (atOrBeforeZero(beat)) return 0;
        break;
    case Rules::Start::FirstPoint:
        position = m_points.front().beat;
        if (!(beat > position)) return 0;
        break;
    }
    double elapsed = 0;
    // With 120 bpm from beat 0 and 60 from beat 8, beat 12 adds 8 × 60 ÷ 120 = 4 seconds at the
    // second point, then 4 more after the loop: 8 in all. Breaking out early leaves `position` and
    // `bpm` describing the stretch that holds the beat.
    for (const TempoPoint& point : m_points) {
        if (point.beat > position) {
            if (beat <= point.beat) break;
            elapsed += span(point.beat - position, bpm);
            position = point.beat;
        }
        bpm = tempo(point.bpm);
    }
    return elapsed + span(beat - position, bpm);
}

std::optional<double> TempoSequence::exactBeatAt(double seconds) const
{
    if (m_points.empty()) {
        if (m_rules.missing != Rules::Missing::FallbackRate) return std::nullopt;
        if (m_rules.start != Rules::Start::Extrapolate && atOrBeforeZero(seconds)) return 0.0;
        return seconds * m_rules.fallbackTempo / 60;
    }
    const bool stops = m_rules.slowTempo == Rules::SlowTempo::NoTime;
    double bpm = tempo(m_points.front().bpm);
    double position = 0;
    switch (m_rules.start) {
    case Rules::Start::Extrapolate:
        if (seconds <= 0) return seconds * bpm / 60;
        break;
    case Rules::Start::Clamped:
        if (!(seconds > 0)) return 0.0;
        break;
    case Rules::Start::FirstPoint:
        position = m_points.front().beat;
        if (!(seconds > 0)) return position;
        break;
    }
    double elapsed = 0;
    for (const TempoPoint& point : m_points) {
        if (point.beat > position) {
            // A stopped stretch takes no time: the clock moves on to its end at once.
            if (!(stops && !(bpm > 0))) {
                const double segmentEnd = elapsed + span(point.beat - position, bpm);
                // A time exactly at the end of the stretch gives the next point's beat, so when a
                // stopped stretch follows, the answer is the beat where it begins.
                if (seconds <= segmentEnd) return position + (seconds - elapsed) * bpm / 60;
                elapsed = segmentEnd;
            }
            position = point.beat;
        }
        bpm = tempo(point.bpm);
    }
    // Under `NoTime` a last tempo that is stopped never reaches the remaining time. Under `AsIs` a
    // last tempo of 0 goes on to the line below and gives `position`.
    if (stops && !(bpm > 0)) return std::nullopt;
    return position + (seconds - elapsed) * bpm / 60;
}

// Relies on `secondsAt` not falling as the beat grows. At a steady 120 bpm, 3 seconds doubles the
// bound to 8, the first beat tried that reaches the time, and the halvings then close in on beat
// 6.
double TempoSequence::searchedBeatAt(double seconds) const
{
    if (!(seconds > 0)) return 0;
    // The cap ends the doubling when the clock stops before the time is reached.
    double high = 1;
    while (secondsAt(high) < seconds && high < 1'000'000'000) high *= 2;
    double low = 0;
    for (int step = 0; step < 64; ++step) {
        const double middle = (low + high) * 0.5;
        // The strict comparison moves `high` down across beats that share the same seconds, so the
        // search settles on the earliest of them.
        if (secondsAt(middle) < seconds)
            low = middle;
        else
            high = middle;
    }
    return (low + high) * 0.5;
}

std::optional<double> TempoSequence::tryBeatAt(double seconds) const
{
    std::optional<double> beat;
    if (m_rules.inverse == Rules::Inverse::Search)
        beat = searchedBeatAt(seconds);
    else
        beat = exactBeatAt(seconds);
    if (beat && m_rules.rounding == Rules::Rounding::Thousandth) *beat = roundedToThousandth(*beat);
    return beat;
}

// A missing beat and a real beat 0 look the same here; `tryBeatAt` tells them apart.
double TempoSequence::beatAt(double seconds) const { return tryBeatAt(seconds).value_or(0); }

}  // namespace selvy::music
