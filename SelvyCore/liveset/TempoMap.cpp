#include "liveset/TempoMap.h"

#include "liveset/ALSDocument.h"
#include "liveset/TempoAutomation.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace selvy {

namespace {

double usableBPM(double bpm) { return std::max(bpm, 1.0); }

}  // namespace

TempoMap::TempoMap() : m_points{{0, fallbackBPM}} {}

TempoMap::TempoMap(std::vector<Point> points) : m_points(std::move(points)) {}

TempoMap TempoMap::make(std::vector<Point> points, double fallback)
{
    // A beat that is not a number has no place in the order; sorting it would break the sort.
    std::erase_if(points, [](const Point& p) { return !(std::isfinite(p.bpm) && p.bpm > 0) || std::isnan(p.beat); });
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.beat < b.beat; });
    if (points.empty()) {
        if (!std::isfinite(fallback)) fallback = fallbackBPM;
        points.push_back({0, usableBPM(fallback)});
    }
    return TempoMap(std::move(points));
}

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

// Both conversions integrate from beat 0 with the tempo in force: the first point's tempo
// before it (and for negative beats), each point's from its beat on. Points at or before
// the running position only change the tempo.

double TempoMap::seconds(double beat) const
{
    double bpm = usableBPM(m_points.front().bpm);
    if (beat <= 0) return beat * 60 / bpm;
    double position = 0;
    double elapsed = 0;
    for (const Point& point : m_points) {
        if (point.beat > position) {
            if (beat <= point.beat) return elapsed + (beat - position) * 60 / bpm;
            elapsed += (point.beat - position) * 60 / bpm;
            position = point.beat;
        }
        bpm = usableBPM(point.bpm);
    }
    return elapsed + (beat - position) * 60 / bpm;
}

double TempoMap::beat(double seconds) const
{
    double bpm = usableBPM(m_points.front().bpm);
    if (seconds <= 0) return seconds * bpm / 60;
    double position = 0;
    double elapsed = 0;
    for (const Point& point : m_points) {
        if (point.beat > position) {
            const double segmentEnd = elapsed + (point.beat - position) * 60 / bpm;
            if (seconds <= segmentEnd) return position + (seconds - elapsed) * bpm / 60;
            elapsed = segmentEnd;
            position = point.beat;
        }
        bpm = usableBPM(point.bpm);
    }
    return position + (seconds - elapsed) * bpm / 60;
}

double TempoMap::bpm(double beat) const
{
    const Point* found = &m_points.front();
    for (const Point& point : m_points) {
        if (!(point.beat <= beat + 0.000001)) break;
        found = &point;
    }
    return usableBPM(found->bpm);
}

double TempoMap::duration(double fromBeat, double toBeat) const { return seconds(toBeat) - seconds(fromBeat); }

}  // namespace selvy
