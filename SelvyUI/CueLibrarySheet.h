#pragma once

#include "SelvyUI/CueLibraryFilters.h"
#include "SelvyUI/CueLibraryModel.h"
#include "SelvyUI/CuePrompts.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QThreadPool;
class QToolButton;
class QVBoxLayout;

namespace selvy {
class UserDefaults;
}

namespace selvy::ui {

class GuideFamilyMenu;

/// The Cue Library: one guide family against the cue vocabulary ("Cues") and against the cues of
/// songs written in another family ("Songs in Another Family"), with listening, own recordings
/// added, replaced and deleted, and answers given and taken back. Lays out `model()` through the
/// sheet's own filters; the file work runs on the model's worker. The open panel, the prompts,
/// the delete confirmation and the file manager are hooks, so tests answer them.
class CueLibrarySheet : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        /// An audio file chosen in the open panel (parent, message); none when cancelled.
        std::function<std::optional<std::filesystem::path>(QWidget*, const QString&)> chooseAudio{};
        /// The delete confirmation (parent, title, message, confirm button): true to delete.
        std::function<bool(QWidget*, const QString&, const QString&, const QString&)> confirm{};
        /// Shows a file in the file manager.
        std::function<void(const std::filesystem::path&)> reveal{};
        CuePrompts prompts{};
        /// The platform's panels and dialogs.
        static Hooks desktop();
    };

    /// `worker`, `player` and `defaults` (all optional) must outlive the sheet; the sheet remembers
    /// its size in `defaults`.
    CueLibrarySheet(CueLibraryModel::Places places, std::string initialFamily, std::optional<std::string> initialCompare, Hooks hooks,
                    QThreadPool* worker = nullptr, CueLibraryPlayer* player = nullptr, UserDefaults* defaults = nullptr,
                    QWidget* parent = nullptr);

    CueLibraryModel& model() { return *m_model; }

    // The actions the rows and buttons run (public so tests and the keyboard reach them alike).
    void addRecording(const std::optional<std::string>& cue);
    void useOwnRecording(const selvy::CueLibrarySheet::MatchRow& row);
    void replaceRecording(const std::filesystem::path& stored);
    void requestDelete(const selvy::CueLibrarySheet::Recording& recording);
    void newFamily();

    GuideFamilyMenu* familyMenu() const { return m_familyMenu; }
    GuideFamilyMenu* compareMenu() const { return m_compareMenu; }
    QPushButton* cuesTabButton() const { return m_cuesTab; }
    QPushButton* otherTabButton() const { return m_otherTab; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* newFamilyButton() const { return m_newFamily; }
    QLineEdit* searchField() const { return m_search; }
    QCheckBox* onlyMissingBox() const { return m_onlyMissing; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* summaryLabel() const { return m_summary; }
    /// The list's content as last laid out.
    QWidget* listContent() const { return m_content; }

    /// The text of a source badge.
    static QString badgeText(bool mine);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void relayList();
    void layOutCues(QVBoxLayout* list);
    void layOutOtherFamily(QVBoxLayout* list);
    QWidget* cueRow(const selvy::CueLibrarySheet::MatchRow& row);
    QWidget* recordingRow(const selvy::CueLibrarySheet::Recording& recording);
    QWidget* matchRow(const selvy::CueLibrarySheet::MatchRow& row);
    QToolButton* listenButton(const std::optional<std::filesystem::path>& file, const QString& what);
    QLabel* badge(bool mine);
    QToolButton* menuButton(const QString& what);
    void fillCueMenu(QMenu* menu, const selvy::CueLibrarySheet::MatchRow& row);
    void fillRecordingItems(QMenu* menu, const selvy::CueLibrarySheet::MatchRow& row);
    void fillRecordingMenu(QMenu* menu, const selvy::CueLibrarySheet::Recording& recording);
    bool ownFile(const selvy::CueLibrarySheet::MatchRow& row) const;

    CueLibraryModel* m_model = nullptr;
    CueLibraryFilters m_filters;
    Hooks m_hooks;
    bool m_started = false;

    GuideFamilyMenu* m_familyMenu = nullptr;
    GuideFamilyMenu* m_compareMenu = nullptr;
    QProgressBar* m_loading = nullptr;
    QPushButton* m_newFamily = nullptr;
    QPushButton* m_cuesTab = nullptr;
    QPushButton* m_otherTab = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_searchRow = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_onlyMissing = nullptr;
    QLabel* m_error = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_summary = nullptr;
};

}  // namespace selvy::ui
