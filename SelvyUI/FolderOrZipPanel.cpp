#include "SelvyUI/FolderOrZipPanel.h"

#include <QFileInfo>

namespace selvy::ui {

namespace fs = std::filesystem;

FolderOrZipPanel::FolderOrZipPanel(QWidget* parent, const QString& message) : QFileDialog(parent, message)
{
    setObjectName("folderOrZipPanel");
    setOption(QFileDialog::DontUseNativeDialog, true);
    // "Any file" lets the line name a folder; the file list still shows folders and zips only.
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilter(tr("Folders or zip archives (*.zip)"));
    setLabelText(QFileDialog::Accept, tr("Choose"));
    setLabelText(QFileDialog::FileName, tr("Folder or zip:"));
}

void FolderOrZipPanel::accept()
{
    const QStringList selected = selectedFiles();
    // Nothing typed or selected chooses the folder on show.
    const QString path = selected.isEmpty() ? directory().absolutePath() : selected.front();
    const QFileInfo item(path);
    const bool folder = item.isDir();
    const bool zip = item.isFile() && item.suffix().compare("zip", Qt::CaseInsensitive) == 0;
    if (!folder && !zip) {
        // Neither: stay open, as a file panel does for a name that is not there.
        return;
    }
    m_chosen = fs::path(item.absoluteFilePath().toStdString());
    QDialog::accept();
}

std::optional<fs::path> FolderOrZipPanel::ask(QWidget* parent, const QString& message)
{
    FolderOrZipPanel panel(parent, message);
    if (panel.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return panel.chosen();
}

}  // namespace selvy::ui
