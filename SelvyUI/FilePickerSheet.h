#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace selvy::ui {

/// The sheet in which the user ticks individual files of an AbleSet piece (canvases, settings
/// files): 420 × 460 points, "All", one checkbox row per available name ("Main" for
/// "Main.json", with an optional note beside it) and "Done". An empty chosen list means every
/// file; each tick is reported at once through `onChange` with the new chosen list. Main thread
/// only.
class FilePickerSheet : public QDialog {
    Q_OBJECT
public:
    using Note = std::function<std::optional<std::string>(const std::string&)>;
    using Change = std::function<void(const std::vector<std::string>&)>;

    FilePickerSheet(QString title, QString noun, std::vector<std::string> available, std::vector<std::string> chosen, Note note,
                    Change onChange, QWidget* parent = nullptr);

    const std::vector<std::string>& chosen() const { return m_chosen; }
    /// Ticks or unticks a row by file name, as a click on its checkbox does.
    void setTicked(const std::string& name, bool on);
    /// The rows' list.
    QListWidget* list() const { return m_list; }

private:
    void store(std::vector<std::string> chosen);
    void refresh();
    std::vector<std::string> m_available;
    std::vector<std::string> m_chosen;
    Change m_onChange;
    QPushButton* m_all;
    QLabel* m_count;
    QListWidget* m_list;
    bool m_refreshing = false;
};

}  // namespace selvy::ui
