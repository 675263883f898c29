/*
 * Holds one envelope's points and turns pixels into beats and values and back, for drawing and for
 * editing by pointer or keyboard. During a drag, dragChanged edits a working copy that drawing,
 * hit testing and readouts see through displayed(), and dragEnded sorts it into the stored points.
 * Keyboard edits change the stored points directly and find the focused point again by its id
 * after sorting. The conversions rest on the scale and size, so both have to be set before pixel
 * positions mean anything.
 */
#include "cliplibrary/CCGraphModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace kestrova {

void sortCCPointsByBeat(std::vector<CCPoint>& points)
{
    // Two points on one beat make a jump in value, such as 0 then 127 at beat 4. An unstable sort
    // could swap them and turn the jump around.
    std::stable_sort(points.begin(), points.end(), [](const CCPoint& a, const CCPoint& b) { return a.beat < b.beat; });
}

namespace {

// Tolerance for beats that come from repeated addition or division, where a whole number may
// arrive a hair too low or too high.
constexpr double graphEpsilon = 0.000001;

/// The pointer's readout: value, then the position.
std::string graphReadoutText(int64_t value, const std::string& position)
{
    return std::to_string(value) + "  \u00b7  bar " + position;
}

}  // namespace

// Only the stored points change here. While a drag runs, displayed() keeps returning the working
// copy, and dragEnded then overwrites these points with it.
void CCGraphModel::setPoints(std::vector<CCPoint> points)
{
    m_points = std::move(points);
    if (m_focus >= static_cast<int>(m_points.size())) m_focus = std::max(0, static_cast<int>(m_points.size()) - 1);
}

void CCGraphModel::setScale(double lengthBeats, double barBeats, double snapStep, double meterBeat)
{
    m_lengthBeats = lengthBeats;
    m_barBeats = barBeats;
    m_snapStep = snapStep;
    m_meterBeat = meterBeat;
}

void CCGraphModel::setSize(double width, double height)
{
    // Both sizes are divisors in beatAt, valueAtY and the drag arithmetic, so zero must not get
    // through.
    m_w = std::max(width, 1.0);
    m_h = std::max(height, 1.0);
}

// The floor on the length avoids a division by zero for an empty clip.
double CCGraphModel::x(double beat) const { return beat / std::max(m_lengthBeats, 0.0001) * m_w; }

double CCGraphModel::y(double value) const { return m_h - value / 127.0 * m_h; }

double CCGraphModel::beatAt(double px) const { return px / m_w * m_lengthBeats; }

int64_t CCGraphModel::valueAtY(double py) const
{
    // Pixel rows grow downward while values grow upward, hence the flip. With a height of 200, row
    // 50 gives 0.75 * 127 = 95.25, so 95.
    const double value = std::round((1.0 - py / m_h) * 127.0);
    return static_cast<int64_t>(std::clamp(value, 0.0, 127.0));
}

double CCGraphModel::snap(double beat) const
{
    const double s = step();
    // The end of the clip can be returned even when it is no grid line: with length 7.5 and step
    // 1, beat 7.5 rounds to 8 and is cut back to 7.5.
    return std::min(m_lengthBeats, std::max(0.0, std::round(beat / s) * s));
}

const std::vector<int64_t>& CCGraphModel::valueLines()
{
    static const std::vector<int64_t> lines{0, 32, 64, 96, 127};
    return lines;
}

std::vector<CCGraphModel::BeatLine> CCGraphModel::beatLines() const
{
    std::vector<BeatLine> lines;
    // Written as a negated comparison so that a NaN length also ends here.
    if (!(m_lengthBeats + graphEpsilon >= 0)) return lines;
    const double s = step();
    // Pixels between neighbouring steps. For 8 beats over 200 pixels, a step of 0.25 gives 6.25,
    // below the minimum of 9, so only bar lines remain.
    const double spacing = s / std::max(m_lengthBeats, 0.0001) * m_w;
    const bool ordinaryShown = spacing >= minLineSpacing;
    if (!ordinaryShown && m_barBeats <= 0) return lines;
    // The tolerance keeps the line at the clip's end when the summed steps overshoot it slightly.
    for (double t = 0; t <= m_lengthBeats + graphEpsilon; t += s) {
        bool bar = false;
        if (m_barBeats > 0) bar = std::fabs(std::round(t / m_barBeats) - t / m_barBeats) < graphEpsilon;
        if (bar || ordinaryShown) lines.push_back({t, bar});
    }
    return lines;
}

