#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include <string>

namespace kestrova {

/// The grid of Live's 70 swatches (14 columns of 18-point cells, 3 apart, 10 of padding); the
/// swatch nearest the current colour is outlined. A click picks it.
class SwatchGrid : public QFrame {
    Q_OBJECT
public:
    SwatchGrid(std::string hex, QWidget* parent = nullptr);
    /// The cell under a point; -1 outside every cell.
    int cellAt(const QPoint& point) const;
    /// The rectangle of cell `index`.
    QRect cellRect(int index) const;
    int marked() const { return m_marked; }

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_marked;
};

/// A small colour button showing the caller's colour (hex text; gray when it is no colour) that
/// opens the swatch grid below itself. Picking writes the swatch's six upper-case digits back.
class AbletonSwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AbletonSwatchButton(std::string hex = {}, QWidget* parent = nullptr);
    const std::string& hex() const { return m_hex; }
    void setHex(std::string hex);
    /// Whether the grid shows; opening and closing it.
    bool isShowing() const { return m_popup && m_popup->isVisible(); }
    void setShowing(bool show);
    SwatchGrid* grid() const { return m_grid; }
    QSize sizeHint() const override { return {22, 18}; }

signals:
    void hexChanged(const QString& hex);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_hex;
    QPointer<QFrame> m_popup;
    QPointer<SwatchGrid> m_grid;
};

}  // namespace kestrova
