#pragma once

// Answering the app's folder panel as a musician does: the panel is modal, so the answer waits
// on a timer that the panel's own event loop turns.
#include "common/views/FolderPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <optional>

namespace kestrova::testing {

/// Answers each folder panel (or the open panel of another name, such as the chart panel) that
/// shows while it lives: notes what the panel asks, then chooses `folder` (a file for a file
/// panel), or cancels when there is none.
class FolderPanelAnswer {
public:
    explicit FolderPanelAnswer(std::optional<std::filesystem::path> folder, QString panelName = FolderPanel::objectName)
        : m_folder(std::move(folder)), m_panelName(std::move(panelName))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenPanel(); });
        m_timer.start();
    }

    /// How many panels were answered, and how many of another name were cancelled.
    int asked = 0;
    int others = 0;
    /// What the last one showed: its title, its confirming button and whether it offered
    /// folders only.
    QString title;
    QString acceptLabel;
    bool foldersOnly = false;
    /// The kinds of file it offered, and whether it let one existing file be chosen.
    QStringList nameFilters;
    bool oneExistingFile = false;

private:
    void answerOpenPanel()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* panel = qobject_cast<QFileDialog*>(top);
            if (!panel || !panel->isVisible()) continue;
            if (panel->objectName() != m_panelName) {
                // Another panel would wait for an answer for ever: it is cancelled and counted.
                ++others;
                panel->reject();
                return;
            }
            ++asked;
            title = panel->windowTitle();
            acceptLabel = panel->labelText(QFileDialog::Accept);
            foldersOnly = panel->fileMode() == QFileDialog::Directory && panel->testOption(QFileDialog::ShowDirsOnly);
            nameFilters = panel->nameFilters();
            oneExistingFile = panel->fileMode() == QFileDialog::ExistingFile;
            if (!m_folder) {
                panel->reject();
                return;
            }
            const QString folder = QString::fromStdString(m_folder->string());
            panel->setDirectory(oneExistingFile ? QString::fromStdString(m_folder->parent_path().string()) : folder);
            panel->selectFile(folder);
            // As the confirming button does: the panel's own checks of the choice run.
            static_cast<QDialog*>(panel)->accept();
            return;
        }
    }

    std::optional<std::filesystem::path> m_folder;
    QString m_panelName;
    QTimer m_timer;
};

}  // namespace kestrova::testing
