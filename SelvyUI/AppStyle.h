#pragma once

class QStyle;

/// The app's widget style: Fusion, with radio buttons and check boxes drawn to read in either
/// appearance, and push buttons that keep the style's own margin between
/// their text and their frame on each side (Fusion counts it once across the whole button, so a
/// long label runs up to the frame). Main thread only.
namespace selvy::ui::AppStyle {

/// A new style for `QApplication::setStyle`, which takes it over.
QStyle* make();

/// The room a push button's text keeps on each side: the style's button margin and frame.
int buttonTextInset(const QStyle* style);

}  // namespace selvy::ui::AppStyle
