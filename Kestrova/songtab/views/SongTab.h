#pragma once

#include "editor/views/SongEditorTabs.h"
#include "songtab/SongTabModel.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace selvy::ui {
class SongColorButton;
}

namespace kestrova {

namespace preview {
class AudioOutput;
}
class ClickPreviewer;

/// The Song Editor's first tab: the song's naming, tags, colour, guide mode, stems that keep
/// their pitch, click pads with a two-bar preview, and an AbleSet folder to copy into the
/// built project. A view over `SongTabModel`: every control writes the job at once. Main thread.
class SongTab : public QWidget {
    Q_OBJECT
public:
    /// What the tab takes from its host besides the job.
    struct Services {
        /// The click preview's sound output; absent: the system's default output.
        std::unique_ptr<preview::AudioOutput> output{};
        /// Asks for the AbleSet folder to copy; none: cancelled. Absent: a folder dialog.
        std::function<std::optional<std::filesystem::path>()> chooseFolder{};
        /// Runs a task on a worker thread; absent: the app's background pool.
        std::function<void(std::function<void()>)> background{};
    };

    SongTab(const SongEditorTabContext& context, Services services, QWidget* parent = nullptr);
    ~SongTab() override;

    SongTabModel& model() { return *m_model; }
    ClickPreviewer& previewer() { return *m_previewer; }

    /// The tab as the editor lists it: tag 0, "Song", symbol "info.circle", shown for every job,
    /// its content in a scroll area.
    static SongEditorTab entry();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* box(const char* name, const QString& title, const char* symbol, QWidget* content);
    QWidget* metadataBox();
    QWidget* guideBox();
    QWidget* noShiftBox();
    QWidget* clickBox();
    QWidget* copyFolderBox();
    void refresh();
    void rebuildNoShift(const std::vector<std::string>& names);
    void rebuildPads(const std::vector<std::string>& pads);
    void chooseCopyFolder();

    selvy::Uuid m_jobID;
    std::unique_ptr<SongTabModel> m_model;
    ClickPreviewer* m_previewer = nullptr;
    std::function<std::optional<std::filesystem::path>()> m_chooseFolder;
    bool m_shownBefore = false;

    QLineEdit* m_title = nullptr;
    QLineEdit* m_artist = nullptr;
    QLineEdit* m_key = nullptr;
    QLineEdit* m_bpm = nullptr;
    QLineEdit* m_timeSig = nullptr;
    QLineEdit* m_tags = nullptr;
    QCheckBox* m_tagsInTitle = nullptr;
    selvy::ui::SongColorButton* m_color = nullptr;
    QLabel* m_namingProblem = nullptr;
    QLabel* m_namingNote = nullptr;

    std::map<GuideMode, QPushButton*> m_guideButtons;
    QLabel* m_guideCaption = nullptr;
    QPushButton* m_follow = nullptr;

    QWidget* m_noShiftBox = nullptr;
    QToolButton* m_noShiftToggle = nullptr;
    QLabel* m_noShiftCount = nullptr;
    QWidget* m_noShiftHeader = nullptr;
    QWidget* m_noShiftContent = nullptr;
    QWidget* m_noShiftColumns = nullptr;
    QLabel* m_noShiftNote = nullptr;
    std::vector<std::string> m_noShiftNames;
    std::map<std::string, QCheckBox*> m_noShiftChecks;

    QWidget* m_clickBox = nullptr;
    QWidget* m_padRow = nullptr;
    std::vector<std::string> m_padNames;
    std::vector<QCheckBox*> m_padChecks;
    QPushButton* m_preview = nullptr;
    QToolButton* m_stop = nullptr;

    QPushButton* m_copyChoose = nullptr;
    QLabel* m_copyNote = nullptr;
    QLabel* m_copyNone = nullptr;
    QLabel* m_copyName = nullptr;
    QToolButton* m_copyClear = nullptr;
};

}  // namespace kestrova
