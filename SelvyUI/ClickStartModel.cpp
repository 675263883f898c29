/*
 * Works out bar 1's time and the visible window, and how gestures change them. `dragChanged`
 * decides once per press whether it moves the line or the view; `dragEnded` commits the line, or
 * treats a press that never became a drag as a click. While the line is held, `barOneTime` follows
 * the drag and `startIndex` and `nudge` stay untouched. Panning, scrolling and zooming end in
 * `setViewStart`, which clamps against the current span. Peaks are tied to the window they were
 * read for, so a changed view asks for new ones.
 */
#include "SelvyUI/ClickStartModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace selvy::ui {

namespace {

template <typename... Args>
std::string formatted(const char* format, Args... args)
{
    char buffer[128];
    // `snprintf` returns the length the full text needs, which can exceed the buffer, so the copy
    // is capped at the 127 characters that fit.
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(std::min<int>(length, sizeof buffer - 1)));
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

double ClickStartModel::hitTime() const
{
    return startIndex >= 0 && startIndex < static_cast<int>(onsets.size()) ? onsets[static_cast<std::size_t>(startIndex)] : 0.0;
}

double ClickStartModel::barOneTime() const
{
    if (drag && drag->kind == Drag::Kind::marker) return drag->value;
    return std::max(0.0, hitTime() + nudge);
}

double ClickStartModel::timeAt(double x) const { return viewStart + x / std::max(width, 1.0) * span; }

std::optional<int> ClickStartModel::nearestHit(double time) const
{
    std::optional<int> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const double distance = std::fabs(onsets[i] - time);
        if (!best || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

double ClickStartModel::maxViewStart() const { return std::max(0.0, duration - span); }

void ClickStartModel::setViewStart(double start) { viewStart = std::min(std::max(0.0, finiteOr(start, 0)), maxViewStart()); }

void ClickStartModel::open(double recordingSeconds)
{
    duration = std::isfinite(recordingSeconds) ? std::max(recordingSeconds, 0.0) : 0.0;
    // Reads bar 1 from the hits and nudge, so these must be set first.
    viewStart = std::min(maxViewStart(), std::max(0.0, barOneTime() - 1));
}

void ClickStartModel::dragChanged(double startX, double x, double translation)
{
    const double w = std::max(width, 1.0);
    const double t = timeAt(x);
    if (drag && drag->kind == Drag::Kind::pan) {
        // Worked from the view start saved when the pan began and the whole translation, so
        // repeated calls don't add up. With 600 points showing 6 s, a drag 100 points left moves
        // the view 1 s later.
        setViewStart(drag->value - translation / w * span);
    } else if (drag) {
        drag->value = std::max(t, 0.0);
    } else if (std::fabs(startX - xOf(barOneTime(), width)) <= grabRadius) {
        drag = Drag{Drag::Kind::marker, std::max(t, 0.0)};
    } else if (std::fabs(translation) > panSlop) {
        drag = Drag{Drag::Kind::pan, viewStart};
    }
}

void ClickStartModel::dragEnded(double x)
{
    if (!drag) {
        if (const std::optional<int> hit = nearestHit(timeAt(x))) {
            startIndex = *hit;
            nudge = 0;
        }
    } else if (drag->kind == Drag::Kind::marker) {
        const double m = drag->value;
        if (const std::optional<int> hit = nearestHit(m)) {
            const double offset = m - onsets[static_cast<std::size_t>(*hit)];
            startIndex = *hit;
            // With 600 points showing 6 s, a line dropped 0.04 s from a hit is 4 points off and
            // snaps; at 0.06 s it is 6 points off and keeps that nudge.
            nudge = std::fabs(width * offset / span) <= snapRadius ? 0.0 : offset;
        }
    }
    drag.reset();
}

void ClickStartModel::stepBack()
{
    startIndex = std::max(startIndex - 1, 0);
    revealMarker();
}

void ClickStartModel::stepForward()
{
    // The outer `max` handles an empty list: min(1, -1) gives -1, which becomes 0.
    startIndex = std::max(std::min(startIndex + 1, static_cast<int>(onsets.size()) - 1), 0);
    revealMarker();
}

void ClickStartModel::firstHit()
{
    startIndex = 0;
    nudge = 0;
    viewStart = 0;
}

void ClickStartModel::snapToHit() { nudge = 0; }

void ClickStartModel::revealMarker()
{
    const double bar = barOneTime();
    if (bar < viewStart || bar > viewStart + span) setViewStart(bar - span * 0.25);
}

double ClickStartModel::listenStart() const { return std::max(0.0, barOneTime() - 1); }

void ClickStartModel::zoom(double newSpan, double anchor)
{
    const double fraction = std::clamp(finiteOr(anchor, 0.5), 0.0, 1.0);
    const double clamped = std::clamp(finiteOr(newSpan, span), minSpan, maxSpan);
    // The anchor's time must be taken with the old span, and `setViewStart` must follow the new
    // one, as its limit depends on it. From a view at 10 s spanning 6, zooming to 2 around 0.5
    // holds 13 s and starts at 12.
    const double anchorTime = viewStart + span * fraction;
    span = clamped;
    setViewStart(anchorTime - clamped * fraction);
}

double ClickStartModel::zoomSliderValue() const { return std::log(maxSpan / span) / std::log(maxSpan / minSpan); }

// Inverse of `zoomSliderValue`: 0.5 gives 60 / sqrt(240), about 3.9 s.
void ClickStartModel::setZoomSliderValue(double value) { zoom(maxSpan / std::pow(maxSpan / minSpan, value), 0.5); }

void ClickStartModel::magnify(double magnification, double pointerX)
{
    // A magnification of 1 halves the span; the floor of 0.1 keeps the divisor positive.
    zoom(span / std::max(magnification + 1, 0.1), pointerX / std::max(width, 1.0));
}

void ClickStartModel::scroll(double dx, double dy, bool precise)
{
    const double factor = precise ? 1 : 10;
    const double d = std::fabs(dy) <= std::fabs(dx) ? dx * factor : dy * factor;
    // A value that is not finite must stop here, since `setViewStart` would turn it into 0 and
    // jump to the start.
    if (d == 0 || !std::isfinite(d)) return;
    setViewStart(viewStart - d / std::max(width, 1.0) * span);
}

double ClickStartModel::gridStep(double span, double areaWidth)
{
    // With 600 points showing 6 s, 0.5 s is 50 points and too tight, so the step is 1 s at 100
    // points.
    for (const double step : {0.05, 0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0})
        if (step / span * areaWidth >= 70) return step;
    return 60;
}

std::string ClickStartModel::timeLabel(double time, bool fine)
{
    const double t = std::max(finiteOr(time, 0), 0.0);
    const long long minutes = static_cast<long long>(std::trunc(t)) / 60;
    const double seconds = t - 60.0 * static_cast<double>(minutes);
    return formatted(fine ? "%lld:%06.3f" : "%lld:%04.1f", minutes, seconds);
}

std::string ClickStartModel::statusLine() const
{
    const double bar = barOneTime();
    std::string line = formatted("Bar 1 at %.3f s, hit %d of %d", bar, startIndex + 1, static_cast<int>(onsets.size()));
    const double difference = bar - hitTime();
    if (std::fabs(difference) >= 0.0005)
        line += formatted(", %s%.0f ms from the hit", difference > 0 ? "+" : "", difference * 1000);
    return line;
}

std::string ClickStartModel::rangeLabel() const
{
    return timeLabel(viewStart, false) + " to " + timeLabel(std::min(viewStart + span, duration), false) + " of " +
           timeLabel(duration, false);
}

std::optional<std::pair<double, double>> ClickStartModel::windowToLoad() const
{
    const std::pair<double, double> window{viewStart, viewStart + span};
    if (m_loadedWindow == window) return std::nullopt;
    return window;
}

bool ClickStartModel::acceptPeaks(std::pair<double, double> window, std::vector<float> peaks)
{
    const bool moved = window != std::pair<double, double>{viewStart, viewStart + span};
    // The first answer is kept even if the view has moved, so there is something to show;
    // `windowToLoad` still offers the current window, as the loaded one differs.
    if (moved && m_loadedWindow) return false;
    m_peaks = std::move(peaks);
    m_loadedWindow = window;
    return true;
}

void ClickStartModel::forgetPeaks()
{
    m_peaks.clear();
    m_loadedWindow.reset();
}

}  // namespace selvy::ui
