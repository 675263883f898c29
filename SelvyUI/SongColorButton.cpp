/*
 * Shows a song's colour as a small dot button and lets the user pick another from a popover. A
 * click builds a fresh popover with a grid of swatches and a "No color" button, and each of them
 * ends in `pick`, which closes the popover and reports the choice. The button's own colour stays
 * as it was until the caller passes a new one to `setColor`. The popover deletes itself on
 * closing, and the guarded pointer to it then turns null.
 */
#include "SelvyUI/SongColorButton.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/TagStyle.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/SmallText.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvy::ui {

namespace {

/// Draws a colour dot of `diameter` centred in `area`, as the button and the swatches share it.
void paintDot(QPainter& painter, const QRectF& area, double diameter, const std::optional<std::string>& name,
              const QPalette& palette)
{
    // Centres the circle: an 18 wide dot in a 22 wide square starts 2 in from each edge.
    const QRectF circle(area.center().x() - diameter / 2, area.center().y() - diameter / 2, diameter, diameter);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!name) {
        painter.setPen(QPen(Theme::tertiary(palette), 1.0));
        painter.setBrush(Qt::NoBrush);
        // The 1 wide pen is centred on the outline, so half a unit of inset keeps the ring within
        // the same diameter as a filled dot.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.setPen(Qt::NoPen);
    // A name `TagStyle` does not know still gets a filled dot, in the secondary colour, so it can
    // be told from the hollow ring of no colour.
    painter.setBrush(TagStyle::color(*name).value_or(Theme::secondary(palette)));
    painter.drawEllipse(circle);
}

/// One colour of the popover: an 18-point dot in a 22-point square, with a white check when
/// it is the song's colour.
class Swatch : public QToolButton {
public:
    Swatch(std::string name, bool current) : m_name(std::move(name)), m_current(current)
    {
        setFixedSize(22, 22);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        QString title = QString::fromStdString(m_name);
        // The capital is for display only; the object name below keeps the colour's name as given.
        // The test avoids indexing an empty string.
        if (!title.isEmpty()) title[0] = title[0].toUpper();
        setToolTip(title);
        setAccessibleName(title);
        setObjectName(QString::fromStdString("swatch:" + m_name));
        setProperty("current", current);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintDot(painter, rect(), 18, m_name, palette());
        if (m_current) {
            // The check is 9 wide and drawn from 4.5 above and left of the centre, which centres
            // it on the dot.
            const QPixmap check = Symbols::pixmap("checkmark", Qt::white, 9);
            painter.drawPixmap(QRectF(rect()).center() - QPointF(4.5, 4.5), check);
        }
    }

private:
    std::string m_name;
    bool m_current;
};

}  // namespace

SongColorButton::SongColorButton(std::optional<std::string> color, Pick onPick, QWidget* parent)
    : PressButton(parent), m_onPick(std::move(onPick))
{
    setObjectName("songColorButton");
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &SongColorButton::openPopover);
    // Goes through `setColor` so that the tooltip and the accessible name are set from the start.
    setColor(std::move(color));
}

void SongColorButton::setColor(std::optional<std::string> color)
{
    // Stored first, because both texts below and the next paint read `m_color`, and `color` is
    // moved from here.
    m_color = std::move(color);
    setToolTip(helpText(m_color));
    setAccessibleName(accessibilityText(m_color));
    update();
}

// Checks visibility as well as the pointer: a closed popover is deleted a little later, and until
// then the pointer is not null.
bool SongColorButton::picking() const { return m_popover && m_popover->isVisible(); }

QFrame* SongColorButton::popover() const { return picking() ? m_popover.data() : nullptr; }

QString SongColorButton::helpText(const std::optional<std::string>& color)
{
    if (!color) return "Pick an AbleSet color for this song";
    return "AbleSet color: " + QString::fromStdString(*color) + ". Click to change it.";
}

QString SongColorButton::accessibilityText(const std::optional<std::string>& color)
{
    return color ? "AbleSet color, " + QString::fromStdString(*color) : QString("No AbleSet color");
}

void SongColorButton::paintLabel(QPainter& painter, const QRect& area) { paintDot(painter, area, 10, m_color, palette()); }

void SongColorButton::openPopover()
{
    // A second request while the popover is open does nothing, so there is one popover at a time.
    if (picking()) return;
    // The popup window type makes a click outside close it, and the delete-on-close attribute then
    // frees it with its swatches.
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName("songColorPopover");
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const std::vector<std::string>& order = TagStyle::ableSetColorOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        auto* swatch = new Swatch(order[i], m_color && *m_color == order[i]);
        // The name is copied into the handler, so it does not depend on the loop or on `order`. In
        // rows of six, index 7 lands in row 1, column 1.
        connect(swatch, &QToolButton::clicked, this, [this, name = order[i]] { pick(name); });
        grid->addWidget(swatch, static_cast<int>(i / 6), static_cast<int>(i % 6), Qt::AlignCenter);
    }
    column->addLayout(grid);
    auto* none = new QPushButton("No color");
    none->setObjectName("noColor");
    none->setFlat(true);
    none->setCursor(Qt::PointingHandCursor);
    none->setFont(Theme::font(Theme::TextStyle::caption));
    QPalette link = none->palette();
    // A link in small text: as dark (or light) as its thin strokes need on the popover.
    link.setColor(QPalette::ButtonText, Theme::readableAt(link.color(QPalette::Link), popover->palette().color(QPalette::Window), Theme::smallTextRatio));
    none->setPalette(link);
    // With no colour set there is nothing to take away.
    none->setEnabled(m_color.has_value());
    none->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(none, &QPushButton::clicked, this, [this] { pick(std::nullopt); });
    column->addWidget(none, 0, Qt::AlignLeft);
    m_popover = popover;
    // The width is needed for centring, so the popover takes its final size before it is moved.
    // With a 20 wide button and a 180 wide popover, the left edge lands 80 left of the button's.
    popover->adjustSize();
    // Below the button, centred on it.
    const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
    popover->move(below.x() - popover->width() / 2, below.y() + 4);
    popover->show();
}

void SongColorButton::pick(const std::optional<std::string>& color)
{
    // Closes first, so `picking()` is already false when the callback runs. Deletion is deferred,
    // so the swatch whose click led here still exists at this point.
    if (m_popover) m_popover->close();
    if (m_onPick) m_onPick(color);
}

}  // namespace selvy::ui
