#pragma once

#include "SelvyUI/ClickPadModel.h"

#include <QSpinBox>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace selvy::ui {

/// The pitch stepper of a click pad row: -24 … 24 semitones, shown as "+3 st", "-5 st", "0 st".
class PitchStepper : public QSpinBox {
    Q_OBJECT
public:
    explicit PitchStepper(QWidget* parent = nullptr);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;
};

/// One row of controls for one click pad: the mute button (only with a mute table), the pad's
/// name, the click family menu and the pitch stepper. Every change is written into the host's
/// tables at once through the model, then `changed` tells the host to store them.
class ClickPadControls : public QWidget {
    Q_OBJECT
public:
    ClickPadControls(ClickPadModel model, int nameWidth, QWidget* parent = nullptr);

    const ClickPadModel& model() const { return m_model; }
    QToolButton* muteButton() const { return m_mute; }
    QToolButton* familyButton() const { return m_family; }
    PitchStepper* pitchStepper() const { return m_pitch; }
    /// The family menu as it reads now (rebuilt each time it opens).
    QMenu* familyMenu();
    /// The table values shown again (after the host changed a table).
    void refresh();

signals:
    void changed();

private:
    void rebuildMenu();
    void addBranch(QMenu* menu, const GuidePack::ClickNode& node);

    ClickPadModel m_model;
    QToolButton* m_mute = nullptr;
    QLabel* m_name = nullptr;
    QToolButton* m_family = nullptr;
    QMenu* m_menu = nullptr;
    PitchStepper* m_pitch = nullptr;
};

}  // namespace selvy::ui
