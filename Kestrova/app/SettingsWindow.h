#pragma once

#include <QWidget>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class AppShell;

/// The window "Settings": the sections built so far (preview skip words, song titles) and the
/// way to the OSC Command Library. Every control writes at once; there is no apply step.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(AppShell& shell, selvy::UserDefaults& defaults, QWidget* parent = nullptr);
};

}  // namespace kestrova
