/*
 * Shows a small floating help card beside a widget while the pointer rests on it or the keyboard
 * focus is in an info glyph. A per-widget helper filters its anchor's enter, leave and hide
 * events, waits out an optional delay, then hands content, edge, its own id and the anchor's
 * screen rectangle to one shared panel. The panel fills the card first, because its height depends
 * on the text, and only then places it on a screen. The id of the last successful show decides
 * whose hide request counts. Opening a menu takes the card down and refuses new ones until a menu
 * hides.
 */
#include "SelvyUI/HoverHelp.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace selvy::ui {

namespace {

constexpr int kCardWidth = 320;
constexpr int kMargin = 8;
constexpr int kGap = 2;

/// The card: a rounded panel with its title line and the wrapped explanation.
class HoverCard : public QWidget {
public:
    // The window is wider than the painted card by a transparent margin: 320 + 2 * 8 = 336. Layout
    // margins of 8 + 14 on each side leave 336 - 44 = 292 for the text, which is the kCardWidth -
    // 28 used for the detail label, so these numbers must change together.
    HoverCard() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName("hoverCard");
        setAttribute(Qt::WA_TranslucentBackground);
        // Together with WindowDoesNotAcceptFocus this keeps the focus where it was; a card that
        // took it would make a focused glyph lose focus and hide the card again.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(kMargin + 14, kMargin + 14, kMargin + 14, kMargin + 14);
        outer->setSpacing(3);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        m_icon = new QLabel;
        m_title = new QLabel;
        m_title->setObjectName("hoverTitle");
        titleRow->addWidget(m_icon);
        titleRow->addWidget(m_title, 1);
        outer->addLayout(titleRow);
        m_detail = new QLabel;
        m_detail->setObjectName("hoverDetail");
        m_detail->setWordWrap(true);
        m_detail->setFixedWidth(kCardWidth - 28);
        outer->addWidget(m_detail);
        setFixedWidth(kCardWidth + 2 * kMargin);
    }

    void setContent(const HoverInfoContent& content)
    {
        const QPalette p = palette();
        m_icon->setPixmap(Symbols::pixmap(content.icon.toStdString(), content.color, 14));
        m_title->setText(content.title);
        // The title wears the tint as a text colour: readable on the card in either appearance.
        Theme::style(m_title, Theme::TextStyle::headline, Theme::readable(content.color, p));
        m_detail->setText(content.detail);
        Theme::style(m_detail, Theme::TextStyle::callout, Theme::secondary(p));
        // A long explanation wraps and makes the card taller; the width never changes.
        m_detail->setFixedHeight(m_detail->heightForWidth(kCardWidth - 28));
        // The cached size hint still belongs to the previous text; recomputing it here gives
        // resize() the new height, which show() reads for placement straight afterwards.
        layout()->invalidate();
        layout()->activate();
        resize(width(), layout()->sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The extra half pixel centres the 1-wide outline on a pixel: at 8.5 it covers 8 to 9 and
        // stays sharp.
        const QRectF card = QRectF(rect()).adjusted(kMargin + 0.5, kMargin + 0.5, -kMargin - 0.5, -kMargin - 0.5);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.97f);
        QColor edge = Theme::primary(palette());
        edge.setAlphaF(0.12f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(card, 10, 10);
    }

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_detail;
};

}  // namespace

QPoint placeHoverCard(const QRect& anchor, const QSize& size, HoverEdge edge, const std::optional<QRect>& visible)
{
    const int w = size.width(), h = size.height();
    const int ax = anchor.x(), ay = anchor.y(), aw = anchor.width(), ah = anchor.height();
    int x = 0, y = 0;
    switch (edge) {
    case HoverEdge::top: x = ax + aw / 2 - w / 2; y = ay - h - kGap; break;
    case HoverEdge::leading: x = ax - w - kGap; y = ay + ah / 2 - h / 2; break;
    case HoverEdge::bottom: x = ax + aw / 2 - w / 2; y = ay + ah + kGap; break;
    case HoverEdge::trailing: x = ax + aw + kGap; y = ay + ah / 2 - h / 2; break;
    }
    // The order matters, as later corrections win. With an anchor at (10, 1000) sized 100 x 20, a
    // 336 x 100 card on the bottom edge and a 1920 x 1040 area, x goes from -108 to 0, and y =
    // 1022 would end at 1122, so the card flips above to 898. Without a visible area the raw
    // position stands.
    if (visible) {
        const QRect& v = *visible;
        const int vRight = v.x() + v.width(), vBottom = v.y() + v.height();
        x = std::max(x, v.x());
        if (y + h > vBottom) y = ay - h - kGap;
        x = std::min(x, vRight - w);
        if (y < v.y()) y = ay + ah + kGap;
    }
    return {x, y};
}

HoverInfoPanel::HoverInfoPanel()
{
    // Any menu that opens hides the card and keeps new ones away until it closes.
    qApp->installEventFilter(this);
}

