#pragma once

#include <QPointer>
#include <QWidget>

#include "app/LibraryDetailPage.h"
#include "model/SongLibraryModel.h"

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
class TagFilterMenuButton;
}

namespace kestrova {

class LibrarySongListModel;

/// The Song Library screen: the unconverted-downloads banner; the list pane (status bar,
/// reading progress, search and tag filter, the painted song list, the bottom bar); the
/// selected song's detail page; the "Saved in an older Ableton version" alert. The library's
/// batch operations are shown but not offered yet. It reads the library model and calls it;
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
        /// Asks for one finished set to list; empty: cancelled.
        std::function<QString()> chooseSet;
    };

    SongLibraryView(SongLibraryModel& library, Actions actions, QWidget* parent = nullptr);

    SongLibraryModel& library() { return m_library; }
    LibraryDetailPage* detail() const { return m_detail; }
    QListView* list() const { return m_list; }
    LibrarySongListModel* rows() const { return m_rows; }
    QLineEdit* searchField() const { return m_search; }
    selvy::ui::TagFilterMenuButton* tagMenu() const { return m_tags; }
    QWidget* banner() const { return m_banner; }
    QLabel* bannerText() const { return m_bannerText; }
    QLabel* countLabel() const { return m_count; }
    QLabel* progressText() const { return m_progressText; }
    QWidget* progressRow() const { return m_progressRow; }
    QToolButton* optionsButton() const { return m_options; }
    QMenu* optionsMenu() const { return m_optionsMenu; }
    QMessageBox* upgradeAlert() const { return m_upgradeAlert; }
    /// The context menu of the song of that set (for tests and the tour); the caller owns it.
    QMenu* contextMenu(const std::filesystem::path& set);

    /// Selects the song of that set in the list (none: clears the selection).
    void selectSong(const std::optional<std::filesystem::path>& set);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeListPane();
    QWidget* makeStatusBar();
    QWidget* makeBottomBar();
    void rebuildRows();
    void refreshStatus();
    void refreshBanner();
    void refreshProgress();
    void presentUpgradeAlert();
    void followSelection();

    SongLibraryModel& m_library;
    Actions m_actions;
    LibrarySongListModel* m_rows;
    QListView* m_list;
    LibraryDetailPage* m_detail;
    QWidget* m_banner;
    QLabel* m_bannerText;
    QLabel* m_count;
    QProgressBar* m_busy;
    QPushButton* m_drumRack;
    QPushButton* m_cues;
    QToolButton* m_options;
    QMenu* m_optionsMenu;
    QToolButton* m_rescan;
    QWidget* m_progressRow;
    QLabel* m_progressText;
    QLabel* m_progressName;
    QWidget* m_searchRow;
    QLineEdit* m_search;
    QToolButton* m_clearSearch;
    selvy::ui::TagFilterMenuButton* m_tags;
    QPointer<QMessageBox> m_upgradeAlert;
    bool m_syncingSelection = false;
};

}  // namespace kestrova
