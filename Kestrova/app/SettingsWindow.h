#pragma once

#include <QWidget>

namespace selvy {
class UserDefaults;
}
namespace selvy::ui {
class AbleSetTransferSection;
}

namespace kestrova {

class AppShell;

/// The window "Settings": the AbleSet folder transfer (over the sound library's transfer
/// choices and the settings' AbleSet template), the add-ons, the preview skip words, the song
/// titles and the way to the OSC Command Library. Every control writes at once; there is no
/// apply step. The AbleSet section follows those services when its choices change elsewhere.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(AppShell& shell, selvy::UserDefaults& defaults, QWidget* parent = nullptr);

    selvy::ui::AbleSetTransferSection* ableSetSection() const { return m_ableSet; }

private:
    selvy::ui::AbleSetTransferSection* m_ableSet;
};

}  // namespace kestrova