HoverInfoPanel& HoverInfoPanel::shared()
{
    // Built once, on first call, and parented to the application object, which must therefore
    // already exist.
    static HoverInfoPanel* panel = [] {
        auto* made = new HoverInfoPanel;
        made->setParent(qApp);
        // The card is a window of its own that no other window owns: it is taken down while the
        // application still takes windows down, which is before the panel goes with it.
        qAddPostRoutine([] { shared().closeCard(); });
        return made;
    }();
    return *panel;
}

bool HoverInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QMenu*>(watched)) {
        m_menuOpen = event->type() == QEvent::Show;
        if (m_menuOpen && m_window) {
            m_window->hide();
            // With no owner left, the anchor's later leave event finds nothing to hide.
            m_owner = QUuid();
        }
    }
    // The filter only observes; returning false lets the menu receive its event.
    return false;
}

void HoverInfoPanel::show(const HoverInfoContent& content, HoverEdge edge, const QUuid& owner, const QRect& anchor)
{
    // A refused show is dropped, not queued; the anchor has to ask again.
    if (m_menuOpen) return;
    if (!m_window) m_window = new HoverCard;
    auto* card = static_cast<HoverCard*>(m_window.data());
    card->setContent(content);
    QScreen* screen = nullptr;
    // The first screen touching the anchor wins, even if the anchor spans two; an anchor outside
    // them all falls back to the primary screen.
    for (QScreen* candidate : QGuiApplication::screens())
        if (candidate->geometry().intersects(anchor)) {
            screen = candidate;
            break;
        }
    if (!screen) screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> visible = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    card->move(placeHoverCard(anchor, card->size(), edge, visible));
    m_owner = owner;
    card->show();
    card->raise();
}

void HoverInfoPanel::closeCard()
{
    m_owner = QUuid();
    // The guarded pointer clears itself on deletion, so show() sees null and builds a new card.
    delete m_window.data();
}

void HoverInfoPanel::hide(const QUuid& owner)
{
    // When the pointer moves to another anchor whose card is already up, the old anchor's late
    // hide carries a different id and is ignored.
    if (m_owner.isNull() || owner != m_owner) return;
    if (m_window) m_window->hide();
    m_owner = QUuid();
}

HoverInfo::HoverInfo(QWidget* anchor, std::optional<HoverInfoContent> content, double delay, HoverEdge edge)
    : QObject(anchor), m_anchor(anchor), m_content(std::move(content)), m_delay(delay), m_edge(edge)
{
    anchor->setAttribute(Qt::WA_Hover);
    anchor->installEventFilter(this);
}

bool HoverInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_anchor) {
        switch (event->type()) {
        case QEvent::Enter: hoverChanged(true); break;
        case QEvent::Leave: hoverChanged(false); break;
        case QEvent::Hide: HoverInfoPanel::shared().hide(m_id); break;
        default: break;
        }
    }
    return false;
}

void HoverInfo::hoverChanged(bool hovering)
{
    m_hovering = hovering;
    // Each change cancels the running wait, so leaving and coming back starts the full delay
    // again.
    if (m_pending) m_pending->stop();
    if (!hovering) {
        HoverInfoPanel::shared().hide(m_id);
        return;
    }
    if (m_delay <= 0) {
        present();
        return;
    }
    if (!m_pending) {
        m_pending = new QTimer(this);
        m_pending->setSingleShot(true);
        connect(m_pending, &QTimer::timeout, this, [this] {
            if (m_hovering) present();
        });
    }
    // Seconds become whole milliseconds, so 0.12 gives 120.
    m_pending->start(static_cast<int>(m_delay * 1000));
}

void HoverInfo::present()
{
    // No card appears during a press or drag, and the attempt is not repeated on release.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    if (!m_content) return;
    // The anchor may have been hidden during the delay, since its Hide event does not stop the
    // timer.
    if (!m_anchor || !m_anchor->isVisible() || !m_anchor->window()) return;
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    HoverInfoPanel::shared().show(*m_content, m_edge, m_id, anchor);
}

HoverInfo* hoverInfo(QWidget* anchor, const HoverInfoContent& content, double delay, HoverEdge edge)
{
    return new HoverInfo(anchor, content, delay, edge);
}

InfoGlyph::InfoGlyph(HoverInfoContent content, QWidget* parent) : QLabel(parent), m_content(std::move(content))
{
    setObjectName("infoGlyph");
    setPixmap(Symbols::pixmap(m_content.icon.toStdString(), m_content.color, 11));
    setAlignment(Qt::AlignCenter);
    setFixedWidth(16);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_content.title);
    setAccessibleDescription(m_content.detail);
    m_hover = new HoverInfo(this, m_content, delay, HoverEdge::bottom);
}

void InfoGlyph::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    // Focus takes the same route as the pointer, including the delay before the card shows.
    m_hover->hoverChanged(true);
}

void InfoGlyph::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    m_hover->hoverChanged(false);
}

}  // namespace selvy::ui
