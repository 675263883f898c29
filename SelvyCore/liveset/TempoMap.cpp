/*
 * Wraps a tempo sequence so that there is always a tempo to convert with. The named factories all
 * go through `make`, which settles the fallback before the sequence is built. The conversions then
 * ask the sequence, while `bpm` searches its points itself.
 */
#include "liveset/TempoMap.h"

#include "liveset/ALSDocument.h"
#include "liveset/TempoAutomation.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace selvy {

TempoMap::TempoMap() : m_sequence({{0, fallbackBPM}}) {}

TempoMap::TempoMap(music::TempoSequence sequence) : m_sequence(std::move(sequence)) {}

TempoMap TempoMap::make(std::vector<Point> points, double fallback)
{
    if (!std::isfinite(fallback)) fallback = fallbackBPM;
    music::TempoRules rules = music::tempoRules::map;
    rules.fallbackTempo = std::max(fallback, 1.0);
    return TempoMap(music::TempoSequence(std::move(points), rules));
}

// The bpm serves as both point and fallback: for 0 the point is dropped and the fallback becomes
// max(0, 1) = 1.
TempoMap TempoMap::constant(double bpm) { return make({{0, bpm}}, bpm); }

TempoMap TempoMap::fromSetFile(const std::filesystem::path& file, double fallback)
{
    std::vector<Point> points;
    try {
        const ALSDocument document = ALSDocument::load(file);
        if (document.root()) points = liveset::tempoEvents(document.root());
    } catch (const std::exception&) {
        // An unreadable set has no tempo of its own; the fallback stands in.
    }
    return make(std::move(points), fallback);
}

double TempoMap::seconds(double beat) const { return m_sequence.secondsAt(beat); }

double TempoMap::beat(double seconds) const { return m_sequence.beatAt(seconds); }

double TempoMap::bpm(double beat) const
{
    const std::vector<Point>& points = m_sequence.points();
    const Point* found = &points.front();
    for (const Point& point : points) {
        // The tolerance absorbs rounding from a trip through seconds: beat 15.9999999 already gets
        // the tempo of a point at 16.
        if (!(point.beat <= beat + 0.000001)) break;
        found = &point;
    }
    return std::max(found->bpm, 1.0);
}

double TempoMap::duration(double fromBeat, double toBeat) const { return seconds(toBeat) - seconds(fromBeat); }

}  // namespace selvy
