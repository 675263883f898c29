#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSizeF>

#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace selvy {
class UserDefaults;
}

namespace selvy::ui {

/// The size a sheet remembers, and the rule that decides whether a remembered size is used.
/// Pure.
namespace SheetSize {

/// "resizableSheet." + the name.
std::string key(std::string_view autosave);
/// "{width, height}", the shortest number texts ("{1000, 700}", "{640.5, 480}").
std::string text(const QSizeF& size);
/// The size written by `text` (spaces anywhere, braces required); 0 × 0 for text that does not
/// read as a size.
QSizeF fromText(std::string_view text);
/// The size to open at: the saved size, each side limited to the screen's (when one is
/// known); none when the result is narrower or lower than the minimum.
std::optional<QSizeF> opening(const QSizeF& saved, const QSizeF& minimum, const std::optional<QSizeF>& screen);

}  // namespace SheetSize

/// Makes a sheet window resizable by the user, no smaller than `minimum`, and remembers the size
/// the user last dragged it to under "resizableSheet." + `autosave` in `defaults`. Each time the
/// window is shown the remembered size (limited to the screen of the window's parent, else its
/// own) is applied after the current pass; the size is stored only when the user ends a resize
/// drag, never when the sheet opens, closes or is resized by the program. The name and minimum
/// are fixed for the sheet's life. Main thread only; `defaults` must outlive the window.
class SheetWindowResizer : public QObject {
    Q_OBJECT
public:
    SheetWindowResizer(QWidget* window, std::string autosave, QSize minimum, UserDefaults& defaults);

    /// Stores the window's current content size: what the end of a resize drag does.
    void endLiveResize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySaved();
    QPointer<QWidget> m_window;
    std::string m_autosave;
    QSize m_minimum;
    UserDefaults& m_defaults;
    bool m_dragging = false;
};

/// Installs a `SheetWindowResizer` on the window; the window owns it.
SheetWindowResizer* resizableSheet(QWidget* window, std::string autosave, QSize minimum, UserDefaults& defaults);

}  // namespace selvy::ui
