#pragma once
#include <QWidget>

#include "sections/views/SectionsTimelineView.h"
#include "editor/views/SongEditorTabs.h"
#include "defaults/SectionPreset.h"
#include "cliplibrary/SectionsCCEdit.h"
#include "sections/lanes/SectionsClipMenu.h"
#include "sections/SectionsController.h"
#include "sections/lanes/SectionsPlacement.h"
#include "sections/SectionsWaveform.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QFrame;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;

namespace kestrova {

namespace preview {
class AudioOutput;
class AudioPreviewer;
class StemMixPlayer;
struct PlayerServices;
}  // namespace preview
class LaneDefaultsService;
class SectionsLaneRows;
struct SectionsTabTools;
class SectionsMeterRow;

namespace sections {
class SectionsStemPlayer;
}

/// Where the tab's section colours come from: the template's colour of a name, then the user's
/// own section of that name. Without defaults only the template's colours count.
struct SectionColorSource {
    SectionPreset::TemplateColor templateColor{};
    const selvy::UserDefaults* defaults = nullptr;
    std::optional<std::string> colorHex(std::string_view name) const;
    /// The standard sections with their colours, as the add menus offer them.
    std::vector<SectionPreset> standardSections() const;
};

class SectionsTab;

/// A small spinner and its words, hidden at first, for work the tab waits on; the words end in
/// "…" when their row is short of room.
QWidget* sectionsBusyNote(const char* name, const QString& text, const char* spinnerName);

/// What the tab takes from the app besides the controller and the player.
struct SectionsTabServices {
    SectionColorSource colors{};
    /// Plays stretches of the song's own guide recording; null: nothing plays.
    std::unique_ptr<preview::AudioPreviewer> guidePreviewer{};
    /// Opens the crop sheet on a cue of the song's guide recording (a detected cue renamed, or a
    /// new cue at the playhead); the sheet files its crop and writes the cue through the
    /// controller's binding. Absent: "Make New Cue…" is not offered.
    std::function<void(SectionsTab& tab, const GuideCue& cue)> openCropSheet{};
    /// Asks for a cue name (the text to start with); none when cancelled or blank.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& initial)> askForCueName{};
    /// The saved clips and default lanes the lane rows and the clip menus offer; null: neither
    /// is offered and a clip's "Save to library" is greyed.
    LaneDefaultsService* laneDefaults = nullptr;
};

/// The Song Editor's "Sections" tab: plays the song's stems with the click and the guide on a
/// beat timeline and edits its sections, meters, count-in, guide cues and custom clips. Every
/// edit goes through the controller's job binding and lands in the model's job at once, with
/// the draft saved. Main thread.
class SectionsTab : public QWidget {
    Q_OBJECT
public:
    /// `write`: hands the fields each edit changed to the one job the editor edits;
    /// `oscSuggestions`: the OSC command catalog as it stands, read each time the OSC sheet opens.
    SectionsTab(std::unique_ptr<preview::StemMixPlayer> player, std::unique_ptr<sections::SectionsController> controller,
                std::unique_ptr<sections::SectionsStemPlayer> port, sections::JobWrite write,
                std::function<std::vector<std::string>()> oscSuggestions, SectionsTabServices services = {}, QWidget* parent = nullptr);
    ~SectionsTab() override;

    sections::SectionsController& controller() { return *m_controller; }
    SectionsTimelineView& timeline() { return *m_timeline; }
    preview::StemMixPlayer& player() { return *m_player; }
    /// Plays stretches of the song's own guide recording; null when the tab was given none.
    preview::AudioPreviewer* guidePreviewer() const { return m_services.guidePreviewer.get(); }
    /// The alert shown after a refused drop; null while none shows.
    QMessageBox* overlapAlert() const { return m_alert; }

    /// Sets the zoom slider (1 to 80).
    void setZoom(int zoom);
    /// Scrolls the timeline so that `beat` is at its left edge.
    void scrollToBeat(double beat);

