#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace selvy {
class UserDefaults;
}

namespace selvy::ui {

class ToggleSwitch;

/// The add-ons pane: the AbleSet add-on switch, stored at once under "addon.ableSet" (absent
/// reads as on), and the Ableton Extensions row, shown locked with nothing to change. The
/// switch shows the stored value whenever the pane is shown. Main thread only; `defaults`
/// must outlive the pane.
class AddOnsSettings : public QWidget {
    Q_OBJECT
public:
    AddOnsSettings(UserDefaults& defaults, QColor accent, QWidget* parent = nullptr);

    ToggleSwitch* ableSetSwitch() const { return m_switch; }
    /// The lock of the Extensions row (its help says why it is locked).
    QLabel* extensionsLock() const { return m_lock; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDefaults& m_defaults;
    ToggleSwitch* m_switch;
    QLabel* m_lock;
};

}  // namespace selvy::ui
