/*
 * Runs a modal folder dialog that lives on the stack and turns its outcome into a path or nothing.
 */
#include "common/views/FolderPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QWidget>

namespace kestrova::FolderPanel {

std::optional<std::filesystem::path> choose(QWidget* over, const QString& message, const QString& prompt,
                                            const std::optional<std::filesystem::path>& startIn)
{
    QFileDialog panel(over ? over : QApplication::activeWindow(), message);
    panel.setObjectName(objectName);
    panel.setAccessibleName(message);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setLabelText(QFileDialog::Accept, prompt);
    if (startIn) panel.setDirectory(QString::fromStdString(startIn->string()));
    // exec runs its own event loop until the panel closes, so other events of the application are
    // still handled while the caller waits here.
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.front().toStdString());
}

}  // namespace kestrova::FolderPanel
