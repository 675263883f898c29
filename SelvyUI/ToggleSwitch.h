#pragma once

#include <QAbstractButton>
#include <QColor>

namespace selvy::ui {

/// A checkable on/off switch: a rounded track, filled with the tint while on, and a round knob.
/// Its text is drawn by the caller beside it. Main thread only.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QColor tint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};

}  // namespace selvy::ui
