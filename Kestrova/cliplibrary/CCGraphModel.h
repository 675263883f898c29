#pragma once

#include "job/JobParts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

/// Sorts envelope points by ascending beat in place, keeping the order of equal beats.
void sortCCPointsByBeat(std::vector<CCPoint>& points);

/// The interactive graph of one controller envelope, without the painting: its geometry (beats
/// left to right over the clip, values 0…127 bottom to top), grid, readouts and the drag that
/// adds, moves or bends points. Edits go to a working copy during a drag and reach `points`
/// once, sorted, when it ends. A plain value; main thread.
class CCGraphModel {
public:
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    /// Keys held during a drag: option bends a segment, command moves finely without snapping.
    struct Modifiers {
        bool option = false;
        bool command = false;
    };
    /// A vertical line of the beat grid.
    struct BeatLine {
        double beat = 0;
        bool bar = false;
    };
    /// The Bézier control fractions of a bent segment: time and value fractions of its two
    /// control points between its start and end.
    struct Bend {
        double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    };
    /// The readout label: its text and centre, purple while dragging (black on hover), and the
    /// hover dot when hovering.
    struct Readout {
        std::string text;
        Point centre;
        bool dragging = false;
        std::optional<Point> dot;
    };
    /// Closer than this to a handle's centre, a press grabs the handle.
    static constexpr double hitRadius = 15;
    /// Beat lines closer than this are left out (bar lines are always drawn).
    static constexpr double minLineSpacing = 9;

    /// The envelope of the lane shown, from the caller's lane.
    void setPoints(std::vector<CCPoint> points);
    const std::vector<CCPoint>& points() const { return m_points; }
    /// `lengthBeats`: the graph's width in beats; `barBeats` ≤ 0: no bars; `snapStep` ≤ 0: a
    /// quarter beat; `meterBeat` ≤ 0: one beat.
    void setScale(double lengthBeats, double barBeats, double snapStep, double meterBeat);
    void setGhosts(std::vector<std::vector<CCPoint>> ghosts) { m_ghosts = std::move(ghosts); }
    const std::vector<std::vector<CCPoint>>& ghosts() const { return m_ghosts; }
    /// The graph's size in pixels (each at least 1).
    void setSize(double width, double height);
    double width() const { return m_w; }
    double height() const { return m_h; }
    double lengthBeats() const { return m_lengthBeats; }

    /// The working copy during a drag, else the points.
    const std::vector<CCPoint>& displayed() const { return m_working ? *m_working : m_points; }
    double x(double beat) const;
    double y(double value) const;
    /// The beat under a pixel column (not clamped).
    double beatAt(double px) const;
    /// The value under a pixel row, rounded and kept within 0…127.
    int64_t valueAtY(double py) const;
    /// The grid step in beats.
    double step() const { return m_snapStep > 0 ? m_snapStep : 0.25; }
    /// The nearest grid line to a beat, within 0…length.
    double snap(double beat) const;
    /// The value lines (0, 32, 64, 96, 127).
    static const std::vector<int64_t>& valueLines();
    /// The beat lines drawn: every step, bar lines always, the others only when 9 pixels apart.
    std::vector<BeatLine> beatLines() const;
    /// The control fractions of a segment bent by `curve` (kept within −3…3).
    static Bend bend(double curve);

    /// "bar.beat" or "bar.beat.sixteenth" of a beat snapped to the grid ("2.2.3"); the beat with
    /// two decimals when the clip has no bars.
    std::string positionLabel(double beat) const;
    /// The straight-line value of the displayed envelope at a beat; 0 without points.
    int64_t valueAt(double beat) const;

    /// The index of the displayed point whose handle is nearest, closer than 15 pixels; the
    /// lower index on a tie; absent when none is that close.
    std::optional<int> hitTest(Point at) const;
    /// Every change of a drag that began at `start` and is now at `current`.
    void dragChanged(Point start, Point current, Modifiers keys);
    /// Ends a drag: the working copy, sorted by beat, becomes the points. True when the points
    /// were replaced.
    bool dragEnded();
    /// The pointer over the graph, or absent when it leaves; ignored during a drag.
    void hoverChanged(std::optional<Point> at);
    /// Removes every point of that identity, unless fewer than two points are left to remove
    /// from. True when the points changed.
    bool deletePoint(const selvy::Uuid& id);
    /// The label shown now, if any: the dragged point, the bent segment, or the hover.
    std::optional<Readout> readout() const;

    std::optional<int> dragIndex() const { return m_dragIndex; }
    std::optional<int> dragSegIdx() const { return m_dragSegIdx; }
    bool dragging() const { return m_working.has_value(); }

    /// Keyboard editing of a focused point (an index into `points`, which stay sorted by beat).
    /// The focused point; absent when there are no points.
    std::optional<int> focusedPoint() const;
    /// Moves the focus to the previous (−1) or next (+1) point.
    void moveFocus(int direction);
    /// Changes the focused point's value by `delta` (kept within 0…127). True when it changed.
    bool nudgeValue(int64_t delta);
    /// Moves the focused point by whole grid steps (kept within the clip), then re-sorts and
    /// keeps the focus on it. True when it moved.
    bool nudgeBeat(int steps);
    /// Bends the segment that starts at the focused point (kept within −3…3). True when changed.
    bool nudgeCurve(double delta);
    /// Adds a point halfway to the next point (or one step after the last) on the envelope's
    /// line, and focuses it. True when one was added.
    bool addPointAfterFocus();
    /// Deletes the focused point (not the last one left). True when deleted.
    bool deleteFocused();

private:
    std::vector<CCPoint> m_points;
    std::vector<std::vector<CCPoint>> m_ghosts;
    double m_lengthBeats = 8;
    double m_barBeats = 4;
    double m_snapStep = 1;
    double m_meterBeat = 1;
    double m_w = 1;
    double m_h = 1;
    std::optional<int> m_dragIndex;
    std::optional<CCPoint> m_dragStart;
    std::optional<int> m_dragSegIdx;
    double m_dragSegStartCurve = 0;
    std::optional<Point> m_hoverLoc;
    std::optional<std::vector<CCPoint>> m_working;
    int m_focus = 0;
};

}  // namespace kestrova
