#pragma once
#include <QDialog>

#include "sections/lanes/SectionsCCEdit.h"

#include <functional>

class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace kestrova {

class CCGraphEditor;

/// The sheet in which a custom clip's CC envelopes are drawn: one tab per controller, the
/// length and grid, and the graph of the selected controller. Save writes the clip.
class SectionsCCSheet : public QDialog {
    Q_OBJECT
public:
    SectionsCCSheet(sections::SectionsCCEdit& edit, std::function<void()> save, QWidget* parent = nullptr);

private:
    void refresh();
    sections::SectionsCCEdit& m_edit;
    QWidget* m_tabs = nullptr;
    QLabel* m_length = nullptr;
    QComboBox* m_grid = nullptr;
    CCGraphEditor* m_graph = nullptr;
    QToolButton* m_remove = nullptr;
    QSpinBox* m_controllerBox = nullptr;
};

}  // namespace kestrova
