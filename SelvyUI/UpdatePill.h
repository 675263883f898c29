#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace selvy::ui {

/// The version capsule: "v" + the version, which turns orange with a slowly pulsing glow while
/// an update is known. Clicking runs the caller's action (connect to `clicked`).
class UpdatePill : public QAbstractButton {
    Q_OBJECT
public:
    UpdatePill(QString version, QString idleHelp, QWidget* parent = nullptr);

    void setUpdateAvailable(bool available);
    bool updateAvailable() const { return m_updateAvailable; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_idleHelp;
    bool m_updateAvailable = false;
    double m_glow = 0;
    QVariantAnimation* m_pulse = nullptr;
};

}  // namespace selvy::ui
