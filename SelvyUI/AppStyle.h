#pragma once

#include <QColor>

class QPalette;
class QStyle;

/// The app's widget style: Fusion, with radio buttons and check boxes drawn to read in either
/// appearance, a scroll bar thumb that stands out of its groove, and push buttons that keep the
/// style's own margin between their text and their frame on each side (Fusion counts it once
/// across the whole button, so a long label runs up to the frame). Main thread only.
namespace selvy::ui::AppStyle {

/// A new style for `QApplication::setStyle`, which takes it over.
QStyle* make();

/// The groove a scroll bar's thumb moves in, and the thumb: at 3:1 or more against the groove
/// in either appearance (`active`: under the pointer or dragged, a touch stronger).
QColor scrollGroove(const QPalette& palette);
QColor scrollThumb(const QPalette& palette, bool active);

/// The palest shade of the face the style draws under a framed button's or a drop-down's text
/// (its face is a gradient, paler than the palette's button colour): what a tint on a button
/// must read against.
QColor palestButtonFace(const QPalette& palette);

/// The room a push button's text keeps on each side: the style's button margin and frame.
int buttonTextInset(const QStyle* style);

}  // namespace selvy::ui::AppStyle
