/*
 * Keeps a sheet window's size across openings. The resizer filters events from both its window and
 * the application: a resize with a mouse button held marks a drag, and the next button release
 * elsewhere in the application stores the size as text under the sheet's key. When the window is
 * shown, the stored text is parsed, limited to the screen, checked against the minimum and applied
 * from a zero timer. The size functions hold no state, so the rules can be exercised without a
 * window.
 */
#include "SelvyUI/ResizableSheet.h"

#include "foundation/UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <charconv>
#include <cmath>

namespace selvy::ui {

namespace {

std::string number(double value)
{
    char digits[32] = {};
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    // `to_chars` writes no terminating zero, so the string's end comes from `result.ptr`.
    return std::string(digits, result.ptr);
}

std::optional<double> readNumber(std::string_view& text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // `from_chars` also accepts "inf" and "nan", so a successful parse still needs the finite
    // check.
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    text.remove_prefix(static_cast<size_t>(result.ptr - text.data()));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return value;
}

bool take(std::string_view& text, char expected)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty() || text.front() != expected) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string SheetSize::key(std::string_view autosave) { return "resizableSheet." + std::string(autosave); }

std::string SheetSize::text(const QSizeF& size) { return "{" + number(size.width()) + ", " + number(size.height()) + "}"; }

QSizeF SheetSize::fromText(std::string_view text)
{
    std::optional<double> width, height;
    // Each step consumes its part from the front of `text`, so the order of the tests is the
    // grammar. Passing all of them also guarantees that both optionals hold a value below.
    if (!take(text, '{') || !(width = readNumber(text)) || !take(text, ',') || !(height = readNumber(text)) || !take(text, '}'))
        return {0, 0};
    return {*width, *height};
}

std::optional<QSizeF> SheetSize::opening(const QSizeF& saved, const QSizeF& minimum, const std::optional<QSizeF>& screen)
{
    QSizeF size = saved;
    // With a 600 × 400 minimum, a saved 1200 × 900 on a 1000 × 800 screen opens at 1000 × 800,
    // while a 500 wide screen gives none. The 0 × 0 of unreadable text fails against a positive
    // minimum in the same way.
    if (screen) size = QSizeF(std::min(size.width(), screen->width()), std::min(size.height(), screen->height()));
    if (size.width() < minimum.width() || size.height() < minimum.height()) return std::nullopt;
    return size;
}

SheetWindowResizer::SheetWindowResizer(QWidget* window, std::string autosave, QSize minimum, UserDefaults& defaults)
    : QObject(window), m_window(window), m_autosave(std::move(autosave)), m_minimum(minimum), m_defaults(defaults)
{
    window->setMinimumSize(minimum);
    // Lifts a fixed or maximum size set earlier, which would otherwise stop the drag.
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->installEventFilter(this);
    // The end of a drag is the mouse button going up after the window was resized under it.
    qApp->installEventFilter(this);
    // A window already on screen sends no Show event now, so its size is applied here.
    if (window->isVisible()) applySaved();
}

void SheetWindowResizer::endLiveResize()
{
    if (!m_window) return;
    m_defaults.set(SheetSize::key(m_autosave), SheetSize::text(QSizeF(m_window->size())));
}

void SheetWindowResizer::applySaved()
{
    const std::optional<std::string> stored = m_defaults.string(SheetSize::key(m_autosave));
    if (!stored) return;
    const QWidget* anchor = m_window->parentWidget() ? m_window->parentWidget()->window() : m_window.data();
    const QScreen* screen = anchor->screen();
    std::optional<QSizeF> screenSize;
    if (screen) screenSize = QSizeF(screen->availableGeometry().size());
    const std::optional<QSizeF> size = SheetSize::opening(SheetSize::fromText(*stored), QSizeF(m_minimum), screenSize);
    if (!size) return;
    QPointer<QWidget> window = m_window;
    const QSize target(static_cast<int>(std::lround(size->width())), static_cast<int>(std::lround(size->height())));
    // The timer is dropped if the resizer dies first, and the captured pointer covers the window
    // itself.
    QTimer::singleShot(0, this, [window, target] {
        if (window) window->resize(target);
    });
}

bool SheetWindowResizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        // Both filters see the window's own events, so this can run twice for one Show; the second
        // resize has the same target.
        if (event->type() == QEvent::Show) applySaved();
        else if (event->type() == QEvent::Resize && QApplication::mouseButtons() != Qt::NoButton) m_dragging = true;
        else if (event->type() == QEvent::Hide) m_dragging = false;
    } else if (m_dragging && event->type() == QEvent::MouseButtonRelease) {
        // Cleared first, so one drag stores one size.
        m_dragging = false;
        endLiveResize();
    }
    return QObject::eventFilter(watched, event);
}

SheetWindowResizer* resizableSheet(QWidget* window, std::string autosave, QSize minimum, UserDefaults& defaults)
{
    return new SheetWindowResizer(window, std::move(autosave), minimum, defaults);
}

}  // namespace selvy::ui
