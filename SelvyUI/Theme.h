#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <vector>

class QAbstractButton;
class QFrame;
class QWidget;
class QLabel;

/// The shared look: text styles (primary, secondary, tertiary), the system tints and the text
/// sizes the views name (caption, callout, headline, ...), taken from the widget's palette so
/// that light and dark appearances both read. Main thread only.
namespace selvy::ui::Theme {

/// True when the palette's window colour is dark.
bool isDark(const QPalette& palette);
QColor primary(const QPalette& palette);
/// Primary text at reduced opacity, for secondary information.
QColor secondary(const QPalette& palette);
/// Fainter still, for hints.
QColor tertiary(const QPalette& palette);
QColor green();
QColor orange();
QColor red();
/// The app's accent: red 245, green 166, blue 35.
QColor accent();
/// The system yellow: red 255, green 204, blue 0.
QColor yellow();
/// The tint as a text colour: made darker on a light background (lighter on a dark one), and
/// opaque, until it reads at 5:1; the tint itself when it already reads at 4.5:1.
QColor readable(const QColor& tint, const QColor& background);
/// The same against the palette's window colour.
QColor readable(const QColor& tint, const QPalette& palette);
/// The one colour of the 1-pixel rules between the parts of a view: the text colour at 15%
/// opacity, a quiet grey on the window in either appearance.
QColor divider(const QPalette& palette);
/// Makes `line` (a horizontal or vertical line frame) a plain 1-pixel rule in the divider colour.
void makeDivider(QFrame* line);
/// WCAG contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b);
/// `top` painted over the opaque `bottom` at its alpha: the opaque colour that shows.
QColor over(const QColor& top, const QColor& bottom);
/// A tag pill of the tint laid on `under`: its fill (the tint at low opacity, as composed over
/// `under`) and the text on it, the tint made readable against that fill.
struct Pill {
    QColor fill;
    QColor ink;
};
Pill pill(const QColor& tint, const QColor& under);

enum class TextStyle { body, callout, caption, caption2, headline, subheadline, title3 };
/// The application font at the style's size and weight.
QFont font(TextStyle style);
/// Sets the label's font and text colour in one step.
void style(QLabel* label, TextStyle text, const QColor& color);
/// A new label in the style and colour; wrapping unless `wrap` is false.
QLabel* text(const QString& content, TextStyle style, const QColor& color, bool wrap = true);
/// The text inks of the application's palette.
enum class Ink { primary, secondary, tertiary };
/// A new label in the style and an ink of the application's palette.
QLabel* text(const QString& content, TextStyle style, Ink ink, bool wrap = true);
/// A fixed palette for the light or dark appearance (used by the screenshots and tests).
QPalette palette(bool dark);

/// Makes `buttons` one segmented control: checkable, touching, each face in the palette's
/// Button colour and the chosen one in the Highlight colour with HighlightedText, set here so
/// the chosen segment stands out of its row at 3:1 in both appearances. Each is marked with
/// `segmentProperty`.
void makeSegments(const std::vector<QAbstractButton*>& buttons);
/// The dynamic property (true) that marks a button as a segment.
inline constexpr const char* segmentProperty = "selvySegment";
/// The chosen segment's face and text in the light or dark appearance.
QColor segmentFace(bool dark);
QColor segmentText(bool dark);

}  // namespace selvy::ui::Theme
