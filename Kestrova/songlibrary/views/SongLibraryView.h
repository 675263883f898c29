#pragma once

#include <QPointer>
#include <QWidget>

#include "songlibrary/views/CuePaletteEditor.h"
#include "batch/views/CuesReportViews.h"
#include "songlibrary/views/LibraryBatchDialogs.h"
#include "songlibrary/views/LibraryDetailPage.h"
#include "songlibrary/views/LibraryStatusRows.h"
#include "songlibrary/views/SongRenameSheet.h"
#include "songlibrary/SongLibraryModel.h"

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace selvy::ui {
class Pulsing;
class TagFilterMenuButton;
}

namespace kestrova {

class LibrarySongListModel;

/// The Song Library screen: the unconverted-downloads banner; the list pane (status bar,
/// reading progress, search and tag filter, the painted song list, the bottom bar); the
/// selected song's detail page; the "Saved in an older Ableton version" alert; the batch
/// operations' controls, with their questions, progress overlay, results and messages shown by
/// `LibraryBatchDialogs`. It reads the library model and its batch flows and calls them;
/// everything else it does goes through the actions it is given. Main thread.
class SongLibraryView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        LibrarySongActions song;
        /// Shows the Song Editor on that job.
        std::function<void(const selvy::Uuid&)> openSongEditor;
        /// Back to the converter ("Go to Convert").
        std::function<void()> goToConvert;
        /// Asks for the library folder; empty: cancelled.
        std::function<QString()> chooseFolder;
        /// The batch operations; none: they are shown but not offered.
        LibraryBatchFlows* batch = nullptr;
        /// Asks for one finished set to list; empty: cancelled.
        std::function<QString()> chooseSet;
        /// The rename sheet's renamer; without one "Rename…" is not offered.
        SongRenameSheet::Services rename;
        /// The cue palette's sound library; without one "Cue Palette…" is not offered.
        CuePaletteEditor::Services palette;
        /// The voice report's pack, User Library and workers; without them its menus offer nothing.
        CuesReportSession::Services voices;
    };

    SongLibraryView(SongLibraryModel& library, Actions actions, QWidget* parent = nullptr);

    SongLibraryModel& library() { return m_library; }
    LibraryDetailPage* detail() const { return m_detail; }
    QListView* list() const { return m_list; }
    LibrarySongListModel* rows() const { return m_rows; }
    QLineEdit* searchField() const { return m_search; }
    selvy::ui::TagFilterMenuButton* tagMenu() const { return m_tags; }
    UnconvertedBanner* banner() const { return m_banner; }
    QLabel* countLabel() const { return m_count; }
    LibraryReadingRow* progressRow() const { return m_progressRow; }
    QToolButton* optionsButton() const { return m_options; }
    QMenu* optionsMenu() const { return m_optionsMenu; }
    QMessageBox* upgradeAlert() const { return m_upgradeAlert; }
    LibraryBatchFlows* batch() const { return m_actions.batch; }
    /// The batch's progress overlay, questions, messages and results; null without `batch`.
    LibraryBatchDialogs* batchDialogs() const { return m_batchDialogs; }
    SongRenameSheet* renameSheet() const { return m_rename; }
    /// The open cue palette; null when it is closed.
    CuePaletteEditor* paletteSheet() const { return m_palette; }
    /// Opens the cue palette (or raises the open one); null when it is not offered.
    CuePaletteEditor* openPalette();
    /// Opens the rename sheet on the song of that set; null when it cannot be renamed now.
    SongRenameSheet* openRename(const std::filesystem::path& set);
    QPushButton* cuesButton() const { return m_cues; }
    QPushButton* drumRackButton() const { return m_drumRack; }
    /// The options menu's entry with that text; null when none.
    QAction* optionsEntry(const QString& text) const;
    /// The context menu of the song of that set (for tests and the tour); the caller owns it.
    QMenu* contextMenu(const std::filesystem::path& set);

    /// Selects the song of that set in the list (none: clears the selection).
    void selectSong(const std::optional<std::filesystem::path>& set);

    /// The bottom bar's "Apply" of changed Cues settings; shown only while it can act.
    QPushButton* cuesApplyButton() const { return m_cuesApply; }
    /// The line a one-song run left in the library; hidden while there is none.
    QLabel* noteLabel() const { return m_note; }
    /// The options button pulses while some songs are out of sync.
    bool optionsPulsing() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeListPane();
    QWidget* makeStatusBar();
    QWidget* makeBottomBar();
    void rebuildRows();
    void refreshStatus();
    void presentUpgradeAlert();
    void followSelection();
    void followFilter();
    void showNote(const std::string& note);
    void refreshDetail();
    void wireBatch();
    void refreshBatchControls();
    void refreshSync();

    SongLibraryModel& m_library;
    Actions m_actions;
    LibrarySongListModel* m_rows;
    QListView* m_list;
    LibraryDetailPage* m_detail;
    UnconvertedBanner* m_banner;
    QLabel* m_count;
    QProgressBar* m_busy;
    QPushButton* m_drumRack;
    QPushButton* m_cues;
    QToolButton* m_options;
    QMenu* m_optionsMenu;
    QToolButton* m_rescan;
    LibraryReadingRow* m_progressRow;
    QWidget* m_searchRow;
    QLineEdit* m_search;
    QToolButton* m_clearSearch;
    selvy::ui::TagFilterMenuButton* m_tags;
    QPointer<QMessageBox> m_upgradeAlert;
    LibraryBatchDialogs* m_batchDialogs = nullptr;
    QPointer<SongRenameSheet> m_rename;
    QPointer<CuePaletteEditor> m_palette;
    bool m_syncingSelection = false;
    QPushButton* m_cuesApply = nullptr;
    QWidget* m_noteRow = nullptr;
    QLabel* m_note = nullptr;
    selvy::ui::Pulsing* m_cuesApplyPulse = nullptr;
    selvy::ui::Pulsing* m_optionsPulse = nullptr;
};

}  // namespace kestrova