    // The actions of the tab's buttons.
    void addCueAtPlayhead(const std::string& label);
    void addSectionAtPlayhead();
    /// The section list's "Add Section": at the playhead while the song plays, else after the
    /// last section.
    void addSectionFromList();
    void addMeterAtPlayhead(int num, int den);
    /// The lane list under the timeline: each custom lane's row with its "Add cue" menu.
    SectionsLaneRows& laneRows() { return *m_laneRows; }
    /// The context menu of a guide-lane cue (by the key the lane shows); null for an unknown key.
    /// The caller owns it.
    QMenu* makeCueMenu(const std::string& cueKey);
    /// The context menu of the waveform panel and the guide lane. The caller owns it.
    QMenu* makeLaneMenu();
    /// Fills the guide lane's add items: the count-ins and count words, the performance cues
    /// the song's family can speak, and the standard sections; each adds at the playhead.
    void fillGuideLaneAddMenu(QMenu& menu);
    /// Fills the "Add cue at playhead" menu: the count-ins and count words, then the
    /// performance cues, that the song's family can speak.
    void fillAddCueMenu(QMenu& menu);
    /// The family the song speaks in: its own, else the app's.
    std::string currentGuideFamily() const;
    /// Fills the family menu: "Default (…)" (the song follows Settings), then the families.
    void fillFamilyMenu(QMenu& menu);
    // The cue menu's actions.
    void hearOriginalGuide(const sections::LaneCue& cue);
    void makeCueFromGuideCue(const sections::LaneCue& cue);
    void makeNewCueAtPlayhead();
    /// A tap on the guide recording strip: the song moves there and the recording plays 3 s.
    void hearGuideAt(double beat);
    /// Follow keeps the playhead in view while playing; scrolling by hand turns it off.
    bool following() const;
    void setFollowing(bool on);

    /// Opens the sheets for an existing clip.
    void openCCSheet(const selvy::Uuid& lane, const selvy::Uuid& spot);
    void openOscSheet(const selvy::Uuid& lane, const selvy::Uuid& spot, bool removeOnCancel);

    /// The saved clips of the clip menus; null when the tab was given none.
    LaneDefaultsService* clipLibrary() const { return m_services.laneDefaults; }
    /// The transport's controls that act at the playhead (play, add a cue, add a section) and the
    /// whole toolbar over the timeline (zoom, Follow, Click, Guide): disabled while the song has
    /// no audio, as the lane rows' add menus are.
    const std::vector<QWidget*>& songAudioControls() const { return m_needSongAudio; }

    /// The tab as the editor lists it: "Sections", after the Song tab.
    static SongEditorTab entry();
    /// The one line of help at the top of the tab.
    static QString helpText();

    /// Takes the click import, cue detection and crop runs and adds their buttons and, under
    /// the timeline and its lanes, the section list; once.
    void setTools(std::unique_ptr<SectionsTabTools> tools);
    SectionsTabTools* tools() const { return m_tools.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSpotTaken();
    void refresh();
    void tick();
    void scrollToPlayhead();
    /// The timeline's scroll area as tall as the timeline and its scroll bar.
    void fitTimelineHeight();

    std::unique_ptr<preview::StemMixPlayer> m_player;
    std::unique_ptr<sections::SectionsStemPlayer> m_port;
    std::unique_ptr<sections::SectionsController> m_controller;
    sections::JobWrite m_write;
    std::function<std::vector<std::string>()> m_oscSuggestions;
    SectionsTabServices m_services;
    sections::SectionsCCEdit m_ccEdit;
    SectionsTimelineView* m_timeline = nullptr;
    QScrollArea* m_scroll = nullptr;
    /// The whole tab, scrolled up and down.
    QScrollArea* m_page = nullptr;
    QLabel* m_help = nullptr;
    QToolButton* m_play = nullptr;
    /// The play button shows the pause symbol (the song plays).
    bool m_playShowsPause = false;
    /// Follow's icon and title in the accent while it is on.
    void tintFollow();
    QHBoxLayout* m_transportRow = nullptr;
    /// The files the load could not read, named.
    QLabel* m_problems = nullptr;
    QPushButton* m_addSection = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_clockBar = nullptr;
    QLabel* m_playbackProblem = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_click = nullptr;
    QCheckBox* m_guide = nullptr;
    QToolButton* m_follow = nullptr;
    QSlider* m_zoom = nullptr;
    QCheckBox* m_countIn = nullptr;
    QComboBox* m_countInBars = nullptr;
    QCheckBox* m_beforeSong = nullptr;
    QFrame* m_countInDivider = nullptr;
    SectionsMeterRow* m_meterRow = nullptr;
    SectionsLaneRows* m_laneRows = nullptr;
    QMessageBox* m_alert = nullptr;
    // The tools' section list goes under the body row.
    QBoxLayout* m_bodyRow = nullptr;
    std::unique_ptr<SectionsTabTools> m_tools;
    std::vector<QWidget*> m_needSongAudio;
    /// The song's length in seconds the timeline was last laid out for.
    double m_laidOutSeconds = -1;
    /// The spinner and its words while cue detection runs.
    QWidget* m_detecting = nullptr;
    /// The spinner and its words while the stems are mixed for the first time.
    QWidget* m_preparing = nullptr;
    /// The spinner and its words while the click and guide previews render.
    QWidget* m_rendering = nullptr;
};

}  // namespace kestrova
