#pragma once

#include <QWidget>

#include "cliplibrary/CCGraphModel.h"

#include <vector>

namespace kestrova {

/// The purple of drawn envelopes, selected lanes and "shaped".
QColor envelopePurple();

/// The graph of one controller envelope: paints the grid, the other lanes faintly, the lane's
/// curve with its handles and the readout, and forwards the pointer to its model. A click adds
/// a point, a drag moves one (snapped; finely with Ctrl), an Alt-drag bends a segment, a
/// point's context menu deletes it. Keys: Left/Right pick a point, Up/Down (Page Up/Down by 16)
/// change its value, Alt+Left/Right move it a grid step, Alt+Up/Down bend the segment after
/// it, Insert adds a point after it, Delete removes it. Main thread.
class CCGraphEditor : public QWidget {
    Q_OBJECT
public:
    explicit CCGraphEditor(QWidget* parent = nullptr);

    /// The lane shown; ignored during a drag.
    void setPoints(std::vector<CCPoint> points);
    /// See `CCGraphModel::setScale`.
    void setScale(double lengthBeats, double barBeats, double snapStep, double meterBeat);
    void setGhosts(std::vector<std::vector<CCPoint>> ghosts);
    const CCGraphModel& graph() const { return m_graph; }
    /// Where a point's handle is drawn, in the widget's coordinates.
    QPointF handleCentre(const CCPoint& point) const;
    /// The context menu of the handle under `at`; null when no handle is there.
    QMenu* pointMenu(QPoint at);

signals:
    /// The lane's points after a drag, a deletion or a key, sorted by beat.
    void pointsEdited(const std::vector<kestrova::CCPoint>& points);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void publish();
    CCGraphModel m_graph;
    QPointF m_pressAt;
    bool m_pressed = false;
};

}  // namespace kestrova
