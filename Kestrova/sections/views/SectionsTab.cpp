/*
 * Builds and runs the tab where a song's stems play while its sections, cues, lanes and count-in
 * are laid out on a timeline. Widgets change the job through the controller's edit; the binding's
 * signals then hand the job with its changed fields to the write callback and run refresh, which
 * copies the job back into the widgets. The player's signal runs tick, which moves the clock and
 * playhead and calls refresh once the audio length differs from the one last laid out. On teardown
 * the tools go before the controller, and the controller before the player.
 */
#include "sections/views/SectionsTab.h"

#include "SelvyUI/QtText.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "sections/views/SectionsOscSheet.h"
#include "sections/views/SectionsClipMenus.h"
#include "sections/views/SectionsCropSheet.h"
#include "sections/views/SectionsLaneRows.h"
#include "sections/views/SectionsTabTools.h"

#include "sections/views/SectionsMeterRow.h"
#include "sections/views/SectionsWarpRow.h"
#include "common/views/ViewParts.h"
#include "osc/OscService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "sections/SectionListEdits.h"
#include "sections/lanes/SectionsClips.h"
#include "sections/lanes/SectionsCueMenu.h"
#include "sections/lanes/SectionsGuideLanes.h"
#include "sections/lanes/SectionsPlacement.h"
#include "sections/SectionsScores.h"
#include "sections/SectionsStemPlayer.h"
#include "sections/SectionsWaveform.h"
#include "preview/AudioPreviewer.h"
#include "preview/StemMixPlayer.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "foundation/Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QResizeEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

using selvy::ui::qs;

/// Follow: a press turns it on and leaves it on, so pressing it while on changes nothing; only
/// the user's own scrolling turns it off.
class FollowButton : public QToolButton {
public:
    FollowButton()
    {
        setCheckable(true);
        // A screen reader's toggle sets the state without a press: it is held on all the same,
        // quietly, so the view does not move.
        connect(this, &QToolButton::toggled, this, [this](bool on) {
            // Any switch to off that does not come from letOff is turned back on here. Without the
            // blocker the inner setChecked would send a second toggled with true, and the tab
            // answers that by scrolling to the playhead. The tab's own slot is connected later, so
            // it runs after this one and already finds the button checked when it picks the icon's
            // color.
            if (on || m_letOff) return;
            const QSignalBlocker hold(this);
            setChecked(true);
        });
    }
    /// Turns it off (the user scrolled away).
    void letOff()
    {
        // setChecked sends toggled before it returns, so the flag has to be up around the call;
        // otherwise the slot above would switch the button straight back on. A button that is
        // already off sends nothing.
        m_letOff = true;
        setChecked(false);
        m_letOff = false;
    }

protected:
    // Qt calls this for a click on a checkable button, and its own version would flip the state.
    // Setting true instead means that a click while on changes nothing and sends no toggled.
    void nextCheckState() override { setChecked(true); }

private:
    bool m_letOff = false;
};

/// Words that take their whole width when the row has it and end in "…" when it does not,
/// so a busy row shortens them instead of pushing the row past its window.
class ShorteningText : public QLabel {
public:
    using QLabel::QLabel;
    // The layout may shrink the label to the width of one "…" plus 2 pixels. The preferred width
    // is still QLabel's own, so the full words show whenever the row has room for them.
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QString(QChar(0x2026))) + 2, QLabel::minimumSizeHint().height()};
    }

protected:
    // Draws the words itself in place of QLabel. The cut is worked out at each paint from the
    // current width, so widening the row brings the words back, and text() keeps the full string
    // throughout.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect room = contentsRect();
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

QWidget* busyNote(const char* name, const QString& text)
{
    return sectionsBusyNote(name, text, "sectionsSpinner");
}

}  // namespace

// Makes a small row of a spinner and its words. It comes back hidden and without a parent, so the
// caller has to put it in a layout and show it when there is something to wait for.
QWidget* sectionsBusyNote(const char* name, const QString& text, const char* spinnerName)
{
    auto* note = new QWidget;
    note->setObjectName(name);
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QProgressBar* spinner = ViewParts::busyBar(spinnerName);
    // A screen reader gets the words without the "…": "Loading…" is announced as "Loading".
    spinner->setAccessibleName(QString(text).remove(QChar(0x2026)));
    row->addWidget(spinner);
    auto* words = new ShorteningText(text);
    words->setFont(selvy::ui::Theme::font(TextStyle::caption2));
    words->setTextFormat(Qt::PlainText);
    ViewParts::setTone(words, Tone::secondary);
    row->addWidget(words);
    // A widget hidden by an explicit call stays hidden when its parent is shown, so the note does
    // not flash up with the tab. Afterwards tick and refresh decide when the tab's two notes are
    // visible.
    note->hide();
    return note;
}

// ---- Timeline -------------------------------------------------------------------------------

std::optional<std::string> SectionColorSource::colorHex(std::string_view name) const
{
    // With defaults set, the preset's own lookup gets both the template's colors and the defaults.
    // Without them the template alone answers, and no template lookup means no color at all, which
    // the caller has to handle.
    if (defaults) return SectionPreset::colorHex(name, templateColor, *defaults);
    return templateColor ? templateColor(name) : std::nullopt;
}

std::vector<SectionPreset> SectionColorSource::standardSections() const
{
    // Follows the same choice as colorHex, but each preset must end up with a color: in the loop
    // below, a name the template does not know takes the neutral one instead of staying empty.
    if (defaults) return SectionPreset::standardSections(templateColor, *defaults);
    std::vector<SectionPreset> standard;
    for (const std::string& name : SectionPreset::standardNames())
        standard.push_back({name, (templateColor ? templateColor(name) : std::nullopt).value_or(SectionPreset::neutralHex())});
    return standard;
}

