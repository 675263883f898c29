/*
 * Draws the swatch grid and the button that opens it in a popup. A click travels from the mouse
 * position through cellAt to the picked signal, which the button answers by storing the table's
 * text with setHex and closing the popup. Painting and hit testing share cellRect, so what is seen
 * and what is clicked stay aligned. Each opening builds a new grid from the button's current text.
 */
#include "common/views/SwatchPicker.h"

#include "SelvyUI/Theme.h"
#include "common/views/LivePalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr int kColumns = 14;
constexpr int kCell = 18;
constexpr int kGap = 3;
constexpr int kPad = 10;
// Must match the palette's length: swatchColor clamps its index, so extra cells would repeat the
// last colour.
constexpr int kCells = 70;

}  // namespace

// The mark is worked out once, here. Text that is no colour marks cell 0.
SwatchGrid::SwatchGrid(std::string hex, QWidget* parent)
    : QFrame(parent), m_marked(static_cast<int>(AbletonSwatchPicker::nearestSwatch(hex)))
{
    setObjectName("swatchGrid");
    // Rounds up, so a partly filled last row gets its height: (70 + 13) / 14 is 5 rows, for a size
    // of 311 by 122.
    const int rows = (kCells + kColumns - 1) / kColumns;
    setFixedSize(2 * kPad + kColumns * kCell + (kColumns - 1) * kGap, 2 * kPad + rows * kCell + (rows - 1) * kGap);
}

QRect SwatchGrid::cellRect(int index) const
{
    // Cell 15 is column 1 of row 1, so its corner lies at 10 + 21 = 31 both ways.
    return {kPad + (index % kColumns) * (kCell + kGap), kPad + (index / kColumns) * (kCell + kGap), kCell, kCell};
}

int SwatchGrid::cellAt(const QPoint& point) const
{
    for (int i = 0; i < kCells; ++i)
        if (cellRect(i).contains(point)) return i;
    // Padding and the gaps between cells end up here, and a release there picks nothing.
    return -1;
}

void SwatchGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = palette().color(QPalette::Window);
    painter.fillRect(rect(), background);
    QColor edge = selvy::ui::Theme::primary(palette());
    edge.setAlphaF(0.25f * 0.6f);
    const QPen faint(edge, 0.5);
    for (int i = 0; i < kCells; ++i) {
        // The half-pixel inset keeps a one-wide outline inside the cell.
        const QRectF cell = QRectF(cellRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor swatch = AbletonSwatchPicker::swatchColor(i);
        painter.setBrush(swatch);
        if (i == m_marked)
            painter.setPen(QPen(selvy::ui::Theme::primary(palette()), 2));
        else
            painter.setPen(AbletonSwatchPicker::outlinePen(swatch, background, selvy::ui::Theme::secondary(palette()), faint));
        painter.drawRoundedRect(cell, 3, 3);
    }
}

void SwatchGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = cellAt(event->position().toPoint());
    if (index >= 0) emit picked(index);
}

AbletonSwatchButton::AbletonSwatchButton(std::string hex, QWidget* parent) : QAbstractButton(parent), m_hex(std::move(hex))
{
    setObjectName("swatchButton");
    setFixedSize(22, 18);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { setShowing(!isShowing()); });
}

void AbletonSwatchButton::setHex(std::string hex)
{
    m_hex = std::move(hex);
    update();
    // Sent on every call, even for equal text, so a listener must not call setHex on this button
    // unconditionally.
    emit hexChanged(QString::fromStdString(m_hex));
}

void AbletonSwatchButton::setShowing(bool show)
{
    if (!show) {
        if (m_popup) m_popup->close();
        return;
    }
    if (isShowing()) return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName("swatchPopover");
    // Closing deletes the popup and the grid in it. Both are held through QPointer, which turns
    // null then, so isShowing and grid() stay usable.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new SwatchGrid(m_hex);
    layout->addWidget(grid);
    connect(grid, &SwatchGrid::picked, this, [this, popup](int index) {
        const auto& table = AbletonPalette::hexes();
        // Listeners of hexChanged run before the popup closes.
        setHex(table[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(table.size()) - 1))]);
        popup->close();
    });
    m_popup = popup;
    m_grid = grid;
    // The width must be settled before it is used for centring: at 311 wide, the popup starts 11 -
    // 155 = -144 from the button's left edge.
    popup->adjustSize();
    const QPoint below = mapToGlobal(QPoint(width() / 2 - popup->width() / 2, height() + 4));
    popup->move(below);
    popup->show();
}

void AbletonSwatchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor swatch = AbletonPalette::colorFromHex(m_hex).value_or(AbletonPalette::standardGray());
    painter.setBrush(swatch);
    QColor edge = selvy::ui::Theme::secondary(palette());
    edge.setAlphaF(edge.alphaF() * 0.4f);
    // The outline rule is the grid's own, so a swatch that fades into the window stands out in
    // both places.
    painter.setPen(AbletonSwatchPicker::outlinePen(swatch, palette().color(QPalette::Window), selvy::ui::Theme::secondary(palette()),
                                                   QPen(edge, 1)));
    painter.drawRoundedRect(box, 4, 4);
}

}  // namespace kestrova
