#pragma once

#include <QColor>

/// Tinted small text: a caption's thin strokes are softened at every edge and show their colour
/// only in part, so a tint that reads at 5:1 as a pen reads under 4.5:1 as drawn.
namespace selvy::ui::Theme {

/// What small text in a tint reads at, as a pen, to read at 4.5:1 as drawn.
inline constexpr double smallTextRatio = 6.5;

/// The tint as a text colour made darker on a light background (lighter on a dark one), and
/// opaque, until it reads at `ratio` on `background`; the tint itself when it already does.
QColor readableAt(const QColor& tint, const QColor& background, double ratio);

}  // namespace selvy::ui::Theme
