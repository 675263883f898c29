#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvy::ui {

/// What the bar-1 picker knows and does, without any drawing: where bar 1 lies (a detected hit
/// plus a nudge in seconds), the window of the recording in view, and what clicks, drags,
/// buttons, zooming and scrolling do to them. Distances on screen are in points across an area
/// of `width` points. Plain values; the widget owns one.
class ClickStartModel {
public:
    /// The drag under way: the bar-1 line held at a time, or the view panned from a start.
    struct Drag {
        enum class Kind { marker, pan };
        Kind kind = Kind::marker;
        double value = 0;  ///< marker: the time the line is at; pan: `viewStart` when it began
        bool operator==(const Drag&) const = default;
    };

    static constexpr double minSpan = 0.25;
    static constexpr double maxSpan = 60;
    static constexpr double defaultSpan = 6;
    static constexpr double grabRadius = 8;   ///< points from the line that grab it
    static constexpr double panSlop = 3;      ///< points of movement before a drag pans
    static constexpr double snapRadius = 5;   ///< points from a hit that a dropped line snaps onto
    static constexpr double listenSeconds = 6;

    std::vector<double> onsets;  ///< detected hits in seconds, ascending
    int startIndex = 0;          ///< the hit bar 1 belongs to
    double nudge = 0;            ///< bar 1's offset from that hit, in seconds
    double duration = 0;         ///< the recording's length
    double span = defaultSpan;   ///< seconds across the view
    double viewStart = 0;        ///< time at the view's left edge
    double width = 1;            ///< the waveform area's width in points, at least 1
    std::optional<Drag> drag;

    /// The time of the chosen hit; 0 when `startIndex` lies outside the hits.
    double hitTime() const;
    /// Where bar 1 is: the held line's time during a marker drag, else max(0, hit + nudge).
    double barOneTime() const;
    /// The x of a time in an area `areaWidth` wide.
    double xOf(double time, double areaWidth) const { return (time - viewStart) / span * areaWidth; }
    /// The time under an x of the area (its width taken as at least 1).
    double timeAt(double x) const;
    /// The hit nearest `time` (the earlier of two equally near); none without hits.
    std::optional<int> nearestHit(double time) const;
    /// The greatest `viewStart`: max(0, duration − span).
    double maxViewStart() const;

    /// Opening the recording: its length, and the view a second before bar 1.
    void open(double recordingSeconds);
    /// A press at `startX` now at `x`, `translation` points from where it began.
    void dragChanged(double startX, double x, double translation);
    /// The press let go at `x`.
    void dragEnded(double x);

    bool canStepBack() const { return startIndex > 0; }
    bool canStepForward() const { return startIndex < static_cast<int>(onsets.size()) - 1; }
    bool canGoToFirstHit() const { return !(startIndex == 0 && nudge == 0); }
    bool canSnap() const { return nudge != 0; }
    void stepBack();      ///< "The hit before"
    void stepForward();   ///< "The hit after"
    void firstHit();      ///< "First Hit"
    void snapToHit();     ///< "Snap to Hit"
    /// Scrolls bar 1 a quarter of the way into the view when it lies outside it.
    void revealMarker();
    /// Where "Listen" starts playing: a second before bar 1, not before 0.
    double listenStart() const;

    /// A new span around the point `anchor` (0 … 1) of the view, which keeps its place on screen
    /// unless the view would pass an end of the recording.
    void zoom(double newSpan, double anchor);
    /// The zoom slider: 0 shows 60 seconds, 1 shows 0.25, on a logarithmic scale.
    double zoomSliderValue() const;
    void setZoomSliderValue(double value);
    /// A pinch of `magnification` around the pointer at `pointerX`.
    void magnify(double magnification, double pointerX);
    /// A scroll by the deltas (points when `precise`, else lines of 10 points) along the larger
    /// axis, the horizontal one on a tie.
    void scroll(double dx, double dy, bool precise);
    /// The scroll slider and panning: clamped to 0 … `maxViewStart`.
    void setViewStart(double start);

    /// The step of the time grid: the first of 0.05 … 60 s at least 70 points apart.
    static double gridStep(double span, double areaWidth);
    /// "m:ss.s", or "m:ss.sss" when `fine`; negative times show as 0.
    static std::string timeLabel(double time, bool fine);
    /// "Bar 1 at 0.520 s, hit 1 of 3", with ", +12 ms from the hit" when bar 1 lies 0.5 ms or
    /// more from its hit.
    std::string statusLine() const;
    /// "0:00.0 to 0:06.0 of 0:12.0".
    std::string rangeLabel() const;

    /// Peaks of the view, as the widget asks for them: the window to read (none when the loaded
    /// one is current), and the answer, kept unless the view moved while it was read and some
    /// window is already shown.
    std::optional<std::pair<double, double>> windowToLoad() const;
    bool acceptPeaks(std::pair<double, double> window, std::vector<float> peaks);
    /// A new recording: its peaks are read afresh even when the window is the same.
    void forgetPeaks();
    const std::vector<float>& peaks() const { return m_peaks; }
    const std::optional<std::pair<double, double>>& loadedWindow() const { return m_loadedWindow; }

private:
    std::vector<float> m_peaks;
    std::optional<std::pair<double, double>> m_loadedWindow;
};

}  // namespace selvy::ui
