/*
 * Lays children out left to right and starts a new row when the next one would pass the right
 * edge. FlowLayout does the arithmetic on plain sizes: sizeThatFits() measures and place() gives
 * top-left corners, and both must break rows by the same rule or the measured height would not
 * match the placed children. FlowBox feeds it the size hints of its non-empty items, then applies
 * the alignment and moves the real items in setGeometry().
 */
#include "SelvyUI/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace selvy::ui {

QSizeF FlowLayout::sizeThatFits(std::optional<double> proposedWidth, const std::vector<QSizeF>& children) const
{
    const double limit = maxWidth ? *maxWidth : proposedWidth.value_or(fallbackWidth);
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF& child : children) {
        // The first child of a row never wraps, even when wider than the limit. With limit 100,
        // spacing 10, row spacing 5 and three 40 × 20 children, x runs 50, 100, then the third
        // would reach 140 and drops to y = 25, giving height 45.
        if (x > 0 && x + child.width() > limit) {
            y += rowHeight + rowSpacing;
            x = 0;
            rowHeight = 0;
        }
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
        widest = std::max(widest, x);
    }
    return {std::min(widest, limit), y + rowHeight};
}

std::vector<QPointF> FlowLayout::place(const QRectF& bounds, const std::vector<QSizeF>& children) const
{
    // A set maxWidth wins over the bounds, as it does over the proposed width when measuring.
    const double right = maxWidth ? bounds.left() + *maxWidth : bounds.right();
    double x = bounds.left(), y = bounds.top(), rowHeight = 0;
    std::vector<QPointF> origins;
    origins.reserve(children.size());
    for (const QSizeF& child : children) {
        if (x > bounds.left() && x + child.width() > right) {
            x = bounds.left();
            y += rowHeight + rowSpacing;
            rowHeight = 0;
        }
        origins.emplace_back(x, y);
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return origins;
}

FlowBox::FlowBox(QWidget* parent, double spacing, double rowSpacing) : QLayout(parent)
{
    m_flow.spacing = spacing;
    m_flow.rowSpacing = rowSpacing;
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt() gives null once the list is empty, which ends the loop.
FlowBox::~FlowBox()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowBox::addItem(QLayoutItem* item) { m_items.append(item); }
int FlowBox::count() const { return static_cast<int>(m_items.size()); }
QLayoutItem* FlowBox::itemAt(int index) const { return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr; }
QLayoutItem* FlowBox::takeAt(int index) { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }

std::vector<QSizeF> FlowBox::childSizes() const
{
    // Hidden children take no place (and no spacing) in the rows.
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty()) sizes.emplace_back(item->sizeHint());
    return sizes;
}

int FlowBox::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(m_flow.sizeThatFits(width, childSizes()).height()));
}

QSize FlowBox::sizeHint() const
{
    const QSizeF size = m_flow.sizeThatFits(std::nullopt, childSizes());
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize FlowBox::minimumSize() const
{
    // Children can wrap to one a row, so the width need only hold the widest single minimum.
    QSize smallest;
    for (QLayoutItem* item : m_items) smallest = smallest.expandedTo(item->minimumSize());
    return smallest;
}

void FlowBox::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const std::vector<QSizeF> sizes = childSizes();
    std::vector<QPointF> origins = m_flow.place(QRectF(rect), sizes);
    if (!origins.empty() && (m_alignment & (Qt::AlignRight | Qt::AlignVCenter))) {
        double bottom = rect.top();
        for (size_t i = 0; i < origins.size(); ++i) bottom = std::max(bottom, origins[i].y() + sizes[i].height());
        // Rows 40 high in all, in a rect 100 high, move down 30; content taller than the rect
        // stays at the top.
        const double down = (m_alignment & Qt::AlignVCenter) ? std::max(0.0, (rect.top() + rect.height() - bottom) / 2) : 0.0;
        // Each row (children sharing a top) moves right by the room left after its last child.
        size_t first = 0;
        while (first < origins.size()) {
            size_t last = first;
            while (last + 1 < origins.size() && origins[last + 1].y() == origins[first].y()) ++last;
            // In a rect 100 wide, a row ending at 90 moves right by 10; a row that is too wide
            // stays put.
            const double end = origins[last].x() + sizes[last].width();
            const double right = (m_alignment & Qt::AlignRight) ? std::max(0.0, rect.left() + rect.width() - end) : 0.0;
            for (size_t i = first; i <= last; ++i) origins[i] += QPointF(right, down);
            first = last + 1;
        }
    }
    // origins and sizes leave out empty items, so they need their own index beside m_items.
    size_t shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        item->setGeometry(QRect(origins[shown].toPoint(), sizes[shown].toSize()));
        ++shown;
    }
}

}  // namespace selvy::ui
