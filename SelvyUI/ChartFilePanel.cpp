#include "SelvyUI/ChartFilePanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

namespace selvy::ui::ChartFilePanel {

QStringList nameFilters()
{
    // A text chart is any text file the musician wrote: the endings text editors and chord
    // chart tools give them.
    return {QStringLiteral("Charts (*.pdf *.txt *.text *.md *.markdown *.cho *.chopro *.chordpro *.crd)"), QStringLiteral("PDF (*.pdf)"),
            QStringLiteral("Plain text (*.txt *.text)"), QStringLiteral("Text (*.txt *.text *.md *.markdown *.cho *.chopro *.chordpro *.crd)")};
}

std::optional<std::filesystem::path> pickFile(QWidget* over)
{
    QFileDialog panel(over ? over : QApplication::activeWindow(), QString::fromUtf8(message));
    panel.setObjectName(objectName);
    panel.setAccessibleName(QString::fromUtf8(message));
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilters(nameFilters());
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.front().toStdString());
}

}  // namespace selvy::ui::ChartFilePanel
