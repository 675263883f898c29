#pragma once

#include <QWidget>

#include "songlibrary/views/ArrangementMap.h"
#include "songlibrary/SongLibraryModel.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace selvy::ui {
class SongTitleText;
}

namespace kestrova {

class ReturnsDiagram;
class TimingWarningBanner;

/// The song's actions that leave the library's page: each is handed the song's set.
struct LibrarySongActions {
    std::function<void(const std::filesystem::path&)> openArrangements;
    std::function<void(const std::filesystem::path&)> openInLive;
    std::function<void(const std::filesystem::path&)> reveal;
    /// Rewrites the song's guide and click instruments to the sounds now; none: not offered.
    std::function<void(const std::filesystem::path&)> makeConsistent;
};

/// The right-hand page of the Song Library for the selected song: the header with its title,
/// facts and actions; "Reading…" until the song was read; then the click-sound check, the
/// timing warning, the arrangement map and the Sections, Returns, Tracks and Lyrics pages.
/// It reads the model and holds only which page and which lyric lanes are open. Main thread.
class LibraryDetailPage : public QWidget {
    Q_OBJECT
public:
    LibraryDetailPage(SongLibraryModel& library, LibrarySongActions actions, QWidget* parent = nullptr);

    /// Shows the song of that set (none: the prompt to select one) and redraws from the model.
    void showSong(std::optional<std::filesystem::path> set);
    /// Redraws the shown song from the model.
    void refresh();
    const std::optional<std::filesystem::path>& shownSet() const { return m_set; }

    /// 0 Sections, 1 Returns, 2 Tracks, 3 Lyrics (anything else shows Sections).
    void setPage(int page);
    int page() const { return m_page; }

    // For tests and the tour.
    bool isReading() const;
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* arrangementsButton() const { return m_arrangements; }
    QLabel* clickStatus() const { return m_clickStatus; }
    QWidget* clickRow() const { return m_clickRow; }
    QPushButton* makeConsistentButton() const { return m_makeConsistent; }
    TimingWarningBanner* timingBanner() const { return m_timing; }
    ArrangementMap* map() const { return m_map; }
    QTreeWidget* sectionList() const { return m_sections; }
    QTreeWidget* cueList() const { return m_cues; }
    QTreeWidget* trackList() const { return m_tracks; }
    QTreeWidget* lyricList() const { return m_lyrics; }
    ReturnsDiagram* returnsDiagram() const { return m_returns; }
    QLabel* returnsNote() const { return m_returnsNote; }
    /// The words shown while no song is: the prompt to select one.
    QLabel* promptText() const { return m_prompt; }

private:
    QWidget* makeHeader();
    QWidget* makeClickRow();
    QWidget* makePages();
    void refreshHeader(const LibrarySong& song);
    void refreshBody(const LibrarySong& song);
    void fillLyrics(const LibrarySong& song, const selvy::songcard::SongCard* card);

    SongLibraryModel& m_library;
    LibrarySongActions m_actions;
    std::optional<std::filesystem::path> m_set;
    int m_page = 0;
    std::set<std::string> m_expandedLanes;

    QStackedWidget* m_stack;  // prompt, song
    QLabel* m_prompt;
    selvy::ui::SongTitleText* m_title;
    QLabel* m_facts;
    QWidget* m_applyBox;
    QWidget* m_applySpinner;
    QPushButton* m_apply;
    QPushButton* m_arrangements;
    QPushButton* m_edit;
    QPushButton* m_ableton;
    QToolButton* m_finder;
    QStackedWidget* m_body;  // reading, content
    QWidget* m_clickRow;
    QLabel* m_clickIcon;
    QLabel* m_clickStatus;
    QPushButton* m_makeConsistent;
    TimingWarningBanner* m_timing;
    ArrangementMap* m_map;
    QButtonGroup* m_pageButtons;
    QStackedWidget* m_pages;
    QTreeWidget* m_sections;
    QTreeWidget* m_cues;
    QLabel* m_sectionCount;
    QLabel* m_cueCount;
    ReturnsDiagram* m_returns;
    QLabel* m_returnsNote;
    QStackedWidget* m_returnsStack;
    QTreeWidget* m_tracks;
    QTreeWidget* m_lyrics;
};

/// The routing of a song: its tracks on the left, its returns on the right, a curve from each
/// track to the return that lists it. A track no return lists gets no curve. Painted in one
/// widget. Main thread.
class ReturnsDiagram : public QWidget {
    Q_OBJECT
public:
    explicit ReturnsDiagram(QWidget* parent = nullptr);
    void setRouting(std::vector<selvy::songcard::TrackRec> tracks, std::vector<selvy::songcard::ReturnRec> returns);
    /// The curves drawn: (track index, return index).
    std::vector<std::pair<size_t, size_t>> curves() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<selvy::songcard::TrackRec> m_tracks;
    std::vector<selvy::songcard::ReturnRec> m_returns;
    std::vector<std::optional<size_t>> m_lines;
};

}  // namespace kestrova