// Takes ownership of the player, the stem port and the controller. Widgets made here without a
// parent get one when they are added to a layout or a scroll area. The order matters in places: a
// start value set before its signal is connected does not reach the job or move the view.
SectionsTab::SectionsTab(std::unique_ptr<preview::StemMixPlayer> player, std::unique_ptr<SectionsController> controller,
                         std::unique_ptr<SectionsStemPlayer> port, JobWrite write,
                         std::function<std::vector<std::string>()> oscSuggestions, SectionsTabServices services, QWidget* parent)
    : QWidget(parent), m_player(std::move(player)), m_port(std::move(port)), m_controller(std::move(controller)), m_write(std::move(write)),
      m_oscSuggestions(std::move(oscSuggestions)), m_services(std::move(services))
{
    setObjectName("sectionsTab");
    // One column that scrolls as a whole: the help, the rows over the timeline, the timeline,
    // its lanes and, under a divider, the section list.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new QScrollArea;
    m_page->setObjectName("sectionsPageScroll");
    m_page->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the scroll area and has no sideways bar, so sideways scrolling
    // is left to the timeline's own scroll area further down.
    m_page->setWidgetResizable(true);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName("sectionsPage");
    m_page->setWidget(page);
    outer->addWidget(m_page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_help = ViewParts::label(helpText(), TextStyle::caption, Tone::secondary);
    m_help->setObjectName("sectionsHelp");
    m_help->setWordWrap(true);
    column->addWidget(m_help);

    // The transport: playing and the clock on the left, what to add at the playhead on the right.
    auto* transport = new QHBoxLayout;
    transport->setSpacing(6);
    m_play = ViewParts::symbolButton("play.circle.fill", "Play or pause the song (Space)", Tone::primary, 22);
    m_play->setObjectName("sectionsPlay");
    m_play->setAccessibleName("Play");
    m_play->setShortcut(Qt::Key_Space);
    transport->addWidget(m_play);
    // The clock: where the song is and how long it lasts, then its bar (digits of one width).
    const auto fixedDigits = [](QLabel* label, TextStyle style) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(selvy::ui::Theme::font(style).pointSizeF());
        label->setFont(font);
    };
    auto* clock = new QVBoxLayout;
    clock->setSpacing(2);
    m_clock = ViewParts::label("0:00 / 0:00", TextStyle::callout, Tone::primary);
    m_clock->setObjectName("sectionsClock");
    fixedDigits(m_clock, TextStyle::callout);
    m_clock->setMinimumWidth(110);
    clock->addWidget(m_clock);
    m_clockBar = ViewParts::label("bar 1.1", TextStyle::caption, Tone::secondary);
    m_clockBar->setObjectName("sectionsClockBar");
    fixedDigits(m_clockBar, TextStyle::caption);
    clock->addWidget(m_clockBar);
    transport->addLayout(clock);
    transport->addStretch(1);
    // A push button with its menu, so it matches "Add section" beside it.
    auto* addCue = ViewParts::button("Add cue at playhead", "sectionsAddCue");
    addCue->setIcon(selvy::ui::Symbols::icon("megaphone", palette().color(QPalette::ButtonText)));
    addCue->setAccessibleName("Add cue at the playhead");
    auto* cueMenu = new QMenu(addCue);
    cueMenu->setObjectName("sectionsAddCueMenu");
    // Filled as it opens: what the family can speak changes with the family and its samples.
    connect(cueMenu, &QMenu::aboutToShow, this, [this, cueMenu] { fillAddCueMenu(*cueMenu); });
    addCue->setMenu(cueMenu);
    transport->addWidget(addCue);
    m_preparing = busyNote("sectionsPreparing", "Preparing preview…");
    transport->addWidget(m_preparing);
    auto* addSection = m_addSection = ViewParts::button("Add section here", "sectionsAddSection");
    addSection->setIcon(selvy::ui::Symbols::icon("plus.circle", palette().color(QPalette::ButtonText)));
    addSection->setAccessibleName("Add a section at the playhead");
    transport->addWidget(addSection);
    // The toolbar over the timeline: how to see it on the left, what to hear on the right.
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(6);
    m_click = new QCheckBox("Click");
    m_click->setObjectName("sectionsClick");
    m_click->setAccessibleName("Play the click");
    m_click->setToolTip("Play the click with the mix, using your Settings click sounds");
    m_guide = new QCheckBox("Guide");
    m_guide->setObjectName("sectionsGuide");
    m_guide->setAccessibleName("Play the guide");
    m_guide->setToolTip("Play the guide callouts with the mix, using your selected guide voice");
    m_transportRow = transport;
    m_rendering = busyNote("sectionsRendering", "Loading…");
    m_follow = new FollowButton;
    m_follow->setAutoRaise(true);
    m_follow->setIconSize(QSize(16, 16));
    m_follow->setCursor(Qt::PointingHandCursor);
    m_follow->setToolTip("Keep the playhead centered during playback. Turns off when you scroll away: press to snap back.");
    m_follow->setObjectName("sectionsFollow");
    m_follow->setAccessibleName("Follow the playhead");
    m_follow->setText("Follow");
    m_follow->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_follow->setChecked(true);
    // Called by hand because the toggled signal from setChecked above came before the tab was
    // connected to it; without this the button would start with no icon.
    tintFollow();
    toolbar->addWidget(ViewParts::label("Zoom", TextStyle::caption, Tone::secondary));
    auto* zoomOut = ViewParts::symbolButton("minus.magnifyingglass", "Zoom out", Tone::primary);
    zoomOut->setObjectName("sectionsZoomOut");
    toolbar->addWidget(zoomOut);
    m_zoom = new QSlider(Qt::Horizontal);
    m_zoom->setObjectName("sectionsZoom");
    m_zoom->setAccessibleName("Zoom");
    // Raising the minimum to 1 also moves the slider from its initial 0 to 1. The valueChanged
    // slot is connected later, so this does not lay anything out.
    m_zoom->setRange(1, 80);
    m_zoom->setFixedWidth(150);
    toolbar->addWidget(m_zoom);
    auto* zoomIn = ViewParts::symbolButton("plus.magnifyingglass", "Zoom in", Tone::primary);
    zoomIn->setObjectName("sectionsZoomIn");
    toolbar->addWidget(zoomIn);
    toolbar->addSpacing(6);
    toolbar->addWidget(m_follow);
    toolbar->addStretch(1);
    toolbar->addWidget(m_click);
    toolbar->addWidget(m_guide);
    toolbar->addWidget(m_rendering);
    // Two steps a press: the slider's own ends hold the zoom between 1 and 80.
    connect(zoomOut, &QToolButton::clicked, this, [this] { m_zoom->setValue(m_zoom->value() - 2); });
    // The slider cuts off what goes past its ends: from 79 a press ends at 80, and from 2 the
    // other button ends at 1. At an end the value stays the same, so no valueChanged follows and
    // the timeline is left alone.
    connect(zoomIn, &QToolButton::clicked, this, [this] { m_zoom->setValue(m_zoom->value() + 2); });
    column->addLayout(transport);
    // Why Play plays nothing (no sound device answered), until a playback starts.
    m_playbackProblem = ViewParts::label("", TextStyle::caption, Tone::red);
    m_playbackProblem->setObjectName("sectionsPlaybackProblem");
    m_playbackProblem->setWordWrap(true);
    m_playbackProblem->hide();
    column->addWidget(m_playbackProblem);

    // The song's count-in and its own lanes, then where the song keeps its meter and tempo.
    auto* options = new QHBoxLayout;
    options->setSpacing(6);
    m_countIn = new QCheckBox("Count-in");
    m_countIn->setObjectName("sectionsCountIn");
    m_countIn->setAccessibleName("Count-in");
    m_countIn->setToolTip("Add a count-in: 1 bar counts the last bar in, 2 bars adds ONE, TWO before it, 4 bars adds two bars of click before that");
    m_countInBars = new QComboBox;
    m_countInBars->setObjectName("sectionsCountInBars");
    m_countInBars->setAccessibleName("Count-in bars");
    m_countInBars->setToolTip("How many bars the count-in lasts");
    // Each entry carries its number of bars as item data, and both the slot below and refresh go
    // by that number. The entries can be reordered or extended without changing what the job
    // stores.
    for (const int bars : {1, 2, 4}) m_countInBars->addItem(bars == 1 ? QString("1 bar") : QString("%1 bars").arg(bars), bars);
    m_beforeSong = new QCheckBox("Before the song");
    m_beforeSong->setObjectName("sectionsBeforeSong");
    m_beforeSong->setAccessibleName("Count-in before the song");
    m_beforeSong->setToolTip("Prepend the count-in bars before the song (off = count over the song's first bars)");
    options->addWidget(m_countIn);
    options->addWidget(m_countInBars);
    options->addWidget(m_beforeSong);
    m_countInDivider = ViewParts::verticalDivider(16);
    options->addWidget(m_countInDivider);
    options->addStretch(1);
    m_status = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_status->setObjectName("sectionsStatus");
    options->addWidget(m_status);
    m_problems = ViewParts::label("", TextStyle::caption, Tone::orange);
    m_problems->setObjectName("sectionsProblems");
    m_problems->hide();
    options->addWidget(m_problems);
    column->addLayout(options);
    m_meterRow = new SectionsMeterRow(
        *m_controller, [this](int num, int den) { addMeterAtPlayhead(num, den); }, [this] { return m_controller->audioSeconds() > 0; });
    column->addWidget(m_meterRow);
    // Under the meter and tempo: the Warp row of a stem-folder song with warp markers.
    column->addWidget(new SectionsWarpRow(*m_controller));
    column->addLayout(toolbar);

    // The scrolled timeline, its lane list under it, then the section list the tools add.
    auto* body = new QVBoxLayout;
    body->setSpacing(8);
    m_timeline = new SectionsTimelineView(*m_controller);
    // The lookup holds its own copy of the color source, so it does not reach into the tab's
    // services when the waveform calls it.
    m_timeline->waveform().setColorLookup([source = m_services.colors](std::string_view name) { return source.colorHex(name); });
    m_scroll = new QScrollArea;
    m_scroll->setObjectName("sectionsScroll");
    m_scroll->setWidget(m_timeline);
    // The timeline keeps the size it gives itself for the zoom. If the scroll area were to resize
    // it, it would be squeezed to the viewport and there would be nothing to scroll sideways.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // As tall as the timeline: the page scrolls up and down, the timeline only sideways.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Watches the viewport itself, because its width can change without the tab being resized, for
    // instance when the page's vertical scroll bar appears and takes some of the room.
    m_scroll->viewport()->installEventFilter(this);
    // The lane list sits under the timeline, and under it the section list the tools put there.
    connect(m_timeline, &SectionsTimelineView::laidOut, this, &SectionsTab::fitTimelineHeight);
    SectionsLaneRows::Actions laneActions;
    // Read from the player at the moment a lane row asks, so a clip is placed where the playhead
    // is then and not where it was when the rows were built.
    laneActions.playhead = [this] { return m_player->position(); };
    laneActions.spotTaken = [this] { showSpotTaken(); };
    laneActions.openCCEditor = [this](const selvy::Uuid& lane, const selvy::Uuid& spot) { openCCSheet(lane, spot); };
    // The false says that the clip was there before the sheet: cancelling must leave it in its
    // lane.
    laneActions.openOscEditor = [this](const selvy::Uuid& lane, const selvy::Uuid& spot) { openOscSheet(lane, spot, false); };
    laneActions.fillGuideAddMenu = [this](QMenu& menu) { fillGuideLaneAddMenu(menu); };
    m_laneRows = new SectionsLaneRows(*m_controller, m_services.laneDefaults, std::move(laneActions));
    body->addWidget(m_scroll);
    body->addWidget(m_laneRows);
    m_bodyRow = body;
    column->addLayout(body);
    column->addStretch(1);

    // Asks the player for its state at the press instead of trusting the icon. The icon itself is
    // changed by tick when the player reports a change.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->isPlaying()) m_player->pause();
        else m_player->play();
    });
    connect(addSection, &QPushButton::clicked, this, &SectionsTab::addSectionAtPlayhead);
    connect(m_click, &QCheckBox::toggled, this, [this](bool on) { m_controller->previews().setClickOn(on); });
    connect(m_guide, &QCheckBox::toggled, this, [this](bool on) { m_controller->previews().setGuideOn(on); });
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) {
        // The new width has to be laid out before the scroll below, because the playhead's x is
        // computed from the timeline's content width.
        m_timeline->setZoom(value, m_scroll->viewport()->width());
        // Zooming keeps the playhead in the middle of the view, following or not.
        scrollToPlayhead();
    });
    // These count-in controls write straight to the job. The change comes back through the
    // binding's fieldChanged into refresh, which sets the same widgets with their signals blocked,
    // so one press does not go round in a loop.
    connect(m_countIn, &QCheckBox::toggled, this, [this](bool on) { m_controller->edit([on](ConvertJob& job) { job.countInOn = on; }); });
    // activated is sent for a choice the user makes and not when the code sets the index, so
    // showing a job's stored value does not write it back.
    connect(m_countInBars, &QComboBox::activated, this, [this](int index) {
        const int64_t bars = m_countInBars->itemData(index).toInt();
        m_controller->edit([bars](ConvertJob& job) { job.countInBars = bars; });
    });
    connect(m_beforeSong, &QCheckBox::toggled, this,
            [this](bool on) { m_controller->edit([on](ConvertJob& job) { job.countInBeforeSong = on; }); });
    // Pressing Follow only ever turns it on, and on from off brings the playhead back at once;
    // the user's own scrolling turns it off.
    connect(m_follow, &QToolButton::toggled, this, [this](bool on) {
        // Tinted first and for both states, since the icon's color is the sign of whether the view
        // follows; the jump to the playhead is for switching on.
        tintFollow();
        if (on) scrollToPlayhead();
    });
    // actionTriggered comes from scrolling by hand and not from setValue. That difference lets
    // scrollToPlayhead move the bar during playback without switching Follow off, which a
    // connection to valueChanged would do on the first move.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { setFollowing(false); });
    connect(m_timeline, &SectionsTimelineView::cueMenuRequested, this, [this](const std::string& key, const QPoint& at) {
        // A cue that has gone by the time of the click gives no menu. popup returns at once, so
        // the menu cannot be a local object: it deletes itself when it closes.
        if (QMenu* menu = makeCueMenu(key)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    connect(m_timeline, &SectionsTimelineView::laneMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeLaneMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(m_timeline, &SectionsTimelineView::clipMenuRequested, this, [this](const SpotRef& clip, const QPoint& at) {
        if (QMenu* menu = makeClipMenu(*this, clip)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    connect(m_timeline, &SectionsTimelineView::guideLaneCueMenuRequested, this, [this](LaneSel::Kind lane, const selvy::Uuid& cue, const QPoint& at) {
        if (QMenu* menu = makeGuideLaneCueMenu(*this, lane, cue)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    connect(m_timeline, &SectionsTimelineView::customLaneMenuRequested, this, [this](const selvy::Uuid& lane, const QPoint& at) {
        QMenu* menu = makeCustomLaneMenu(*this, lane);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    // The whole toolbar over the timeline waits for the song's audio, as the transport does.
    m_needSongAudio = {m_play, addCue, addSection, zoomOut, m_zoom, zoomIn, m_follow, m_click, m_guide};
    connect(m_timeline, &SectionsTimelineView::stripTapped, this, &SectionsTab::hearGuideAt);
    connect(m_timeline, &SectionsTimelineView::seekRequested, this, [this](double seconds) { m_player->seek(seconds); });
    connect(m_timeline, &SectionsTimelineView::ccClipTapped, this, [this](const SpotRef& clip) { openCCSheet(clip.laneID, clip.spotID); });
    connect(&m_timeline->strip(), &SectionsGuideStrip::learnPressed, this, [this] {
        // The cues are worked out afresh at the press, with the same inputs that refresh uses for
        // the count in the strip's caption. If the rule changes in one place it must change in the
        // other, or the caption would promise a different number from what is taught.
        const SectionsController& tabController = *m_controller;
        m_controller->recording().teachLaneCues(learnableGuideCues(tabController.laneCues(), tabController.recording().songPhrases(), tabController.recording().claimedPhrases(),
                                                       tabController.timeline(), tabController.job().loadedFromLibrary,
                                                       tabController.recording().stem().has_value(), !tabController.recording().libraryScores().empty()));
    });
    connect(m_timeline, &SectionsTimelineView::spotTaken, this, &SectionsTab::showSpotTaken);
    connect(m_timeline, &SectionsTimelineView::scrubbed, this, [this](double seconds, bool ended) { m_controller->scrub(seconds, ended); });
    // Gets the fields that changed along with the whole job, so the receiver can tell which parts
    // were touched. The write callback may be empty, and then edits stay in the controller's job.
    connect(&m_controller->binding(), &SectionsJobBinding::edited, this, [this](const std::vector<JobField>& fields) {
        if (m_write) m_write(m_controller->job(), fields);
    });
    connect(&m_controller->binding(), &SectionsJobBinding::fieldChanged, this, [this](JobField) { refresh(); });
    connect(m_controller.get(), &SectionsController::stateChanged, this, &SectionsTab::refresh);
    connect(&m_controller->previews(), &SectionsPreviews::renderingChanged, this, &SectionsTab::refresh);
    connect(m_player.get(), &preview::StemMixPlayer::changed, this, &SectionsTab::tick);
    // refresh comes first because it records the audio length it laid out for; tick compares
    // against that and lays out again if the length has moved on.
    refresh();
    tick();
}

SectionsTab::~SectionsTab()
{
    // Playback stops while the controller and the tools still exist, before anything that works
    // with the player is taken apart.
    m_player->pause();
    // The tools' runs play on the player and edit through the controller: they go first.
    m_tools.reset();
    if (m_services.guidePreviewer) m_services.guidePreviewer->stop();
    // The controller goes before the player it plays on.
    m_controller.reset();
}

// Rebuilds the menu each time it opens. Without the clear, a second opening would list every cue
// twice.
void SectionsTab::fillAddCueMenu(QMenu& menu)
{
    menu.clear();
    const SectionsController& controller = *m_controller;
    const std::string& laneLang = controller.laneContext().laneLang;
    const AddCueNames names = addCueNames(controller.guideSamples(), laneLang);
    // Titles in the lane's language; the cue stored is the English name.
    const auto add = [&](const std::string& name, const std::string& title) {
        // The name is captured by value because the action fires long after this function and its
        // lists are gone.
        menu.addAction(qs(title), this, [this, name] { addCueAtPlayhead(name); });
    };
    menu.addSection("Count-in");
    for (const char* countIn : {"COUNTIN 4/4", "COUNTIN 6/8"}) add(countIn, countIn);
    for (const std::string& word : names.countWords) add(word, spelledLabel(word, laneLang));
    menu.addSection("Performance");
    // A disabled line stands in for an empty group, so the heading does not hang over nothing and
    // the user learns why no cue is offered.
    if (names.performance.empty()) menu.addAction("No performance cues in this family")->setEnabled(false);
    for (const std::string& name : names.performance) add(name, spelledLabel(name, laneLang));
}

void SectionsTab::setZoom(int zoom)
{
    // Goes through the slider, which keeps the value between 1 and 80 (100 becomes 80) and whose
    // signal lays out the timeline. Setting the zoom it already has therefore does nothing.
    m_zoom->setValue(zoom);
}

void SectionsTab::scrollToBeat(double beat)
{
    // Puts the beat at the left edge of the view, as far as the scroll range allows. Follow is not
    // switched off by this, so while the song plays a followed playhead takes the view back at the
    // next tick.
    m_scroll->horizontalScrollBar()->setValue(static_cast<int>(m_timeline->xOfBeat(beat)));
}

void SectionsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timeline->waveform().forgetColors();
    m_controller->loadSong();
    // The slider has not moved, so its signal will not do this: the zoom is handed on again with
    // the width the viewport has now that the tab is shown.
    m_timeline->setZoom(m_zoom->value(), m_scroll->viewport()->width());
}

void SectionsTab::fitTimelineHeight()
{
    // The scroll bar's height is counted whether or not the bar is showing, so the rows below do
    // not jump when it comes and goes. A timeline of 300 with a bar of 15 gives 315. Any less
    // would cut off the lowest lane, as the vertical bar is switched off. An unchanged height is
    // not set again, which spares a needless layout pass.
    const int height = m_timeline->height() + m_scroll->horizontalScrollBar()->sizeHint().height();
    if (m_scroll->height() != height) m_scroll->setFixedHeight(height);
}

QString SectionsTab::helpText()
{
    return "Play the stems together and lay out the song. The playhead snaps to the Spacing grid (1/8 by default). Sections match your "
           "Ableton template's colors; cues become guide callouts.";
}

// Runs when another tab is chosen, and Qt also sends a hide event when the window is minimized, so
// the tab is left in that case too.
void SectionsTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_controller->leaveTab();
    // A phrase of the guide recording still decoding would otherwise sound over the next tab.
    if (m_services.guidePreviewer) m_services.guidePreviewer->stop();
}

void SectionsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_timeline->setZoom(m_zoom->value(), m_scroll->viewport()->width());
}

bool SectionsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const auto* resized = static_cast<QResizeEvent*>(event);
        // A change of height alone is passed over, because fitTimelineHeight causes such changes
        // itself and answering them would lay out the timeline for nothing. The width comes from
        // the event, and the event is passed on as usual.
        if (resized->size().width() != resized->oldSize().width()) m_timeline->setZoom(m_zoom->value(), resized->size().width());
    }
    return QWidget::eventFilter(watched, event);
}

// Brings every widget in line with the job and the controller and then lays out the timeline. It
// must stay free of edits: it runs on each changed field, so an edit in here would call it again.
void SectionsTab::refresh()
{
    m_laidOutSeconds = m_controller->audioSeconds();
    const ConvertJob& job = m_controller->job();
    {
        // Setting these boxes would otherwise send toggled, and their slots would write the value
        // just read back into the job as if the user had edited it.
        const QSignalBlocker a(m_countIn), b(m_countInBars), c(m_beforeSong);
        m_countIn->setChecked(job.countInOn);
        // findData gives the index for a number of bars: 4 is found at index 2. A number not on
        // the list, such as 3, gives -1, which is raised to 0; the box then shows "1 bar" while
        // the job keeps its 3.
        m_countInBars->setCurrentIndex(std::max(0, m_countInBars->findData(static_cast<int>(job.countInBars))));
        m_beforeSong->setChecked(job.countInBeforeSong);
    }
    // The count-in is offered for manual jobs. For others the whole group goes, divider included,
    // so no stray line is left in the row.
    m_countIn->setVisible(job.isManual);
    // The bars and the placement belong to a count-in that is on; off, they keep their values.
    m_countInBars->setVisible(job.isManual && job.countInOn);
    m_beforeSong->setVisible(job.isManual && job.countInOn);
    m_countInDivider->setVisible(job.isManual);
    m_meterRow->refresh();
    m_laneRows->refresh();
    // A file the load could not read is named here; the song itself is left as it was.
    QStringList problems;
    for (const std::string& problem : m_controller->problems()) problems << qs(problem);
    m_problems->setText(problems.join(" "));
    m_problems->setVisible(!problems.isEmpty());
    m_rendering->setVisible(m_controller->previews().rendering());
    const SectionsController& controller = *m_controller;
    QString status;
    bool counted = false;
    int learnable = 0;
    const bool scored = !controller.recording().libraryScores().empty();
    // One status at a time, in order of precedence: learning, then checking, then the match
    // counts. In the first two cases the learnable number stays 0 and counted stays false, so the
    // strip gets no count that is still being worked out.
    if (controller.recording().teaching()) {
        status = "· learning this voice…";
    } else if (controller.recording().libraryScoring()) {
        status = "· checking cues…";
    } else if (const std::optional<GuideMatchCounts> counts = guideMatchSummary(controller.laneCues(), job.loadedFromLibrary, scored)) {
        status = "· " + qs(guideMatchText(*counts));
        counted = true;
        // Works out the full set of cues just to take its size; the press on the strip builds the
        // set again for the teaching itself.
        learnable = static_cast<int>(learnableGuideCues(controller.laneCues(), controller.recording().songPhrases(), controller.recording().claimedPhrases(),
                                                        controller.timeline(), job.loadedFromLibrary, controller.recording().stem().has_value(), scored)
                                         .size());
    }
    m_timeline->strip().setCaption(status, counted, learnable);
    // Comes after the rows and the caption are up to date. The height is fitted afterwards since
    // it is read from the timeline that has just been laid out.
    m_timeline->relayout();
    fitTimelineHeight();
}

// Runs on each change the player reports, so it sets light things directly and leaves the costly
// ones, the icon and the full layout, for when their state really differs.
void SectionsTab::tick()
{
    const double position = m_player->position();
    const TransportClockText clock = transportClockText(m_controller->timeline(), position, m_controller->audioSeconds());
    m_clock->setText(qs(clock.time));
    m_clockBar->setText(qs(clock.bar));
    m_play->setAccessibleName(m_player->isPlaying() ? "Pause" : "Play");
    // m_playShowsPause remembers which icon is on the button, so the icon is drawn again when
    // playing starts or stops and not at every step of the playhead.
    if (m_player->isPlaying() != m_playShowsPause) {
        // The button shows what a press does now.
        m_playShowsPause = m_player->isPlaying();
        m_play->setIcon(selvy::ui::Symbols::icon(m_playShowsPause ? "pause.circle.fill" : "play.circle.fill", selvy::ui::Theme::primary(m_play->palette()), 22));
    }
    m_timeline->waveform().setMixPeaks(m_player->visiblePeaks());
    m_timeline->waveform().setMixPreparing(m_player->preparingPreview(), m_player->urls().size());
    m_preparing->setVisible(m_player->preparingPreview());
    const std::optional<std::string>& failed = m_player->playbackError();
    // An error text stays up for as long as the player holds one and goes away with it; the label
    // is emptied as well as hidden.
    m_playbackProblem->setText(failed ? qs(*failed) : QString());
    m_playbackProblem->setVisible(failed.has_value());
    m_timeline->setPlayhead(position);
    // While paused the view stays put even with Follow on, so the user can look around a stopped
    // song.
    if (m_follow->isChecked() && m_player->isPlaying()) scrollToPlayhead();
    // Everything that acts at the playhead waits for the song's audio: the meter row, the lane
    // rows' add menus and the transport's own controls.
    const bool songAudio = m_controller->audioSeconds() > 0;
    // Told before the lengths are compared below, so a length that changes during this call is
    // laid out in the same tick. refresh then stores the new length, which keeps the comparison
    // from firing again until it next changes.
    m_controller->playerChanged();
    // Every beat's place follows the song's length, which comes with its mix: the lanes, the
    // bars and the markers laid out before it are laid out again (a playhead move alone only
    // repaints the line).
    if (m_controller->audioSeconds() != m_laidOutSeconds) refresh();
    m_meterRow->setSongAudioKnown(songAudio);
    m_laneRows->setSongAudio(songAudio);
    // The list was filled in the constructor. A new control that needs the song's audio has to be
    // added there, or it will stay enabled while there is nothing to act on.
    for (QWidget* control : m_needSongAudio) control->setEnabled(songAudio);
}

void SectionsTab::scrollToPlayhead()
{
    // The playhead's x less half the viewport's width puts it in the middle: x 1000 in a view of
    // 600 scrolls to 700. Near the start x 100 gives -200, which the scroll bar holds at 0, so the
    // playhead then sits left of the middle.
    const double x = m_controller->timeline().xOfSeconds(music::Seconds(m_player->position()), m_timeline->contentWidth());
    m_scroll->horizontalScrollBar()->setValue(static_cast<int>(x - m_scroll->viewport()->width() / 2.0));
}

bool SectionsTab::following() const
{
    return m_follow->isChecked();
}

void SectionsTab::setFollowing(bool on)
{
    // Switching off has to go through letOff, since a plain setChecked(false) would be undone by
    // the button itself. The cast holds because the constructor makes m_follow a FollowButton and
    // nothing else is put there.
    if (on) m_follow->setChecked(true);
    else static_cast<FollowButton*>(m_follow)->letOff();
}

void SectionsTab::tintFollow()
{
    // The accent says the view follows; plain, it stays where the user scrolled it.
    const QColor ink = m_follow->isChecked() ? selvy::ui::Theme::accent() : palette().color(QPalette::ButtonText);
    m_follow->setIcon(selvy::ui::Symbols::icon("scope", ink));
}

void SectionsTab::showSpotTaken()
{
    // One alert at a time: further refusals while it is up are dropped. open does not block, so
    // the pointer is what tells that an alert exists, and it is cleared when the box is destroyed.
    // Without that, no later alert could appear, and the pointer would dangle.
    if (m_alert) return;
    m_alert = new QMessageBox(QMessageBox::Warning, qs(std::string(spotTakenTitle)), qs(std::string(spotTakenMessage)), QMessageBox::Ok, this);
    m_alert->setObjectName("overlapAlert");
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_alert, &QObject::destroyed, this, [this] { m_alert = nullptr; });
    m_alert->open();
}

// Builds the menu for one lane cue, or returns null if no cue has that key any more. The caller
// shows the menu and sees to its deletion; the tab as parent is the fallback.
QMenu* SectionsTab::makeCueMenu(const std::string& cueKey)
{
    const std::vector<LaneCue>& cues = m_controller->laneCues();
    const auto found = std::find_if(cues.begin(), cues.end(), [&](const LaneCue& cue) { return cue.id == cueKey; });
    if (found == cues.end()) return nullptr;
    // Copied because the actions run later, when the list may have been rebuilt; a reference or
    // iterator into it could then point at nothing.
    const LaneCue cue = *found;
    const SectionsController& controller = *m_controller;
    CueMenuContext context;
    // Taken once, as the menu is built: what it offers does not change while it is open, even if
    // teaching starts or ends meanwhile.
    context.guideStem = controller.recording().stem().has_value();
    context.library = controller.job().loadedFromLibrary;
    context.teaching = controller.recording().teaching();
    context.unclaimedPhraseNear =
        unclaimedPhraseNear(controller.recording().songPhrases(), controller.recording().claimedPhrases(), controller.timeline(), cue.beat).has_value();
    auto* menu = new QMenu(this);
    menu->setObjectName("sectionsCueMenu");
    menu->setAccessibleName("Cue " + qs(cue.label));
    for (const CueMenuItem& item : laneCueMenu(cue, context)) {
        const QIcon icon = item.symbol.empty() ? QIcon() : selvy::ui::Symbols::icon(item.symbol, selvy::ui::Theme::primary(palette()));
        switch (item.kind) {
        case CueMenuItem::Kind::hearGuide:
            menu->addAction(icon, qs(item.text), this, [this, cue] { hearOriginalGuide(cue); });
            break;
        case CueMenuItem::Kind::makeCue:
            // Cutting a cue needs the crop sheet; without one the item is left out.
            if (m_services.openCropSheet) menu->addAction(icon, qs(item.text), this, [this, cue] { makeCueFromGuideCue(cue); });
            break;
        case CueMenuItem::Kind::teach:
            // The same call as the strip's learn button, with a list of one cue. The item stays
            // visible when it cannot be used, and item.enabled greys it out.
            menu->addAction(icon, qs(item.text), this, [this, cue] { m_controller->recording().teachLaneCues({cue}); })->setEnabled(item.enabled);
            break;
        case CueMenuItem::Kind::divider:
            menu->addSeparator();
            break;
        case CueMenuItem::Kind::changeTo: {
            QMenu* names = menu->addMenu(qs(item.text));
            names->setObjectName("sectionsChangeTo");
            for (const std::string& name : changeToNames(controller.guideSamples(), controller.laneContext().laneLang))
                names->addAction(qs(name), this, [this, cue, name] { m_controller->edit([&](ConvertJob& job) { renameLaneCue(job, cue, name); }); });
            // With no name to change to, the submenu is greyed out instead of opening empty.
            names->setEnabled(!names->isEmpty());
            break;
        }
        case CueMenuItem::Kind::deleteCue:
            menu->addAction(icon, qs(item.text), this, [this, cue] { m_controller->edit([&](ConvertJob& job) { deleteLaneCue(job, cue); }); });
            break;
        case CueMenuItem::Kind::note:
            menu->addAction(qs(item.text))->setEnabled(false);
            break;
        }
    }
    return menu;
}

// Adds to the menu it is given without clearing it, so each caller must pass a fresh one. It
// offers more than the transport's menu: the number words are a fixed ONE to EIGHT instead of
// depending on the samples, and the section names are there as cues too.
void SectionsTab::fillGuideLaneAddMenu(QMenu& menu)
{
    // What the guide lane can hold, titled as the lane spells it; the cue stored is the English name.
    const SectionsController& controller = *m_controller;
    const std::string& laneLang = controller.laneContext().laneLang;
    const auto add = [&](const std::string& name, const std::string& title) {
        menu.addAction(qs(title), this, [this, name] { addCueAtPlayhead(name); });
    };
    menu.addSection("Count-in");
    for (const char* countIn : {"COUNTIN 4/4", "COUNTIN 6/8"}) add(countIn, countIn);
    for (const char* word : {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"}) add(word, spelledLabel(word, laneLang));
    menu.addSection("Performance");
    for (const std::string& name : addCueNames(controller.guideSamples(), laneLang).performance) add(name, spelledLabel(name, laneLang));
    menu.addSection("Sections");
    for (const std::string& section : SectionPreset::standardNames()) {
        // Section names are stored as cues in capitals, in line with the other cue names here, and
        // the title is spelled from that same form: a section written Abc is stored as ABC.
        const std::string name = selvy::Text::upper(section);
        add(name, spelledLabel(name, laneLang));
    }
}

QMenu* SectionsTab::makeLaneMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("sectionsLaneMenu");
    menu->setAccessibleName("Guide lane");
    fillGuideLaneAddMenu(*menu);
    // Cutting a new cue needs a guide recording to cut from and a sheet to do it in. Without
    // either, the menu ends with the section names and has no trailing separator.
    if (m_controller->recording().stem() && m_services.openCropSheet) {
        menu->addSeparator();
        menu->addAction(selvy::ui::Symbols::icon("plus.viewfinder", selvy::ui::Theme::primary(palette())), "Make New Cue…", this, &SectionsTab::makeNewCueAtPlayhead);
    }
    return menu;
}

// Plays the stretch of the guide recording that belongs to one cue. It does nothing when there is
// no recording, no previewer, or no snippet for the cue.
void SectionsTab::hearOriginalGuide(const LaneCue& cue)
{
    const std::optional<std::filesystem::path>& stem = m_controller->recording().stem();
    if (!stem || !m_services.guidePreviewer) return;
    if (const std::optional<GuideSnippet> snippet = guideSnippet(m_controller->job(), cue))
        m_services.guidePreviewer->play(*stem, snippet->start, snippet->seconds);
}

void SectionsTab::hearGuideAt(double beat)
{
    const SectionsTimeline& timeline = m_controller->timeline();
    // The song is paused first so that it does not sound over the recording. The playhead moves to
    // the tapped beat even when there is no recording to play.
    m_player->pause();
    m_player->seek(timeline.secondsAt(beat).value());
    const std::optional<std::filesystem::path>& stem = m_controller->recording().stem();
    // The tap plays the recording where the strip draws it (one rule for both).
    if (stem && m_services.guidePreviewer) m_services.guidePreviewer->play(*stem, guideRecordingSeconds(m_controller->job(), timeline, beat), 3.0);
}

void SectionsTab::makeCueFromGuideCue(const LaneCue& cue)
{
    if (!m_controller->recording().stem() || !m_services.openCropSheet || !m_services.askForCueName) return;
    // The cue's label, without blanks at its ends, is offered as the name to start from. No name
    // in return ends the whole thing before any sheet opens.
    const std::optional<std::string> name = m_services.askForCueName(this, std::string(selvy::Text::trimBlanks(cue.label)));
    if (!name) return;
    // Not every cue can be turned into a crop; when cueToCrop gives nothing, the sheet stays
    // closed although a name was given.
    if (const std::optional<GuideCue> crop = cueToCrop(m_controller->job(), cue, *name, m_controller->timeline()))
        m_services.openCropSheet(*this, *crop);
}

void SectionsTab::makeNewCueAtPlayhead()
{
    if (!m_controller->recording().stem() || !m_services.openCropSheet || !m_services.askForCueName) return;
    const std::optional<std::string> name = m_services.askForCueName(this, "");
    if (!name) return;
    // The playhead is read after the name has been given, so if the song plays on during the
    // question, the cue starts from where the song is by then.
    m_services.openCropSheet(*this, cueAtPlayhead(m_controller->timeline(), music::Seconds(m_player->position()), *name));
}

void SectionsTab::addCueAtPlayhead(const std::string& label)
{
    // The cues and the timeline are copied before the edit, so the placement works from one fixed
    // state while the job is being changed.
    const std::vector<LaneCue> cues = m_controller->laneCues();
    const SectionsTimeline timeline = m_controller->timeline();
    Placement result = Placement::gone;
    // The namespace is spelled out because the bare name would find this member function, which
    // hides the free one. The alert waits until the edit is finished, and it appears for a taken
    // spot alone; any other result passes silently.
    m_controller->edit([&](ConvertJob& job) { result = sections::addCueAtPlayhead(job, timeline, cues, music::Seconds(m_player->position()), label); });
    if (result == Placement::taken) showSpotTaken();
}

void SectionsTab::addSectionAtPlayhead()
{
    const SectionsTimeline timeline = m_controller->timeline();
    m_controller->edit([&](ConvertJob& job) {
        addSectionHere(job, timeline, music::Seconds(m_player->position()), newSectionPreset(m_services.colors.standardSections()));
    });
}

void SectionsTab::addSectionFromList()
{
    const SectionsTimeline timeline = m_controller->timeline();
    // Whether the song is playing is read before the edit and handed on with the playhead, so the
    // free function can place the section differently in the two cases. The button in the
    // transport uses addSectionHere, which is not told.
    const bool playing = m_player->isPlaying();
    m_controller->edit([&](ConvertJob& job) {
        sections::addSectionFromList(job, timeline, music::Seconds(m_player->position()), playing, newSectionPreset(m_services.colors.standardSections()));
    });
}

void SectionsTab::addMeterAtPlayhead(int num, int den)
{
    const SectionsTimeline timeline = m_controller->timeline();
    // num and den are the two parts of the meter, so 6 and 8 stand for 6/8. The timeline is again
    // a copy from before the edit.
    m_controller->edit([&](ConvertJob& job) { addMeterChangeAtPlayhead(job, timeline, music::Seconds(m_player->position()), num, den); });
}

void SectionsTab::openCCSheet(const selvy::Uuid& laneID, const selvy::Uuid& spotID)
{
    const ConvertJob& job = m_controller->job();
    // Both ids must match: the lane is found first, then the spot within it. The lane and the spot
    // are handed to m_ccEdit together with the song's base meter.
    for (const CustomLaneModel& lane : job.customLanes) {
        if (lane.id != laneID) continue;
        for (const CustomSpot& spot : lane.spots)
            if (spot.id == spotID) m_ccEdit.open(lane, spot, m_controller->timeline().baseMeter());
    }
    if (!m_ccEdit.editing()) return;
    // The editor works on m_ccEdit, which belongs to the tab because open returns while the sheet
    // is still up and a local object would be gone. Saving goes through the controller's edit, so
    // it reaches the write callback and refresh like any other change.
    auto* sheet = new CCEnvelopeEditor(m_ccEdit, [this] { m_controller->edit([this](ConvertJob& song) { m_ccEdit.save(song); }); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void SectionsTab::openOscSheet(const selvy::Uuid& laneID, const selvy::Uuid& spotID, bool removeOnCancel)
{
    // Stays empty if the clip is not found; the sheet still opens, and the search when it closes
    // decides whether there is anything to change.
    QString text;
    for (const CustomLaneModel& lane : m_controller->job().customLanes)
        for (const CustomSpot& spot : lane.spots)
            if (lane.id == laneID && spot.id == spotID) text = qs(spot.name);
    // The catalog as it is now: sources and presets added in Settings since the tab opened count.
    auto* sheet = new SectionsOscSheet(text, m_oscSuggestions ? m_oscSuggestions() : std::vector<std::string>{}, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The ids are captured, not pointers to the lane or the clip, because the job can change while
    // the sheet is open. They are looked up again inside the edit. The sheet still exists when
    // finished is sent, so its text can be read.
    connect(sheet, &QDialog::finished, this, [this, sheet, laneID, spotID, removeOnCancel](int result) {
        // Blanks around the command are cut off, so a command of blanks alone is stored as an
        // empty name.
        const std::string command(selvy::Text::trimBlanks(sheet->text().toStdString()));
        m_controller->edit([&](ConvertJob& job) {
            for (CustomLaneModel& lane : job.customLanes) {
                if (lane.id != laneID) continue;
                const auto spot = std::find_if(lane.spots.begin(), lane.spots.end(), [&](const CustomSpot& s) { return s.id == spotID; });
                if (spot == lane.spots.end()) return;  // deleted meanwhile: only close
                // Accepting stores the command as the clip's name and drops its midi. Cancelling
                // changes nothing unless removeOnCancel is set. Erasing inside the loop is
                // possible because the loop runs over the lanes, and the iterator into the clips
                // is not used afterwards.
                if (result == QDialog::Accepted) {
                    spot->name = command;
                    spot->midi.reset();
                } else if (removeOnCancel) {
                    // A clip made for this sheet and never given a command goes again.
                    lane.spots.erase(spot);
                }
            }
        });
    });
    sheet->open();
}

}  // namespace kestrova
