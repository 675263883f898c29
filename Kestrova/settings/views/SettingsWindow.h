#pragma once

#include "SelvyUI/CueFamilyControls.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThreadPool;
class QToolButton;
class QVBoxLayout;

namespace selvy {
class UserDefaults;
}
namespace selvy::ui {
class AbleSetTransferSection;
class ClickPadControls;
class CueLibraryPlayer;
class CuesVoicePicker;
class ToggleSwitch;
}

namespace kestrova {

class ArtistInitialsCard;
class ClickSoundsService;
class GuideASRStatus;
class GuideTestSetService;
class OscService;
class PadMapSheet;
class PreviewCacheCard;
class PreviewCacheSection;
class SettingsService;
class SongChoicesService;
class SourcesService;

/// What the Settings window reads and changes. Every pointer must outlive the window.
struct SettingsWindowServices {
    SettingsService* settings = nullptr;
    SoundLibraryService* sounds = nullptr;
    ClickSoundsService* clicks = nullptr;
    TemplatePads* pads = nullptr;
    SongChoicesService* songChoices = nullptr;
    OscService* osc = nullptr;
    GuideTestSetService* guideTest = nullptr;
    /// The folder choosers the main window shares (the AbleSet folder is chosen there).
    SourcesService* sources = nullptr;
    selvy::UserDefaults* defaults = nullptr;
    /// The serial queue the window's file work runs on, in order with the model's.
    QThreadPool* fileWork = nullptr;
    /// The app's background pool the Cue Library's listen buttons decode on.
    QThreadPool* background = nullptr;
    /// The speech model's state and its preload (none: "+ Whisper" loads nothing).
    GuideASRStatus* asrStatus = nullptr;
    std::function<void()> preloadSpeechModel;
    /// The preview cache card's model; made by the host, owned by the window.
    std::function<PreviewCacheSection*(QObject* owner)> makePreviewCache;
    /// The Cue Library's listen buttons.
    selvy::ui::CueLibraryPlayer* player = nullptr;

    /// The desktop: a folder chosen in an open panel (parent, message, prompt, start folder),
    /// none when cancelled; a file or folder shown in the file manager; the family controls'
    /// sheets and panels (absent: the app's).
    std::function<std::optional<std::filesystem::path>(QWidget*, const QString& message, const QString& prompt,
                                                       const std::optional<std::filesystem::path>& startIn)>
        chooseFolder;
    std::function<void(const std::filesystem::path&)> reveal;
    /// Opens another of the app's windows ("oscLibrary").
    std::function<void(const std::string&)> openWindow;
    std::function<selvy::ui::CueFamilyControls::Hooks(const SoundLibraryService::UserLibraryPlace&)> familyHooks;
    /// Asks before a drum-rack order is applied; true to apply (absent: a dialog).
    std::function<bool(QWidget*)> confirmRackReorder;
};

/// The window "Settings": one column of cards, each bound to the model's services or a stored
/// setting, every change stored at once (no Save, no Cancel): Cues, Click, Ableton User Library,
/// AbleSet, Song titles, OSC Commands, Artist initials, Add-ons, Previews and Preview Cache. The
/// guide pad map opens over it from the Cues card. Whatever reads or writes files runs on the
/// file queue or a worker, never on the window's thread.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(SettingsWindowServices services, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    selvy::ui::AbleSetTransferSection* ableSetSection() const { return m_ableSet; }
    /// The family controls, once the User Library's place is known (null before).
    selvy::ui::CueFamilyControls* familyControls() const { return m_familyControls; }
    /// The pad map sheet while it shows.
    PadMapSheet* padMap() const;
    /// The User Library's place as last read; none until the first read lands.
    const std::optional<SoundLibraryService::UserLibraryPlace>& userLibraryPlace() const { return m_place; }
    /// The click pad rows as laid out.
    std::vector<selvy::ui::ClickPadControls*> clickPadRows() const;
    ArtistInitialsCard* artistInitials() const { return m_initials; }
    PreviewCacheCard* previewCache() const { return m_cache; }

    /// Opens the pad map sheet over the window.
    void openPadMap();
    /// "Choose…" of the User Library card.
    void chooseUserLibrary();
    /// "Use Auto-Detected".
    void useAutoDetectedUserLibrary();
    /// The click card's re-scan.
    void rescanClickLibrary();
    /// Reads the User Library's place again and shows it.
    void reloadUserLibraryPlace();

private:
    QWidget* cuesCard();
    QWidget* clickCard();
    QWidget* userLibraryCard();
    QWidget* ableSetCard();
    QWidget* oscCard();
    void refreshCues();
    void refreshWhisperStatus();
    void placeFamilyControls();
    void rebuildClickRows();
    void refreshUserLibrary();
    void refreshAbleSetFolder();
    void rebuildOscRows();
    void refreshOscStatus();

    SettingsWindowServices m_services;
    std::optional<SoundLibraryService::UserLibraryPlace> m_place;
    std::map<std::string, std::string> m_clickFamilies;
    std::map<std::string, int64_t> m_clickPitches;

    // Cues.
    selvy::ui::ToggleSwitch* m_ableSetCues = nullptr;
    selvy::ui::CuesVoicePicker* m_voicePicker = nullptr;
    QVBoxLayout* m_familyHolder = nullptr;
    selvy::ui::CueFamilyControls* m_familyControls = nullptr;
    /// The User Library, its Guide Samples and the guide pack the controls were made over.
    std::tuple<std::filesystem::path, std::filesystem::path, std::optional<std::filesystem::path>> m_familyControlsPlace;
    QLabel* m_pluginCaption = nullptr;
    QWidget* m_performanceRow = nullptr;
    QComboBox* m_engine = nullptr;
    QWidget* m_whisperStatus = nullptr;
    QProgressBar* m_whisperSpinner = nullptr;
    QLabel* m_whisperLabel = nullptr;
    QLabel* m_performanceCaption = nullptr;
    QComboBox* m_guideOutput = nullptr;
    QPointer<PadMapSheet> m_padMap;
    // Click.
    QWidget* m_clickHeader = nullptr;
    QVBoxLayout* m_clickRows = nullptr;
    QLabel* m_clickInstalling = nullptr;
    QComboBox* m_clickOutput = nullptr;
    // User Library.
    QLabel* m_libraryPath = nullptr;
    QLabel* m_customTag = nullptr;
    QPushButton* m_autoDetected = nullptr;
    // AbleSet.
    QLabel* m_ableSetFolder = nullptr;
    QToolButton* m_clearAbleSet = nullptr;
    selvy::ui::AbleSetTransferSection* m_ableSet = nullptr;
    // OSC.
    QLabel* m_oscCount = nullptr;
    QPushButton* m_oscRefresh = nullptr;
    QProgressBar* m_oscSpinner = nullptr;
    QLabel* m_oscStatus = nullptr;
    QVBoxLayout* m_oscRows = nullptr;
    QPushButton* m_clearScraped = nullptr;

    std::unique_ptr<selvy::ui::CueLibraryPlayer> m_ownPlayer;
    ArtistInitialsCard* m_initials = nullptr;
    PreviewCacheCard* m_cache = nullptr;
};

}  // namespace kestrova
