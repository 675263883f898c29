#pragma once

#include <QLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace selvy::ui {

/// Sets children left to right in rows, like words, starting a new row when the next child
/// would end strictly past the limit (a child that ends exactly on it stays). Children keep
/// their ideal sizes.
struct FlowLayout {
    std::optional<double> maxWidth{};  ///< fixed row limit; absent: the proposal or the bounds
    double spacing = 8;                ///< gap after every child
    double rowSpacing = 8;             ///< gap between rows

    /// The limit when nothing is proposed.
    static constexpr double fallbackWidth = 600;

    /// Width and height the rows need; the width includes the spacing after the last child of
    /// the widest row, capped at the limit. 0 × 0 for no children.
    QSizeF sizeThatFits(std::optional<double> proposedWidth, const std::vector<QSizeF>& children) const;
    /// The top-leading corner of each child, in order.
    std::vector<QPointF> place(const QRectF& bounds, const std::vector<QSizeF>& children) const;
};

/// A Qt layout over `FlowLayout`: child widgets at their size hints, wrapped into rows.
class FlowBox : public QLayout {
public:
    explicit FlowBox(QWidget* parent = nullptr, double spacing = 8, double rowSpacing = 8);
    ~FlowBox() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    /// Qt::AlignRight ends every row at the right edge; Qt::AlignVCenter centres the rows
    /// vertically. Default: top left.
    void setRowAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

private:
    std::vector<QSizeF> childSizes() const;
    FlowLayout m_flow;
    QList<QLayoutItem*> m_items;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
};

}  // namespace selvy::ui