CCGraphModel::Bend CCGraphModel::bend(double curve)
{
    const double c = std::clamp(curve, -3.0, 3.0);
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // Curve 0 gives thirds on both axes, which is a straight line. Curve 3 gives about (0.003,
    // 0.993) and (0.337, 1), the last fraction being cut from 1.327, so the segment rises early;
    // negative curves mirror this.
    return Bend{unit(1.0 / 3 - 0.11 * c), unit(1.0 / 3 + 0.22 * c), unit(2.0 / 3 - 0.11 * c), unit(2.0 / 3 + 0.22 * c)};
}

std::string CCGraphModel::positionLabel(double beat) const
{
    if (m_barBeats <= 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", beat);
        return text;
    }
    const double s = step();
    const double m = m_meterBeat > 0 ? m_meterBeat : 1.0;
    // Example with step 0.25, bars of 4 and a meter beat of 1: beat 5.5 has barIndex 1, remainder
    // 1.5, beatIndex 1 and sub 2. Each part is shown counting from 1, giving "2.2.3".
    const double d = std::round(beat / s) * s;
    const double barIndex = std::floor(d / m_barBeats + graphEpsilon);
    const double r = d - barIndex * m_barBeats;
    const double beatIndex = std::floor(r / m + graphEpsilon);
    const double k = std::round(m / s);
    const auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };
    // A third part makes sense only when the grid divides the meter beat, and it is dropped when
    // the position falls exactly on that beat.
    if (k > 1) {
        const double sub = std::round((r - beatIndex * m) / s);
        if (sub != 0) return whole(barIndex + 1) + "." + whole(beatIndex + 1) + "." + whole(sub + 1);
    }
    return whole(barIndex + 1) + "." + whole(beatIndex + 1);
}

int64_t CCGraphModel::valueAt(double beat) const
{
    // Sorted as a copy, because the working copy can be out of order during a drag. Bends are
    // ignored: between (0, 0) and (8, 127), beat 2 gives 31.75, so 32.
    std::vector<CCPoint> sorted = displayed();
    if (sorted.empty()) return 0;
    sortCCPointsByBeat(sorted);
    if (beat <= sorted.front().beat) return sorted.front().value;
    if (beat >= sorted.back().beat) return sorted.back().value;
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        const CCPoint& a = sorted[i];
        const CCPoint& b = sorted[i + 1];
        if (a.beat <= beat && beat <= b.beat) {
            const double t = a.beat < b.beat ? (beat - a.beat) / (b.beat - a.beat) : 0.0;
            return static_cast<int64_t>(std::round(static_cast<double>(a.value) + static_cast<double>(b.value - a.value) * t));
        }
    }
    return sorted.back().value;
}

