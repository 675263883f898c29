#pragma once

// Answering the app's folder panel as a musician does: the panel is modal, so the answer waits
// on a timer that the panel's own event loop turns.
#include "common/views/FolderPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <optional>

namespace kestrova::testing {

/// Answers each folder panel that shows while it lives: notes what the panel asks, then chooses
/// `folder`, or cancels when there is none.
class FolderPanelAnswer {
public:
    explicit FolderPanelAnswer(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenPanel(); });
        m_timer.start();
    }

    /// How many panels were answered.
    int asked = 0;
    /// What the last one showed: its title, its confirming button and whether it offered
    /// folders only.
    QString title;
    QString acceptLabel;
    bool foldersOnly = false;

private:
    void answerOpenPanel()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* panel = qobject_cast<QFileDialog*>(top);
            if (!panel || !panel->isVisible() || panel->objectName() != FolderPanel::objectName) continue;
            ++asked;
            title = panel->windowTitle();
            acceptLabel = panel->labelText(QFileDialog::Accept);
            foldersOnly = panel->fileMode() == QFileDialog::Directory && panel->testOption(QFileDialog::ShowDirsOnly);
            if (!m_folder) {
                panel->reject();
                return;
            }
            const QString folder = QString::fromStdString(m_folder->string());
            panel->setDirectory(folder);
            panel->selectFile(folder);
            // As the confirming button does: the panel's own checks of the choice run.
            static_cast<QDialog*>(panel)->accept();
            return;
        }
    }

    std::optional<std::filesystem::path> m_folder;
    QTimer m_timer;
};

}  // namespace kestrova::testing
