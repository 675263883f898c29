#pragma once

#include <optional>
#include <utility>
#include <vector>

/// Sharp and flat signs that chart PDFs draw as small filled shapes instead of letters, so that
/// a text extraction sees 'F' where the page shows 'F♯'. The path scanner of `ChartPdf` collects
/// every painted path of a page; this decides which of them are signs. Pure geometry; any thread.
namespace selvy::charts {

enum class AccidentalKind { sharp, flat };

/// A drawn sign in page space: the lower-left corner of its outline and the outline's height.
struct AccidentalMark {
    AccidentalKind kind = AccidentalKind::sharp;
    double x = 0, y = 0, size = 0;
    bool operator==(const AccidentalMark&) const = default;
};

/// The sign whose outline the points draw (their bounding box given as left, bottom, width and
/// height): two strokes over the whole height make a sharp, one tall stem beside a short bowl a
/// flat. Only shapes the size of chord text (1–10 wide, 2.5–11 tall, taller than wide) qualify.
std::optional<AccidentalKind> classifyAccidental(const std::vector<std::pair<double, double>>& points, double left,
                                                 double bottom, double width, double height);

/// The mark of a finished path, or absent: fewer than three points or a shape no sign has.
std::optional<AccidentalMark> accidentalOfPath(const std::vector<std::pair<double, double>>& points);

}  // namespace selvy::charts