std::optional<int> CCGraphModel::hitTest(Point at) const
{
    const std::vector<CCPoint>& pts = displayed();
    std::optional<int> best;
    double bestDistance = hitRadius;
    for (size_t i = 0; i < pts.size(); ++i) {
        const double distance = std::hypot(x(pts[i].beat) - at.x, y(static_cast<double>(pts[i].value)) - at.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The first call decides from the press position what the drag does: a handle under it is moved,
// even with option held; otherwise option bends a segment if there are two points, and failing
// that a point is added. Later calls keep that choice. The stored indices stay right because the
// working copy is not sorted until dragEnded.
void CCGraphModel::dragChanged(Point start, Point current, Modifiers keys)
{
    std::vector<CCPoint> pts = displayed();
    if (!m_dragIndex && !m_dragSegIdx) {
        std::optional<int> hit = pts.empty() ? std::nullopt : hitTest(start);
        if (hit) {
            m_dragIndex = hit;
            m_dragStart = pts[static_cast<size_t>(*hit)];
        } else if (keys.option && pts.size() >= 2) {
            // Sorts indices instead of points, since the segment must be remembered by its start
            // point's place in the unsorted copy.
            std::vector<size_t> order(pts.size());
            std::iota(order.begin(), order.end(), size_t{0});
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pts[a].beat < pts[b].beat; });
            const double b = beatAt(start.x);
            // Used when no pair of points encloses the press, for example one to the right of the
            // last point.
            size_t segment = order[order.size() - 2];
            for (size_t k = 0; k + 1 < order.size(); ++k)
                if (pts[order[k]].beat <= b && b <= pts[order[k + 1]].beat) {
                    segment = order[k];
                    break;
                }
            m_dragSegIdx = static_cast<int>(segment);
            m_dragSegStartCurve = pts[segment].curve;
        } else {
            double beat = std::clamp(beatAt(start.x), 0.0, std::max(m_lengthBeats, 0.0));
            if (!keys.command) beat = snap(beat);
            pts.push_back(CCPoint{beat, valueAtY(start.y), 0});
            m_dragIndex = static_cast<int>(pts.size()) - 1;
            m_dragStart = pts.back();
        }
    }
    const double dx = current.x - start.x;
    const double dy = current.y - start.y;
    if (m_dragSegIdx && *m_dragSegIdx >= 0 && *m_dragSegIdx < static_cast<int>(pts.size())) {
        // Measured from the curve at the press, so repeated calls do not add up. Dragging up 50
        // pixels in a height of 200 adds 0.75.
        pts[static_cast<size_t>(*m_dragSegIdx)].curve = std::clamp(m_dragSegStartCurve - 3.0 * (dy / m_h), -3.0, 3.0);
    } else if (m_dragIndex && *m_dragIndex >= 0 && *m_dragIndex < static_cast<int>(pts.size()) && m_dragStart) {
        const double length = std::max(m_lengthBeats, 0.0);
        double beat = 0;
        int64_t value = 0;
        if (keys.command) {
            // Fine movement is a quarter of the pointer's travel, counted from the point's
            // starting position. With 8 beats over 400 pixels, 40 pixels move it 0.2 beats instead
            // of 0.8.
            beat = std::clamp(m_dragStart->beat + (dx / m_w) * m_lengthBeats * 0.25, 0.0, length);
            value = static_cast<int64_t>(
                std::clamp(std::round(static_cast<double>(m_dragStart->value) - (dy / m_h) * 127.0 * 0.25), 0.0, 127.0));
        } else {
            beat = snap(std::clamp(beatAt(current.x), 0.0, length));
            value = valueAtY(current.y);
        }
        CCPoint& moved = pts[static_cast<size_t>(*m_dragIndex)];
        moved.beat = beat;
        moved.value = value;
    }
    // Set even when the pointer has not moved, so a plain press still makes dragEnded return true.
    m_working = std::move(pts);
}

bool CCGraphModel::dragEnded()
{
    bool replaced = false;
    if (m_working) {
        m_points = std::move(*m_working);
        sortCCPointsByBeat(m_points);
        replaced = true;
    }
    // Must be cleared after the move, or displayed() would go on returning the emptied copy.
    m_working.reset();
    m_dragIndex.reset();
    m_dragSegIdx.reset();
    m_dragStart.reset();
    return replaced;
}

void CCGraphModel::hoverChanged(std::optional<Point> at)
{
    if (m_dragIndex || m_dragSegIdx) return;
    m_hoverLoc = at;
}

bool CCGraphModel::deletePoint(const selvy::Uuid& id)
{
    if (m_points.size() < 2) return false;
    const auto removed = std::erase_if(m_points, [&](const CCPoint& point) { return point.id == id; });
    if (m_focus >= static_cast<int>(m_points.size())) m_focus = std::max(0, static_cast<int>(m_points.size()) - 1);
    return removed > 0;
}

std::optional<CCGraphModel::Readout> CCGraphModel::readout() const
{
    const std::vector<CCPoint>& pts = displayed();
    if (m_dragIndex && *m_dragIndex >= 0 && *m_dragIndex < static_cast<int>(pts.size())) {
        const CCPoint& point = pts[static_cast<size_t>(*m_dragIndex)];
        const double px = x(point.beat);
        const double py = y(static_cast<double>(point.value));
        // The label sits 16 pixels above the point and its centre stays 40 pixels from the sides.
        // On a graph narrower than 80 pixels the limits cross, which std::clamp does not allow;
        // here the right limit wins.
        return Readout{graphReadoutText(point.value, positionLabel(point.beat)),
                       {std::min(std::max(px, 40.0), m_w - 40), std::max(py - 16, 12.0)}, true, std::nullopt};
    }
    if (m_dragSegIdx && *m_dragSegIdx >= 0 && *m_dragSegIdx < static_cast<int>(pts.size())) {
        const long long percent = std::llround(pts[static_cast<size_t>(*m_dragSegIdx)].curve * 100);
        return Readout{"curve " + std::to_string(percent) + "%", {m_w / 2, 14}, true, std::nullopt};
    }
    if (m_hoverLoc) {
        // The pointer may lie outside the graph, so the beat is kept inside the clip before the
        // value is looked up.
        const double beat = std::min(m_lengthBeats, std::max(0.0, m_hoverLoc->x / m_w * m_lengthBeats));
        const int64_t value = valueAt(beat);
        const double px = x(beat);
        const double py = y(static_cast<double>(value));
        return Readout{graphReadoutText(value, positionLabel(beat)), {std::min(std::max(px, 44.0), m_w - 44), std::max(py - 16, 12.0)},
                       false, Point{px, py}};
    }
    return std::nullopt;
}

std::optional<int> CCGraphModel::focusedPoint() const
{
    if (m_points.empty()) return std::nullopt;
    // Clamping makes the result a valid index into the stored points, which the editing methods
    // use without a further check.
    return std::clamp(m_focus, 0, static_cast<int>(m_points.size()) - 1);
}

void CCGraphModel::moveFocus(int direction)
{
    if (m_points.empty()) return;
    m_focus = std::clamp(*focusedPoint() + direction, 0, static_cast<int>(m_points.size()) - 1);
}

bool CCGraphModel::nudgeValue(int64_t delta)
{
    const std::optional<int> focus = focusedPoint();
    if (!focus) return false;
    CCPoint& point = m_points[static_cast<size_t>(*focus)];
    const int64_t value = std::clamp<int64_t>(point.value + delta, 0, 127);
    if (value == point.value) return false;
    point.value = value;
    return true;
}

bool CCGraphModel::nudgeBeat(int steps)
{
    const std::optional<int> focus = focusedPoint();
    if (!focus) return false;
    const selvy::Uuid id = m_points[static_cast<size_t>(*focus)].id;
    CCPoint& point = m_points[static_cast<size_t>(*focus)];
    // The new position is snapped, not just the distance: from beat 1.3 with step 1, one step
    // right lands on 2, not 2.3.
    const double beat = snap(point.beat + steps * step());
    if (beat == point.beat) return false;
    point.beat = beat;
    sortCCPointsByBeat(m_points);
    // After the sort, the reference and the old index may belong to another point, so the moved
    // one is looked up by id.
    for (size_t i = 0; i < m_points.size(); ++i)
        if (m_points[i].id == id) m_focus = static_cast<int>(i);
    return true;
}

bool CCGraphModel::nudgeCurve(double delta)
{
    const std::optional<int> focus = focusedPoint();
    if (!focus) return false;
    CCPoint& point = m_points[static_cast<size_t>(*focus)];
    const double curve = std::clamp(point.curve + delta, -3.0, 3.0);
    if (curve == point.curve) return false;
    // Repeated small changes can leave a tiny remainder around zero; storing exactly 0 makes the
    // segment straight again.
    point.curve = std::fabs(curve) < graphEpsilon ? 0.0 : curve;
    return true;
}

bool CCGraphModel::addPointAfterFocus()
{
    const std::optional<int> focus = focusedPoint();
    double beat = 0;
    if (focus) {
        const size_t at = static_cast<size_t>(*focus);
        // Between beats 2 and 4 the new point goes to 3. After the last point it goes one step on,
        // but not past the clip's end, where it may share a beat with the old last point. Without
        // any points it starts at beat 0 with value 0.
        beat = at + 1 < m_points.size() ? (m_points[at].beat + m_points[at + 1].beat) / 2 : m_points[at].beat + step();
        beat = std::clamp(beat, 0.0, std::max(m_lengthBeats, 0.0));
    }
    // The value is read before the point is inserted, so it lies on the existing straight line.
    CCPoint added{beat, valueAt(beat), 0};
    const selvy::Uuid id = added.id;
    m_points.push_back(added);
    sortCCPointsByBeat(m_points);
    for (size_t i = 0; i < m_points.size(); ++i)
        if (m_points[i].id == id) m_focus = static_cast<int>(i);
    return true;
}

bool CCGraphModel::deleteFocused()
{
    const std::optional<int> focus = focusedPoint();
    if (!focus) return false;
    return deletePoint(m_points[static_cast<size_t>(*focus)].id);
}

}  // namespace kestrova
