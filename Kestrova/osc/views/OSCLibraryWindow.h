#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrova {

class OscService;

/// The OSC Command Library: the command text being built, a search over the saved and
/// built-in commands in sections, and a field that saves commands of the user's own. Every
/// change goes into the OSC service, which stores it.
class OSCLibraryWindow : public QWidget {
    Q_OBJECT
public:
    explicit OSCLibraryWindow(OscService& osc, QWidget* parent = nullptr);
    /// Rebuilds the sections for the current search.
    void refreshList();
    /// Saves the add field's text as a command of the user's own (Return or "Add").
    void addPreset();

private:
    void refreshCommand();
    OscService& m_osc;
    QLineEdit* m_command;
    QPushButton* m_clear;
    QLineEdit* m_search;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLineEdit* m_newPreset;
    QPushButton* m_add;
};

}  // namespace kestrova
