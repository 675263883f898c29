#pragma once

#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace selvy::ui {

/// One open panel that takes either a folder or a ".zip": the folder shown (or the folder
/// selected in it) is chosen by "Choose", a zip by "Choose" or a double click, and a double-
/// clicked folder is opened. Qt's own dialog, so a folder can be the answer of a file panel.
class FolderOrZipPanel : public QFileDialog {
    Q_OBJECT
public:
    FolderOrZipPanel(QWidget* parent, const QString& message);

    /// What was chosen; none until "Choose" is pressed.
    const std::optional<std::filesystem::path>& chosen() const { return m_chosen; }

    /// Shows the panel modally; the folder or zip chosen, none when cancelled.
    static std::optional<std::filesystem::path> ask(QWidget* parent, const QString& message);

public slots:
    void accept() override;

private:
    std::optional<std::filesystem::path> m_chosen;
};

}  // namespace selvy::ui
