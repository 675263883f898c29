#pragma once
// Qt first: moc cannot read the standard library headers the model headers bring in before
// Qt's own have been read.
#include <QDialog>
#include <QStaticText>
#include <QWidget>

#include "sections/views/SectionsLayerTiles.h"
#include "sections/views/SectionsTimelinePanels.h"
#include "editor/views/SongEditorTabs.h"
#include "defaults/SectionPreset.h"
#include "sections/lanes/SectionsCCEdit.h"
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
class QFontMetricsF;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QToolButton;

namespace kestrova {

namespace preview {
class AudioOutput;
class AudioPreviewer;
class StemMixPlayer;
struct PlayerServices;
}  // namespace preview
class CCGraphEditor;
class LaneDefaultsService;
class SectionsLaneRows;
struct SectionsTabTools;
class SectionsMeterRow;

namespace sections {
class SectionsStemPlayer;
}

/// The beat timeline of the Sections tab: the waveform panel with its sections, grid and
/// markers, the guide recording strip, and one row per lane (guide, Loop Guide, Jump Guide,
/// custom lanes) with their cues and clips, and the playhead. Paints only the exposed part; a
/// playhead move repaints the old and new line only. Cues and clips are dragged along their
/// lane; a drop on a taken spot is refused and `spotTaken` is raised. Main thread.
class SectionsTimelineView : public QWidget {
    Q_OBJECT
public:
    static constexpr int waveHeight = 170;
    static constexpr int stripHeight = 54;
    static constexpr int laneHeight = 26;
    static constexpr int rowSpacing = 6;

    /// One lane row.
    struct Lane {
        enum class Kind { guide, loopGuide, jumpGuide, custom };
        Kind kind = Kind::guide;
        std::optional<selvy::Uuid> customID;
        QString name;
    };

    explicit SectionsTimelineView(sections::SectionsController& controller, QWidget* parent = nullptr);

    /// The waveform panel at the top, and the guide recording strip under it.
    SectionsWaveformPanel& waveform() { return m_waveform; }
    SectionsGuideStrip& strip() { return m_strip; }

    double zoom() const { return m_zoom; }
    /// Sets the zoom (1 to 80) for a viewport `visibleWidth` wide.
    void setZoom(double zoom, double visibleWidth);
    double contentWidth() const;
    const std::vector<Lane>& lanes() const { return m_lanes; }
    /// Rebuilds the rows after the job or the lanes changed.
    void relayout();
    /// Moves the playhead line: repaints the old and the new line only.
    void setPlayhead(double seconds);
    /// The y of a lane's row.
    int laneTop(std::size_t lane) const;
    /// x of a beat.
    double xOfBeat(double beat) const;
    /// Drops a guide, Loop or Jump cue (by the id the lane shows) at a beat, as a drag would.
    sections::Placement dropCue(std::size_t lane, const std::string& cueKey, double beat);

