#pragma once

#include "SelvyUI/Theme.h"

#include <QLabel>
#include <QToolButton>

#include <initializer_list>
#include <string>

class QFrame;
class QHBoxLayout;
class QProgressBar;
class QGroupBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

/// Small pieces every window of the app is made of. Main thread only.
namespace kestrova::ViewParts {

/// How a text is tinted relative to the widget's palette.
enum class Tone { primary, secondary, tertiary, green, orange, red };

/// A label in the text style and tone; it follows palette changes.
QLabel* label(const QString& text, selvy::ui::Theme::TextStyle style, Tone tone);
/// Re-tints a label made by `label`.
void setTone(QLabel* label, Tone tone);
/// A thin horizontal line.
QFrame* divider();
/// A faint vertical line `height` points tall, between groups of a toolbar row.
QFrame* verticalDivider(int height);
/// A small indeterminate bar named `name`, read out as "Working".
QProgressBar* busyBar(const char* name);
/// The top bar of a sheet, added to its `column`: the title in the headline font, `buttons` (an
/// "Add" and the like), then "Done" as the Return key's button, padded 10 points, above a divider.
/// Returns "Done" for the caller to connect.
QPushButton* addSheetHeader(QVBoxLayout* column, const QString& title, std::initializer_list<QPushButton*> buttons = {});
/// Makes `box` a titled card of a settings column: the title in the headline font over
/// `content`, which keeps the body font, padded 12 points inside the frame.
void dressCard(QGroupBox& box, const QString& title, const char* name, QWidget* content);
/// A flat button showing a symbol, with a help tooltip.
QToolButton* symbolButton(const char* symbol, const QString& help, Tone tone, int size = 16);
/// A push button showing `title`, read out by it, named `name`.
QPushButton* button(const QString& title, const char* name);
/// A row laid out on `owner` edge to edge, its items `spacing` points apart.
QHBoxLayout* row(QWidget* owner, int spacing);

/// Keeps a wrapping label at least as tall as its lines at its current width, so a window,
/// whose least height counts each label as one line, never squeezes them.
void holdWrappedHeight(QLabel* label);

/// `content` in a scroll area without a frame that fills the area's width and its height while
/// it can, and scrolls vertically once the area is shorter than the content's least height at
/// that width (wrapped texts counted), so nothing in it is ever squeezed.
QScrollArea* scrollingColumn(QWidget* content);

/// A one-line label that shortens its text in the middle when it does not fit.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    /// Shows `text`, shortened to the label's width; its accessible name is always the whole
    /// text, and so is its tooltip while it is shortened.
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    /// `text` shortened to `width`: a path in quotes loses its middle first, so the words of a
    /// message stay whole; a text without one loses its middle. The text itself when it fits.
    static QString fitted(const QString& text, const QFontMetrics& metrics, int width);
    /// A line that names a file by a quoted path wraps onto more lines rather than lose any of
    /// the path: it breaks only after the path's slashes, so every folder's name stays whole.
    /// Lines without one are shortened as before.
    void setWrapsPaths(bool wraps);
    /// `text` with each quoted path breakable after its slashes only (a zero-width space after
    /// each, its blanks and dashes kept from breaking).
    static QString breakableAtSlashes(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    QString m_full;
    bool m_wrapsPaths = false;
};

}  // namespace kestrova::ViewParts
