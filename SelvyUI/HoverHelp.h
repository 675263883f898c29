#pragma once

#include <QColor>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUuid>

#include <optional>

class QTimer;
#include <QWidget>

namespace selvy::ui {

/// What a hover-help card shows.
struct HoverInfoContent {
    QString title;
    QString icon;  ///< symbol name (Symbols)
    QColor color;  ///< tint of the title line
    QString detail;
    bool operator==(const HoverInfoContent&) const = default;
};

/// The side of the anchor a card is placed on; leading is always the left.
enum class HoverEdge { top, leading, bottom, trailing };

/// Where a card of `size` goes beside `anchor` (screen coordinates, y down): 2 points off the
/// chosen edge, then kept on the visible screen area: pushed right to its left side, flipped
/// above when it would leave the bottom, pushed left to its right side (this wins when the
/// card is wider), flipped below when it would leave the top.
QPoint placeHoverCard(const QRect& anchor, const QSize& size, HoverEdge edge, const std::optional<QRect>& visible);

/// The one floating card of the process: at most one card shows at a time; a show for another
/// anchor takes the card over, and only the anchor that owns it can hide it. Main thread only.
class HoverInfoPanel : public QObject {
    Q_OBJECT
public:
    /// The process's panel, made on first use.
    static HoverInfoPanel& shared();

    void show(const HoverInfoContent& content, HoverEdge edge, const QUuid& owner, const QRect& anchor);
    void hide(const QUuid& owner);
    /// The anchor whose card shows; null when hidden.
    QUuid owner() const { return m_owner; }
    bool menuOpen() const { return m_menuOpen; }
    /// The card window (null before the first show).
    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HoverInfoPanel();
    /// Deletes the card; the next show makes a new one.
    void closeCard();
    QPointer<QWidget> m_window;
    QUuid m_owner;
    bool m_menuOpen = false;
};

/// Hover help on one widget: the card shows when the pointer rests on it (at once for a
/// delay of 0 or less, else after the delay if it is still inside), and hides when it
/// leaves or the widget hides. Owned by the anchor.
class HoverInfo : public QObject {
    Q_OBJECT
public:
    HoverInfo(QWidget* anchor, std::optional<HoverInfoContent> content, double delay, HoverEdge edge);

    /// The pointer entered (true) or left (false).
    void hoverChanged(bool hovering);
    const QUuid& id() const { return m_id; }
    void setContent(std::optional<HoverInfoContent> content) { m_content = std::move(content); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present();
    QPointer<QWidget> m_anchor;
    std::optional<HoverInfoContent> m_content;
    double m_delay;
    HoverEdge m_edge;
    bool m_hovering = false;
    QTimer* m_pending = nullptr;
    QUuid m_id = QUuid::createUuid();
};

/// Attaches hover help to the widget (delay 0, bottom edge unless given).
HoverInfo* hoverInfo(QWidget* anchor, const HoverInfoContent& content, double delay = 0, HoverEdge edge = HoverEdge::bottom);

/// A small info symbol with its hover help ready-made: the content's symbol at 11 points in its
/// colour, 16 points wide, the whole of it taking the pointer; its card shows below it once the
/// pointer has rested 0.12 seconds. It takes the focus from the keyboard and shows its card while
/// it holds it; a screen reader hears the title as its name and the detail as its description.
class InfoGlyph : public QLabel {
    Q_OBJECT
public:
    explicit InfoGlyph(HoverInfoContent content, QWidget* parent = nullptr);
    const HoverInfoContent& content() const { return m_content; }
    /// The hover help it carries.
    HoverInfo* hover() const { return m_hover; }

    /// How long the pointer rests before the card shows, in seconds.
    static constexpr double delay = 0.12;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    HoverInfoContent m_content;
    HoverInfo* m_hover = nullptr;
};

}  // namespace selvy::ui