    /// The key of the cue or clip drawn nearest x on a lane (within a few points, under a clip,
    /// or under the label of the tick the pointer has opened); empty for none.
    std::string keyAt(std::size_t lane, int x) const;
    /// The cue or clip whose tick the pointer holds open (lane, key); none.
    std::optional<std::pair<std::size_t, std::string>> hoveredTick() const { return m_hoverTick; }
    /// Where a cue's or clip's marker is drawn now (its tick's capsule, or a CC clip's bar);
    /// empty for an unknown key.
    QRectF markerRect(std::size_t lane, const std::string& key);
    /// The part of a CC clip's bar its label is drawn in: the bar less 5 points each side.
    static QRectF barLabelRoom(const QRectF& bar) { return bar.adjusted(5, 0, -5, 0); }
    /// The text the guide lane shows while it holds no cue.
    static QString emptyGuideLaneHint();

signals:
    /// The rows were laid out again: the timeline's size may have changed.
    void laidOut();
    void spotTaken();
    void scrubbed(double seconds, bool ended);
    /// A secondary click on a cue of the guide lane.
    void cueMenuRequested(const std::string& cueKey, const QPoint& globalPos);
    /// A secondary click on the waveform panel or on the guide lane beside its cues.
    void laneMenuRequested(const QPoint& globalPos);
    /// A secondary click on a clip of a custom lane.
    void clipMenuRequested(const sections::SpotRef& clip, const QPoint& globalPos);
    /// A secondary click on a stored cue of the Loop Guide or Jump Guide lane.
    void guideLaneCueMenuRequested(sections::LaneSel::Kind lane, const selvy::Uuid& cue, const QPoint& globalPos);
    /// A secondary click on a custom lane's strip beside its clips.
    void customLaneMenuRequested(const selvy::Uuid& lane, const QPoint& globalPos);
    /// A tap on the guide recording strip, at a song beat.
    void stripTapped(double beat);
    /// A tap on a cue or clip that moves the playhead to it, at a song time.
    void seekRequested(double seconds);
    /// A tap on a clip that holds CC envelopes: its envelopes open.
    void ccClipTapped(const sections::SpotRef& clip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    /// A lane's name plate: inset around the name (at most `badgeMaxTextWidth` of it), 4 points
    /// in from the left edge of what is in view and 2 below the lane's top.
    static constexpr int badgeInsetX = 4;
    static constexpr int badgeInsetY = 1;
    static constexpr int badgeMaxTextWidth = 200;
    QRectF nameBadge(std::size_t lane, int visibleLeft);
    struct Tick {
        std::string key;  ///< the cue's id text, or the clip's
        double beat = 0;
        QString label;
        QColor color;
        double length = 0;  ///< beats a CC clip's bar lasts; 0 for a tick
        std::optional<QColor> ring{};
        QColor textColor = Qt::white;
        bool preview = false;  ///< a derived Loop Guide cue: faint, no label, no taps
    };
    std::vector<Tick> ticksOf(std::size_t lane) const;
    void paintLane(QPainter& painter, std::size_t lane, const QRect& exposed, int visibleLeft);
    std::optional<std::size_t> laneAt(int y) const;
    int lanesTop() const;
    /// A press and release on a cue or clip without a drag.
    void tapItem(std::size_t lane, const std::string& key);

    sections::SectionsController& m_controller;
    SectionsLabelCache m_labels;
    SectionsWaveformPanel m_waveform;
    SectionsGuideStrip m_strip;
    std::vector<Lane> m_lanes;
    double m_zoom = 1;
    double m_visibleWidth = 600;
    double m_playheadX = -1;
    /// One lane's cues or clips where they are drawn, by x, kept while the song, the width and
    /// a drag on it stay the same.
    struct LaneItem {
        std::string key;
        double x = 0;      ///< a tick's centre (kept 6 points inside the lane), a bar's start
        double x1 = 0;     ///< a bar's end (at least 12 points on)
        double right = 0;  ///< the end of what is drawn while nobody points at it
        ExpandingTick tick;
        bool bar = false;
        bool preview = false;
    };
    /// The centre line of a lane's ticks, from the lane's top.
    double tickCentreY(std::size_t lane) const;
    /// The item under the pointer on a lane, the open tick first; none.
    std::optional<std::string> tickAt(std::size_t lane, QPoint at);
    void setHoverTick(std::optional<std::pair<std::size_t, std::string>> hover);
    struct LaneLayout {
        uint64_t key = 0;
        bool built = false;
        std::vector<LaneItem> items;
        double reach = 0;  ///< the widest item, from its x
    };
    const LaneLayout& laneLayout(std::size_t lane);
    std::vector<LaneLayout> m_laneLayouts;
    std::optional<std::pair<std::size_t, std::string>> m_hoverTick;
    // A drag in progress.
    std::optional<std::size_t> m_dragLane;
    std::string m_dragKey;
    double m_dragFromBeat = 0;
    double m_dragBeat = 0;
    QPoint m_pressAt;
    bool m_dragging = false;
    bool m_scrubbing = false;
};

/// The sheet in which a custom clip's CC envelopes are drawn: one tab per controller, the
/// length and grid, and the graph of the selected controller. Save writes the clip.
class SectionsCCSheet : public QDialog {
    Q_OBJECT
public:
    SectionsCCSheet(sections::SectionsCCEdit& edit, std::function<void()> save, QWidget* parent = nullptr);

private:
    void refresh();
    sections::SectionsCCEdit& m_edit;
    QWidget* m_tabs = nullptr;
    QLabel* m_length = nullptr;
    QComboBox* m_grid = nullptr;
    CCGraphEditor* m_graph = nullptr;
    QToolButton* m_remove = nullptr;
    QSpinBox* m_controllerBox = nullptr;
};

/// The sheet in which an OSC clip's command text is typed, with suggestions from the catalog.
class SectionsOscSheet : public QDialog {
    Q_OBJECT
public:
    SectionsOscSheet(QString text, std::vector<std::string> suggestions, QWidget* parent = nullptr);
    QString text() const;

private:
    void refresh();
    std::vector<std::string> m_suggestions;
    QLineEdit* m_field = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_none = nullptr;
};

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
    /// `job`: the song as the tab starts; `write`: hands each edited job back to the model.
    SectionsTab(std::unique_ptr<preview::StemMixPlayer> player, std::unique_ptr<sections::SectionsController> controller,
                std::unique_ptr<sections::SectionsStemPlayer> port, std::function<void(const ConvertJob&)> write,
                std::vector<std::string> oscSuggestions, SectionsTabServices services = {}, QWidget* parent = nullptr);
    ~SectionsTab() override;

    sections::SectionsController& controller() { return *m_controller; }
    SectionsTimelineView& timeline() { return *m_timeline; }
    preview::StemMixPlayer& player() { return *m_player; }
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
    /// The transport's controls that act at the playhead (play, add a cue, add a section):
    /// disabled while the song has no audio, as the lane rows' add menus are.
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
    std::function<void(const ConvertJob&)> m_write;
    std::vector<std::string> m_oscSuggestions;
    SectionsTabServices m_services;
    sections::SectionsCCEdit m_ccEdit;
    SectionsTimelineView* m_timeline = nullptr;
    QScrollArea* m_scroll = nullptr;
    /// The whole tab, scrolled up and down.
    QScrollArea* m_page = nullptr;
    QLabel* m_help = nullptr;
    QToolButton* m_play = nullptr;
    /// Follow's icon and title in the accent while it is on.
    void tintFollow();
    QHBoxLayout* m_transportRow = nullptr;
    /// The files the load could not read, named.
    QLabel* m_problems = nullptr;
    QPushButton* m_addSection = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_clockBar = nullptr;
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
    // The tools' buttons go into these rows; the section list under the body row.
    QHBoxLayout* m_optionsRow = nullptr;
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
