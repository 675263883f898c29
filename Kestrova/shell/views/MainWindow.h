#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include "foundation/Uuid.h"

#include <vector>

class QLabel;
#include <QMessageBox>
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace selvy::ui {
class UpdatePill;
}

namespace kestrova {

class AppShell;
class ControlTracksSection;
class ConvertRunService;
class JobCard;
class SongLibraryModel;
class SongLibraryView;
class JobListService;
class PlacesService;
class SettingsService;
class SourceFoldersService;
class SourcesService;

/// The services the main window shows and drives; each must outlive the window.
struct MainWindowServices {
    JobListService& jobs;
    SourcesService& sources;
    SourceFoldersService& sourceFolders;
    SettingsService& settings;
    PlacesService& places;
    ConvertRunService& convertRun;
    SongLibraryModel& songLibrary;
};

/// The main converter window's content: header with the brand and the folder and list
/// commands, the control tracks, the song list (or its empty state) with the drop target and
/// scanning overlay, the status line and the output folder. It owns no song data: everything
/// is read from the services and every command is a call into them; `shell` opens the other
/// windows and checks for updates.
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(AppShell& shell, MainWindowServices services, QWidget* parent = nullptr);

    /// The cards shown, in order: the list's cards, then those of the "Already converted" group.
    std::vector<JobCard*> cards() const;
    /// The card of a job; null when none shows.
    JobCard* card(const selvy::Uuid& id) const;
    /// Runs the restore of the previous run's source folders (once per view).
    void restoreSession();
    /// The open unzip question or clear confirmation; null when none shows.
    QMessageBox* zipAlert() const { return m_zipAlert; }
    QMessageBox* clearConfirmation() const { return m_clearConfirmation; }
    /// Opens the clear confirmation (the Clear button's action).
    void confirmClear();
    /// Adds dropped folders in the order given; answers whether any URL was delivered.
    bool dropURLs(const QList<QUrl>& urls);
    void setShowConverted(bool shown);
    void setShowLibrary(bool shown);
    /// The Song Library screen.
    SongLibraryView* libraryView() const { return m_libraryView; }
    /// With reduce-motion on the cards change state without moving.
    void setReduceMotion(bool still);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeSongArea();
    QWidget* makeBottom();
    void rebuildCards();
    void refreshHeader();
    void refreshBottom();
    void refreshOverlay();
    void presentZipPrompt();
    void openEditorWindow();
    QWidget* makeLibrary();

    AppShell& m_shell;
    MainWindowServices m_services;
    bool m_showLibrary = false;
    bool m_showConverted = false;
    bool m_didRestoreSession = false;
    bool m_reduceMotion = false;
    std::vector<selvy::Uuid> m_cardOrder;

    selvy::ui::UpdatePill* m_pill;
    QPushButton* m_librarySwitch;
    QPushButton* m_createSong;
    QPushButton* m_chooseFolder;
    QToolButton* m_rescan;
    QPushButton* m_undoClear;
    QPushButton* m_clear;
    QToolButton* m_settings;
    QStackedWidget* m_areas;
    ControlTracksSection* m_controlTracks;
    QStackedWidget* m_songStack;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_convertedGroup;
    QToolButton* m_convertedToggle;
    QWidget* m_convertedCards;
    QVBoxLayout* m_convertedLayout;
    std::vector<JobCard*> m_cards;
    QWidget* m_overlay;
    QLabel* m_overlayText;
    QLabel* m_status;
    QLabel* m_destination;
    QPointer<QMessageBox> m_zipAlert;
    QPointer<QMessageBox> m_clearConfirmation;
    SongLibraryView* m_libraryView = nullptr;
};

/// The window "Kestrova 12": the content view, the app menu (About, Check for Updates…).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppShell& shell, MainWindowServices services, QWidget* parent = nullptr);
    ContentView* content() const { return m_content; }

protected:
    /// Keeps the window at least 620 × 460 and never shorter than what it shows needs at its
    /// width (the control tracks open, the header's buttons wrapped, take room the song list
    /// cannot give back).
    bool event(QEvent* event) override;

private:
    ContentView* m_content;
};

}  // namespace kestrova
