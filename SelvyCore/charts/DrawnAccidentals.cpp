/*
 * Tells drawn sharps from flats by how much of a shape's height its points span near the left and
 * right edges. `accidentalOfPath` measures the bounding box, and `classifyAccidental` scales the
 * points to it before comparing the two spans.
 */
#include "charts/DrawnAccidentals.h"

#include <algorithm>

namespace selvy::charts {

std::optional<AccidentalKind> classifyAccidental(const std::vector<std::pair<double, double>>& points, double left,
                                                 double bottom, double width, double height)
{
    // The negated form also turns away NaN, which fails every comparison.
    if (!(width >= 1.0 && width <= 10.0 && height >= 2.5 && height <= 11.0)) return std::nullopt;
    const double proportion = width / height;
    if (!(proportion >= 0.3 && proportion <= 0.95)) return std::nullopt;
    // Each low starts above its high, so a band that no point falls in stays inverted and is
    // rejected below.
    double leftLow = 2, leftHigh = -1, rightLow = 2, rightHigh = -1;
    for (const auto& [x, y] : points) {
        const double u = (x - left) / width;
        const double v = (y - bottom) / height;
        if (u < 0.4) {
            leftLow = std::min(leftLow, v);
            leftHigh = std::max(leftHigh, v);
        } else if (u > 0.6) {
            rightLow = std::min(rightLow, v);
            rightHigh = std::max(rightHigh, v);
        }
    }
    if (leftHigh < leftLow || rightHigh < rightLow) return std::nullopt;
    const double leftSpan = leftHigh - leftLow;
    const double rightSpan = rightHigh - rightLow;
    const double ratio = rightSpan / (leftSpan <= 0.01 ? 0.01 : leftSpan);
    if (leftSpan > 0.75 && rightSpan > 0.75 && ratio > 0.8) return AccidentalKind::sharp;
    // The stem may be on either side. Spans of 1.0 and 0.6 give a ratio of 0.6, a flat; 0.76 and
    // 0.69 give about 0.91, too alike for a flat and too short on the right for a sharp.
    if (std::max(leftSpan, rightSpan) > 0.75 && std::min(leftSpan, rightSpan) < 0.7 && (ratio < 0.85 || ratio > 1.18))
        return AccidentalKind::flat;
    return std::nullopt;
}

std::optional<AccidentalMark> accidentalOfPath(const std::vector<std::pair<double, double>>& points)
{
    if (points.size() < 3) return std::nullopt;
    double left = points.front().first, right = left, bottom = points.front().second, top = bottom;
    for (const auto& [x, y] : points) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    const auto kind = classifyAccidental(points, left, bottom, right - left, top - bottom);
    if (!kind) return std::nullopt;
    return AccidentalMark{*kind, left, bottom, top - bottom};
}

}  // namespace selvy::charts
