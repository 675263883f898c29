/*
 * Builds the settings window as a scrolling column of cards and ties each control to the service
 * that holds its value. A user's change goes to a service's setter; the service's change signal
 * then leads to a refresh function that redraws from the service, so a change made elsewhere shows
 * up the same way. The constructor makes all cards first and then asks for the User Library place,
 * which arrives through a callback. Until `m_place` is set, the path and the guide family controls
 * show placeholders. Folder work runs on `fileWork`, and callbacks that may come late hold a
 * `QPointer` to the window.
 */
#include "settings/views/SettingsWindow.h"

#include "converter/SourcesService.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/AbleSetTransferSection.h"
#include "SelvyUI/AddOnsSettings.h"
#include "SelvyUI/ClickPadControls.h"
#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/SettingsSections.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/ToggleSwitch.h"
#include "settings/views/ArtistInitialsCard.h"
#include "cuelibrary/views/GuideLibraryViews.h"
#include "tracks/views/OutputChoices.h"
#include "settings/views/PadMapSheet.h"
#include "settings/views/PreviewCacheCard.h"
#include "common/views/FolderPanel.h"
#include "common/views/ViewParts.h"
#include "foundation/UserDefaults.h"
#include "cuelibrary/ClickSoundsService.h"
#include "cuelibrary/GuideTestSetService.h"
#include "osc/OscService.h"
#include "settings/SettingsRules.h"
#include "defaults/SettingsService.h"
#include "cuelibrary/SpeechModel.h"
#include "common/OffMainThread.h"
#include "preview/output/SinkOutput.h"
#include "foundation/Counted.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace fs = std::filesystem;
using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

namespace {

/// A titled card of the settings column.
QGroupBox* card(const QString& title, QWidget* content, const char* name)
{
    // The box has no parent yet; adding it to the column of cards gives it one.
    auto* box = new QGroupBox;
    ViewParts::dressCard(*box, title, name, content);
    return box;
}

// Returns the widget and hands its layout back through `layout`, because the caller needs both:
// the layout to fill and the widget to put in a card. The margins are zero since the card around
// it brings its own spacing.
QWidget* column(int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget;
    auto* rows = new QVBoxLayout(widget);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    *layout = rows;
    return widget;
}

QPushButton* smallButton(const QString& title, const char* symbol = nullptr)
{
    auto* button = new QPushButton(title);
    // The icon is drawn once in the button text colour of the moment. A null `symbol` gives a
    // button with text alone.
    if (symbol) button->setIcon(selvy::ui::Symbols::icon(symbol, QApplication::palette().color(QPalette::ButtonText), 14));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setAccessibleName(title);
    return button;
}

QProgressBar* spinner()
{
    auto* busy = new QProgressBar;
    // An equal minimum and maximum make the bar run without showing progress.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(16, 16);
    busy->setAccessibleName("Working");
    return busy;
}

/// The output row: the label, then the picker of every output choice.
QComboBox* outputRow(QVBoxLayout* into, const Output& current, std::function<void(const Output&)> store, const char* name)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* label = ViewParts::label("Output", TextStyle::caption, Tone::secondary);
    label->setFixedWidth(52);
    row->addWidget(label);
    auto* picker = new QComboBox;
    picker->setObjectName(name);
    picker->setAccessibleName("Output");
    // Items are added in the order of `allChoices`, so a picker index is also an index into that
    // list. The handler below and `showOutput` both rest on this; sorting or filtering the items
    // would make them store or show the wrong output.
    const std::vector<Output>& choices = OutputChoices::allChoices();
    for (const Output& choice : choices) picker->addItem(QString::fromStdString(choice.label()));
    const std::optional<std::size_t> index = SettingsRules::outputChoiceIndex(choices, current);
    // A group output is not offered: it shows as the picker's placeholder.
    picker->setPlaceholderText(QString::fromStdString(current.label()));
    // With -1 the picker has no current item, which is when Qt shows the placeholder text.
    picker->setCurrentIndex(index ? static_cast<int>(*index) : -1);
    // `activated` is emitted for the user's choice and not for `setCurrentIndex`, so `showOutput`
    // can follow the service without storing the value a second time. The range check keeps an
    // index of -1 from reaching the list.
    QObject::connect(picker, &QComboBox::activated, picker, [store = std::move(store)](int chosen) {
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < OutputChoices::allChoices().size()) store(OutputChoices::allChoices()[chosen]);
    });
    row->addWidget(picker);
    row->addStretch(1);
    into->addLayout(row);
    return picker;
}

// Brings an existing picker in line with a changed output. The items stay as `outputRow` made
// them; just the selection and the placeholder are set, the latter even when it is covered by a
// matching item.
void showOutput(QComboBox* picker, const Output& current)
{
    const std::optional<std::size_t> index = SettingsRules::outputChoiceIndex(OutputChoices::allChoices(), current);
    picker->setPlaceholderText(QString::fromStdString(current.label()));
    picker->setCurrentIndex(index ? static_cast<int>(*index) : -1);
}

}  // namespace

SettingsWindow::SettingsWindow(SettingsWindowServices services, QWidget* parent) : QWidget(parent, Qt::Window), m_services(std::move(services))
{
    setWindowTitle("Settings");
    setObjectName("settings");
    // A caller can pass its own chooser; otherwise the standard folder panel is put in. After this
    // `chooseUserLibrary` can call the hook without testing it.
    if (!m_services.chooseFolder) {
        m_services.chooseFolder = [](QWidget* over, const QString& message, const QString& prompt, const std::optional<fs::path>& startIn) {
            return FolderPanel::choose(over, message, prompt, startIn);
        };
    }
    // Without a shared player the window makes one and owns it through `m_ownPlayer`.
    // `m_services.player` is a plain pointer to it, so the rest of the code does not need to know
    // which case it is in.
    if (!m_services.player) {
        m_ownPlayer = std::make_unique<CueAuditionPlayer>(std::make_unique<preview::SinkOutput>(), startsOn(*m_services.background));
        m_services.player = m_ownPlayer.get();
    }
    // An older "off" is what "+ Audio cues" stores now.
    SettingsRules::migrateOffEngine(*m_services.defaults);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* cards = new QVBoxLayout(page);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(16);

    // The builders read services and stored defaults while they run, so the fallbacks and the
    // migration above have to come first. `cuesCard`, for one, selects the engine from those
    // defaults.
    cards->addWidget(card("Cues", cuesCard(), "cuesCard"));
    cards->addWidget(card("Click", clickCard(), "clickCard"));
    cards->addWidget(card("Ableton User Library", userLibraryCard(), "userLibraryCard"));
    cards->addWidget(card("AbleSet", ableSetCard(), "ableSetCard"));
    cards->addWidget(card("Song titles",
                          new selvy::ui::SongTitleSettings(*m_services.defaults, "the next time a song is built",
                                                           SettingsRules::outdatedCompanionVersion()),
                          "songTitlesCard"));
    cards->addWidget(card("OSC Commands", oscCard(), "oscCard"));
    m_initials = new ArtistInitialsCard(*m_services.sounds, *m_services.fileWork);
    cards->addWidget(m_initials);
    cards->addWidget(card("Add-ons", new selvy::ui::AddOnsSettings(*m_services.defaults, selvy::ui::Theme::accent()),
                          "addOnsCard"));
    cards->addWidget(card("Previews", new selvy::ui::PreviewSkipWordsField(*m_services.defaults), "previewsCard"));
    // The cache card exists only if the caller supplied a factory. The section it returns is then
    // taken over by the card as its child.
    if (m_services.makePreviewCache) {
        m_cache = new PreviewCacheCard(m_services.makePreviewCache(this));
        cards->addWidget(m_cache);
    }
    // Takes the spare height when the window is taller than the cards, so they stay at the top at
    // their own height.
    cards->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    setMinimumSize(460, 380);
    resize(640, 760);

    // The Cue Library and the imports work on the guide pack the controls were made with.
    connect(m_services.sounds, &SoundLibraryService::guidePackURLChanged, this, [this] { placeFamilyControls(); });
    // Must follow the building of all cards: its callback writes to the path label of the User
    // Library card and fills the holder made in `cuesCard`.
    reloadUserLibraryPlace();
}

// Defined in this source file, where `CueAuditionPlayer` is a complete type, as destroying
// `m_ownPlayer` requires.
SettingsWindow::~SettingsWindow() = default;

PadMapSheet* SettingsWindow::padMap() const
{
    // Null when no sheet is open: the sheet deletes itself on closing, and the guarded pointer
    // clears with it.
    return m_padMap.data();
}

// --- Cues ------------------------------------------------------------------------------------

QWidget* SettingsWindow::cuesCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* content = column(10, &rows);
    SettingsService& settings = *m_services.settings;
    // The handlers below capture this reference, and `settings`, rather than copies, so the
    // services must outlive the window.
    ControlTrackSettings& tracks = settings.controlTracks();

    auto* toggleRow = new QHBoxLayout;
    m_ableSetCues = new selvy::ui::ToggleSwitch(selvy::ui::Theme::accent());
    m_ableSetCues->setObjectName("ableSetCues");
    m_ableSetCues->setAccessibleName("AbleSet Cues");
    // Set before the `toggled` connection is made, so showing the stored value does not store it
    // again.
    m_ableSetCues->setChecked(tracks.ableSetCues());
    m_ableSetCues->setToolTip("Use AbleSet\u2019s Cues plugin for spoken cues instead of the MultiTracks drum-rack guide. Sections are "
                              "announced automatically from the song\u2019s locators; performance phrases become a \u201c/cues/say\u201d "
                              "lane. No +GUIDE drum rack and no +LOOPGUIDE.");
    toggleRow->addWidget(m_ableSetCues);
    toggleRow->addWidget(ViewParts::label("AbleSet Cues", TextStyle::body, Tone::primary));
    toggleRow->addStretch(1);
    rows->addLayout(toggleRow);
    // The way round ends by itself: a click stores the value, the change signal calls
    // `refreshCues`, and its `setChecked` finds the switch already in that state and emits
    // nothing.
    connect(m_ableSetCues, &QAbstractButton::toggled, this, [&tracks](bool on) { tracks.setAbleSetCues(on); });
    connect(&tracks, &ControlTrackSettings::ableSetCuesChanged, this, [this] { refreshCues(); });

    m_voicePicker = new selvy::ui::CuesVoicePicker(tracks.cuesGenerateVoice());
    rows->addWidget(m_voicePicker);
    connect(m_voicePicker, &selvy::ui::CuesVoicePicker::generateChanged, this, [&tracks](bool generate) { tracks.setCuesGenerateVoice(generate); });
    connect(&tracks, &ControlTrackSettings::cuesGenerateVoiceChanged, this, [this] { refreshCues(); });

    // Holds a waiting text for now. `placeFamilyControls` empties this layout and puts the real
    // controls in once the User Library place is known. The holder widget is also what
    // `refreshCues` hides and shows.
    auto* holder = new QWidget;
    m_familyHolder = new QVBoxLayout(holder);
    m_familyHolder->setContentsMargins(0, 0, 0, 0);
    m_familyHolder->addWidget(ViewParts::label("Finding your guide families\u2026", TextStyle::caption, Tone::secondary));
    rows->addWidget(holder);

    m_pluginCaption = ViewParts::label(QString(), TextStyle::caption2, Tone::tertiary);
    m_pluginCaption->setObjectName("pluginCaption");
    m_pluginCaption->setWordWrap(true);
    rows->addWidget(m_pluginCaption);

    m_performanceRow = new QWidget;
    m_performanceRow->setObjectName("performanceCueRow");
    auto* performance = new QHBoxLayout(m_performanceRow);
    performance->setContentsMargins(0, 0, 0, 0);
    performance->setSpacing(8);
    performance->addWidget(ViewParts::label("Performance cues", TextStyle::caption, Tone::secondary));
    m_engine = new QComboBox;
    m_engine->setObjectName("asrEngine");
    m_engine->setAccessibleName("Performance cues");
    m_engine->setToolTip("Section & count-in cues are ALWAYS placed from the song\u2019s locators. This only controls performance cues "
                         "(BUILD, DRUMS IN\u2026): \u201cSections only\u201d skips detection entirely; \u201cAudio cues\u201d matches the "
                         "MultiTracks recordings; the speech modes also read the guide vocal.");
    // The label is what the user sees; the value goes along as item data and is what gets stored
    // and compared. Both lengths are passed explicitly, so the conversion does not look for a
    // terminating zero.
    for (const SettingsRules::EngineChoice& choice : SettingsRules::engineChoices())
        m_engine->addItem(QString::fromUtf8(choice.label.data(), static_cast<int>(choice.label.size())),
                          QString::fromUtf8(choice.value.data(), static_cast<int>(choice.value.size())));
    // `findData` gives -1 for a value that is not in the list. The picker then has no selection,
    // and `refreshWhisperStatus` treats that like an engine other than "whisper".
    const int shown = m_engine->findData(QString::fromStdString(SettingsRules::shownEngine(*m_services.defaults)));
    m_engine->setCurrentIndex(shown);
    performance->addWidget(m_engine);
    m_whisperStatus = new QWidget;
    auto* status = new QHBoxLayout(m_whisperStatus);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(4);
    m_whisperSpinner = spinner();
    status->addWidget(m_whisperSpinner);
    m_whisperLabel = ViewParts::label(QString(), TextStyle::caption, Tone::tertiary);
    m_whisperLabel->setObjectName("whisperStatus");
    status->addWidget(m_whisperLabel);
    performance->addWidget(m_whisperStatus);
    performance->addStretch(1);
    rows->addWidget(m_performanceRow);
    connect(m_engine, &QComboBox::activated, this, [this](int index) {
        const std::string value = m_engine->itemData(index).toString().toStdString();
        // The return value says whether the speech model should be loaded now. The status is
        // redrawn before the load is asked for; later states arrive through `whisperChanged`.
        const bool preload = SettingsRules::chooseEngine(*m_services.defaults, value);
        refreshWhisperStatus();
        // Leaving "whisper" neither stops a download nor unloads the model.
        if (preload && m_services.preloadSpeechModel) m_services.preloadSpeechModel();
    });
    // The status object is optional. Without it `refreshWhisperStatus` shows the idle state.
    if (m_services.asrStatus) connect(m_services.asrStatus, &GuideASRStatus::whisperChanged, this, [this] { refreshWhisperStatus(); });

    m_performanceCaption = ViewParts::label("Section & count-in cues are always placed: this only affects performance cues.",
                                            TextStyle::caption2, Tone::tertiary);
    m_performanceCaption->setWordWrap(true);
    rows->addWidget(m_performanceCaption);
    rows->addWidget(ViewParts::divider());
    // The picker starts with the stored output, writes through the small lambda, and is kept up to
    // date by the `guideOutputChanged` connection, which covers changes made outside this window.
    m_guideOutput = outputRow(rows, settings.guideOutput(), [&settings](const Output& output) { settings.setGuideOutput(output); }, "guideOutput");
    connect(&settings, &SettingsService::guideOutputChanged, this, [this](const Output& output) { showOutput(m_guideOutput, output); });
    connect(m_services.sounds, &SoundLibraryService::guideVoicesChanged, this, [this] { refreshCues(); });
    // The controls may not exist yet when a voice changes. Nothing is lost then, since
    // `placeFamilyControls` ends in `refreshCues`, which gives new controls the current voice.
    connect(m_services.sounds, &SoundLibraryService::guideVoiceChanged, this, [this](const std::string& voice) {
        if (m_familyControls) m_familyControls->setFamily(voice);
    });
    // Last, because it touches every widget of the card, from the switch to the whisper status.
    refreshCues();
    return content;
}

// Sets the whole card from two flags. With the plugin off, the family controls show, and the
// engine row too if there are guide voices. With the plugin on and a generated voice, the voice
// picker and the caption are left. With the plugin on and recorded voices, the family controls
// come back beside them, but not the engine row.
void SettingsWindow::refreshCues()
{
    const ControlTrackSettings& tracks = m_services.settings->controlTracks();
    const bool plugin = tracks.ableSetCues();
    const bool generate = tracks.cuesGenerateVoice();
    m_ableSetCues->setChecked(plugin);
    m_voicePicker->setGenerate(generate);
    m_voicePicker->setVisible(plugin);
    // The family matters whenever recorded samples are used, that is, in every case but the plugin
    // with a generated voice. `m_familyHolder` is a layout, so its widget is what gets hidden.
    m_familyHolder->parentWidget()->setVisible(!plugin || !generate);
    m_pluginCaption->setVisible(plugin);
    m_pluginCaption->setText(generate ? "The plugin speaks every cue: sections from the song\u2019s locators, performance phrases from the "
                                        "\u201c/cues/say\u201d lane. No samples copied."
                                      : "Your family\u2019s WAVs are copied to the project\u2019s AbleSet/Cues/Custom folder so the plugin "
                                        "speaks in that voice.");
    // Without guide voices the engine row and its caption are hidden together, as they are when
    // the plugin is on.
    const bool engines = !plugin && !m_services.sounds->guideVoices().empty();
    m_performanceRow->setVisible(engines);
    m_performanceCaption->setVisible(engines);
    if (m_familyControls) {
        // The list goes in before the selection, so that the current voice is chosen from the new
        // families and not from the previous ones.
        m_familyControls->setFamilies(m_services.sounds->guideVoices());
        m_familyControls->setFamily(m_services.sounds->guideVoice());
    }
    // The engine row may just have come back, so its status is brought up to date too.
    refreshWhisperStatus();
}

void SettingsWindow::refreshWhisperStatus()
{
    // Goes by the item's data, not its label, so rewording a label has no effect here. For other
    // engines the status is hidden and its old text left, to be rewritten when "whisper" is chosen
    // again.
    const bool whisper = m_engine->currentData().toString() == "whisper";
    m_whisperStatus->setVisible(whisper);
    if (!whisper) return;
    const GuideASRStatus::State state = m_services.asrStatus ? m_services.asrStatus->whisper() : GuideASRStatus::State::idle;
    // The spinner shows during loading alone; the text stays for every state and changes its tone
    // below.
    m_whisperSpinner->setVisible(state == GuideASRStatus::State::loading);
    m_whisperLabel->setText(QString::fromUtf8(SettingsRules::whisperStatusText(state).data()));
    // The cases name each state without a `default`, so compilers that check switches over enums
    // can point here when a state is added.
    switch (state) {
    case GuideASRStatus::State::idle: ViewParts::setTone(m_whisperLabel, Tone::tertiary); break;
    case GuideASRStatus::State::loading: ViewParts::setTone(m_whisperLabel, Tone::secondary); break;
    case GuideASRStatus::State::ready: ViewParts::setTone(m_whisperLabel, Tone::green); break;
    case GuideASRStatus::State::failed: ViewParts::setTone(m_whisperLabel, Tone::orange); break;
    }
}

// Makes the guide family controls, or leaves them be if nothing they depend on has changed. It
// runs after each read of the User Library place and after each change of the guide pack, in
// whichever order these come.
void SettingsWindow::placeFamilyControls()
{
    // A guide pack change can arrive before the first read is done. The callback in
    // `reloadUserLibraryPlace` calls this again, so returning here merely postpones the work.
    if (!m_place) return;
    // Controls made over another User Library or guide pack (switched here, or a pack stored by
    // another app) would open and import into the old one: they are made anew.
    auto place = std::make_tuple(m_place->library, m_place->guideSamples, m_services.sounds->guidePackURL());
    // The tuple of library, guide samples and guide pack is the key the present controls were made
    // with. An equal key keeps them, along with whatever the user has open in them; a difference
    // in any one part replaces them.
    if (m_familyControls && place == m_familyControlsPlace) return;
    m_familyControlsPlace = std::move(place);
    // Cleared before the old widgets go, so the guards elsewhere in the class see "no controls"
    // instead of a widget on its way out.
    m_familyControls = nullptr;
    while (QLayoutItem* item = m_familyHolder->takeAt(0)) {
        // `deleteLater` leaves the widget alive until control is back in the event loop, which
        // matters if one of its own signals led here. `hide` takes it off the screen at once. The
        // first time round this removes the waiting text.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // A caller may supply its own hooks for this place; otherwise they are built from the window's
    // services. The player is valid here because the constructor filled it in.
    selvy::ui::CueFamilyControls::Hooks hooks = m_services.familyHooks
                                                    ? m_services.familyHooks(*m_place)
                                                    : cueFamilyHooks(m_place->library, m_services.fileWork, m_services.player, m_services.defaults, m_services.sounds);
    m_familyControls = new selvy::ui::CueFamilyControls(m_place->library, m_place->guideSamples, m_services.sounds->guidePackURL(), std::move(hooks),
                                                        m_services.fileWork);
    m_familyControls->setObjectName("familyControls");
    m_familyHolder->addWidget(m_familyControls);
    // Added to a window already on screen: shown now, not at the next turn of the event loop.
    m_familyControls->show();
    // These connections belong to the new controls and vanish with them, so they have to be made
    // again on each rebuild.
    SoundLibraryService& sounds = *m_services.sounds;
    connect(m_familyControls, &selvy::ui::CueFamilyControls::familyChanged, this, [&sounds](const QString& family) {
        sounds.setGuideVoice(family.toStdString());
    });
    connect(m_familyControls, &selvy::ui::CueFamilyControls::orderCuesRequested, this, [this] { openPadMap(); });
    connect(m_familyControls, &selvy::ui::CueFamilyControls::buildTestSetRequested, this, [this] {
        if (m_services.guideTest) m_services.guideTest->buildGuideTestSet();
    });
    // An empty name stands for no particular family and is passed on as an empty optional, not as
    // a family called "".
    connect(m_familyControls, &selvy::ui::CueFamilyControls::familiesChanged, this, [&sounds](const QString& family) {
        sounds.refreshGuideVoicesQueued(family.isEmpty() ? std::nullopt : std::optional<std::string>(family.toStdString()));
    });
    // The current state is set by hand because the signal reports changes alone, and a build may
    // already be running. The controls are the connection's context, so replaced controls take it
    // with them and rebuilds do not pile up handlers.
    if (m_services.guideTest) {
        m_familyControls->setBuildingTest(m_services.guideTest->buildingTest());
        connect(m_services.guideTest, &GuideTestSetService::buildingTestChanged, m_familyControls,
                [this](bool building) { m_familyControls->setBuildingTest(building); });
    }
    // The new controls know neither the families nor the chosen voice; this fills them in.
    refreshCues();
}

void SettingsWindow::openPadMap()
{
    // There is one sheet at a time. A second request brings the open one to the front and keeps
    // what has been done in it.
    if (m_padMap) {
        m_padMap->raise();
        return;
    }
    PadMapSheet::Services sheet;
    sheet.sounds = m_services.sounds;
    sheet.pads = m_services.pads;
    sheet.songChoices = m_services.songChoices;
    sheet.fileWork = m_services.fileWork;
    // The path is empty if the User Library place has not been read yet.
    sheet.userLibrary = m_place ? m_place->library : fs::path();
    sheet.confirmRackReorder = m_services.confirmRackReorder;
    m_padMap = new PadMapSheet(std::move(sheet), this);
    // Closing deletes the sheet, which resets the guarded pointer `m_padMap`, and the next request
    // makes a fresh one.
    m_padMap->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks this window while the sheet is open, not the application's other windows. `open`
    // returns at once, so no code here waits for the result.
    m_padMap->setWindowModality(Qt::WindowModal);
    m_padMap->open();
}

// --- Click -----------------------------------------------------------------------------------

QWidget* SettingsWindow::clickCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* content = column(10, &rows);
    m_clickHeader = new QWidget;
    auto* header = new QHBoxLayout(m_clickHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(ViewParts::label("Per pad: pick a sound and pitch", TextStyle::caption, Tone::secondary));
    header->addStretch(1);
    QToolButton* rescan = ViewParts::symbolButton("arrow.clockwise", "Re-scan the click library for folders you just added", Tone::secondary);
    rescan->setObjectName("rescanClicks");
    rescan->setAccessibleName("Re-scan the click library for folders you just added");
    header->addWidget(rescan);
    QPushButton* folder = smallButton("Show click folder", "folder");
    folder->setObjectName("showClickFolder");
    folder->setToolTip("Add your own clicks by dropping folders in here, organized however you like");
    header->addWidget(folder);
    rows->addWidget(m_clickHeader);
    // The pad rows get a layout to themselves, so `rebuildClickRows` can empty it without touching
    // the header, the installing text or the output row.
    auto* rowHolder = new QWidget;
    m_clickRows = new QVBoxLayout(rowHolder);
    m_clickRows->setContentsMargins(0, 0, 0, 0);
    m_clickRows->setSpacing(4);
    rows->addWidget(rowHolder);
    m_clickInstalling = ViewParts::label("Reinstalling the bundled click sounds\u2026", TextStyle::caption, Tone::secondary);
    rows->addWidget(m_clickInstalling);
    rows->addWidget(ViewParts::divider());
    SettingsService& settings = *m_services.settings;
    m_clickOutput = outputRow(rows, settings.clickOutput(), [&settings](const Output& output) { settings.setClickOutput(output); }, "clickOutput");
    connect(&settings, &SettingsService::clickOutputChanged, this, [this](const Output& output) { showOutput(m_clickOutput, output); });

    connect(rescan, &QToolButton::clicked, this, [this] { rescanClickLibrary(); });
    connect(folder, &QPushButton::clicked, this, [this] {
        // Made on the file queue (a failure is ignored), then shown.
        m_services.sounds->readUserLibraryPlace([this](const SoundLibraryService::UserLibraryPlace& place) {
            selvy::startHandedOver(*m_services.fileWork, [folderPath = place.clickSamples, reveal = m_services.reveal, self = QPointer<SettingsWindow>(this)] {
                std::error_code error;
                fs::create_directories(folderPath, error);
                QMetaObject::invokeMethod(
                    self.data(), selvy::HandedOver([folderPath, reveal] {
                        if (reveal) reveal(folderPath);
                    }),
                    Qt::QueuedConnection);
            });
        });
    });
    ClickSoundsService& clicks = *m_services.clicks;
    // These are the window's working copies of the two tables. The pad rows are built on them, and
    // when a row reports a change they are compared with the service's tables to find what to
    // store.
    m_clickFamilies = clicks.clickPadFamilies();
    m_clickPitches = clicks.clickPitches();
    // A change from the service replaces the copy first and then refreshes the rows, which would
    // otherwise go on showing the earlier choice. The rows themselves are kept, as the set of pads
    // is the same.
    connect(&clicks, &ClickSoundsService::clickPadFamiliesChanged, this, [this](const std::map<std::string, std::string>& families) {
        m_clickFamilies = families;
        for (selvy::ui::ClickPadControls* row : clickPadRows()) row->refresh();
    });
    connect(&clicks, &ClickSoundsService::clickPitchesChanged, this, [this](const std::map<std::string, int64_t>& pitches) {
        m_clickPitches = pitches;
        for (selvy::ui::ClickPadControls* row : clickPadRows()) row->refresh();
    });
    // A different set of click folders changes what each row can offer, so here the rows are made
    // anew and not just refreshed.
    connect(&clicks, &ClickSoundsService::clickTreeChanged, this, [this] { rebuildClickRows(); });
    // Until the pads are loaded it is not known whether the header or the installing text applies,
    // so neither shows. `rebuildClickRows` picks one of them.
    m_clickHeader->hide();
    m_clickInstalling->hide();
    // The pads may arrive after the window has closed, hence the guarded pointer tested before
    // use.
    m_services.pads->loadClickPads([self = QPointer<SettingsWindow>(this)] {
        if (self) self->rebuildClickRows();
    });
    return content;
}

// Reads the rows from the layout itself, so there is no second list to keep in step with
// `rebuildClickRows`. The cast gives null for anything that is not a pad row, and that item is
// passed over.
std::vector<selvy::ui::ClickPadControls*> SettingsWindow::clickPadRows() const
{
    std::vector<selvy::ui::ClickPadControls*> rows;
    for (int i = 0; i < m_clickRows->count(); ++i)
        if (auto* row = qobject_cast<selvy::ui::ClickPadControls*>(m_clickRows->itemAt(i)->widget())) rows.push_back(row);
    return rows;
}

void SettingsWindow::rebuildClickRows()
{
    const std::optional<std::vector<std::string>>& pads = m_services.pads->clickPadsCache();
    // No value means the pads have not been loaded, which differs from an empty list. An early
    // `clickTreeChanged` stops here, and the load callback does the work later.
    if (!pads) return;
    while (QLayoutItem* item = m_clickRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Exactly one of the two is shown: four pads bring the header and four rows, while an empty
    // list brings the installing text and no rows.
    m_clickHeader->setVisible(!pads->empty());
    m_clickInstalling->setVisible(pads->empty());
    ClickSoundsService& clicks = *m_services.clicks;
    for (const std::string& pad : *pads) {
        auto* row = new selvy::ui::ClickPadControls(selvy::ui::ClickPadModel(pad, clicks.clickTree(), m_clickFamilies, m_clickPitches), 80);
        // Only the table that changed is stored, so a pitch change writes the file once.
        connect(row, &selvy::ui::ClickPadControls::changed, this, [this, &clicks] {
            if (m_clickFamilies != clicks.clickPadFamilies()) clicks.setClickPadFamilies(m_clickFamilies);
            if (m_clickPitches != clicks.clickPitches()) clicks.setClickPitches(m_clickPitches);
        });
        m_clickRows->addWidget(row);
    }
}

void SettingsWindow::rescanClickLibrary()
{
    // No rows are touched here. If the scan alters the tree, `clickTreeChanged` rebuilds them, and
    // the saving waits for the callback so that it includes the scan's results.
    m_services.clicks->refreshClickFamilies(*m_services.fileWork, false, [this] {
        // A pad given "Classic" by the re-scan is stored with the rest.
        m_services.sounds->saveSoundLibrary();
    });
}

// --- Ableton User Library --------------------------------------------------------------------

QWidget* SettingsWindow::userLibraryCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* content = column(8, &rows);
    QLabel* about = ViewParts::label("Guides, clicks, and the drum rack install here, and missing media relinks to here. Auto-detected from "
                                     "Ableton\u2019s preferences: override it if your library lives elsewhere.",
                                     TextStyle::caption, Tone::secondary);
    about->setWordWrap(true);
    rows->addWidget(about);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(selvy::ui::Symbols::pixmap("folder", selvy::ui::Theme::secondary(palette()), 14));
    pathRow->addWidget(icon);
    // Shows an ellipsis until `refreshUserLibrary` has a path to put in.
    m_libraryPath = ViewParts::label("\u2026", TextStyle::callout, Tone::primary);
    m_libraryPath->setObjectName("userLibraryPath");
    m_libraryPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An ignored horizontal policy makes the layout disregard the text's width. A long path is
    // then cut off at the space available instead of forcing the window wider, and the tooltip
    // carries it in full.
    m_libraryPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathRow->addWidget(m_libraryPath, 1);
    m_customTag = ViewParts::label("custom", TextStyle::caption2, Tone::primary);
    m_customTag->setObjectName("customTag");
    m_customTag->setStyleSheet("QLabel { background: rgba(10, 132, 255, 51); border-radius: 7px; padding: 1px 5px; }");
    pathRow->addWidget(m_customTag);
    rows->addLayout(pathRow);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* choose = smallButton("Choose\u2026", "folder");
    choose->setObjectName("chooseUserLibrary");
    choose->setAccessibleName("Choose the User Library folder");
    QPushButton* show = smallButton("Show");
    show->setObjectName("showUserLibrary");
    m_autoDetected = smallButton("Use Auto-Detected");
    m_autoDetected->setObjectName("useAutoDetected");
    buttons->addWidget(choose);
    buttons->addWidget(show);
    buttons->addWidget(m_autoDetected);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    connect(choose, &QPushButton::clicked, this, [this] { chooseUserLibrary(); });
    connect(m_autoDetected, &QPushButton::clicked, this, [this] { useAutoDetectedUserLibrary(); });
    connect(show, &QPushButton::clicked, this, [this] {
        m_services.sounds->readUserLibraryPlace([this](const SoundLibraryService::UserLibraryPlace& place) {
            selvy::startHandedOver(*m_services.fileWork, [library = place.library, reveal = m_services.reveal, self = QPointer<SettingsWindow>(this)] {
                std::error_code error;
                // This overload reports through `error` and does not throw for a file system
                // failure. The result is not looked at, so a folder that exists already or cannot
                // be made leads on to `reveal` all the same.
                fs::create_directories(library, error);
                QMetaObject::invokeMethod(
                    self.data(), selvy::HandedOver([library, reveal] {
                        if (reveal) reveal(library);
                    }),
                    Qt::QueuedConnection);
            });
        });
    });
    // The tag and the button apply to a library chosen by hand. They stay hidden until the place
    // has been read and says so.
    m_customTag->hide();
    m_autoDetected->hide();
    return content;
}

void SettingsWindow::reloadUserLibraryPlace()
{
    // Runs at the end of the constructor and again after each reinstall. The place is stored
    // before the two calls below it, because both read `m_place` and return early without it.
    m_services.sounds->readUserLibraryPlace([self = QPointer<SettingsWindow>(this)](const SoundLibraryService::UserLibraryPlace& place) {
        if (!self) return;
        self->m_place = place;
        self->refreshUserLibrary();
        self->placeFamilyControls();
    });
}

void SettingsWindow::refreshUserLibrary()
{
    if (!m_place) return;
    m_libraryPath->setText(QString::fromStdString(m_place->library.string()));
    m_libraryPath->setToolTip(m_libraryPath->text());
    // The way back to the detected folder is offered just when a custom one is in use.
    m_customTag->setVisible(m_place->custom);
    m_autoDetected->setVisible(m_place->custom);
}

void SettingsWindow::chooseUserLibrary()
{
    // The chooser opens at the current library if it is known; otherwise the choice of a starting
    // folder is left to it.
    const std::optional<fs::path> start = m_place ? std::optional<fs::path>(m_place->library) : std::nullopt;
    const std::optional<fs::path> chosen =
        m_services.chooseFolder(this, "Choose your Ableton \u201cUser Library\u201d folder", "Use This Folder", start);
    // No value means the user cancelled, and everything stays as it was.
    if (!chosen) return;
    // The new path is not shown right away. The place is read again when the reinstall reports
    // back, and that updates the path, the tag and the family controls together.
    m_services.sounds->reinstallBundledPacks(*chosen, [self = QPointer<SettingsWindow>(this)] {
        if (self) self->reloadUserLibraryPlace();
    });
}

void SettingsWindow::useAutoDetectedUserLibrary()
{
    // No folder here means a return to the auto-detected library. The rest goes as it does after
    // choosing one by hand.
    m_services.sounds->reinstallBundledPacks(std::nullopt, [self = QPointer<SettingsWindow>(this)] {
        if (self) self->reloadUserLibraryPlace();
    });
}

// --- AbleSet ---------------------------------------------------------------------------------

QWidget* SettingsWindow::ableSetCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* content = column(0, &rows);
    auto* folderRow = new QHBoxLayout;
    folderRow->setContentsMargins(6, 6, 6, 6);
    folderRow->setSpacing(8);
    m_ableSetFolder = ViewParts::label(QString(), TextStyle::caption, Tone::primary);
    m_ableSetFolder->setObjectName("ableSetFolder");
    folderRow->addWidget(m_ableSetFolder);
    m_clearAbleSet = ViewParts::symbolButton("xmark.circle.fill", "Clear the AbleSet folder", Tone::tertiary);
    m_clearAbleSet->setObjectName("clearAbleSetFolder");
    m_clearAbleSet->setAccessibleName("Clear the AbleSet folder");
    folderRow->addWidget(m_clearAbleSet);
    folderRow->addStretch(1);
    QPushButton* choose = smallButton("AbleSet\u2026");
    choose->setObjectName("chooseAbleSetFolder");
    folderRow->addWidget(choose);
    rows->addLayout(folderRow);
    rows->addWidget(ViewParts::divider());

    SettingsService& settings = *m_services.settings;
    SoundLibraryService& sounds = *m_services.sounds;
    // The section gets its starting values here and stores the user's edits through the lambda. It
    // does not watch the services itself; the connections below pass later changes of options,
    // family and folder on to it.
    m_ableSet = new selvy::ui::AbleSetTransferSection(settings.ableSetTemplate(), sounds.guideVoice(), sounds.ableSetTransfer(),
                                                      [&sounds](const selvy::SoundLibrary::AbleSetTransfer& transfer) { sounds.setAbleSetTransfer(transfer); },
                                                      {}, m_services.fileWork);
    auto* padded = new QWidget;
    auto* pad = new QVBoxLayout(padded);
    pad->setContentsMargins(6, 6, 6, 6);
    pad->addWidget(m_ableSet);
    rows->addWidget(padded);
    // The section is the context of this and the next connection, so they end with it.
    connect(&sounds, &SoundLibraryService::ableSetTransferChanged, m_ableSet,
            [this](const selvy::SoundLibrary::AbleSetTransfer& transfer) { m_ableSet->setOptions(transfer); });
    connect(&sounds, &SoundLibraryService::guideVoiceChanged, m_ableSet, [this](const std::string& voice) { m_ableSet->setGuideFamily(voice); });
    // Both the transfer section and the folder row depend on the template, so one handler updates
    // the two together.
    connect(&settings, &SettingsService::ableSetTemplateChanged, this, [this](const std::optional<fs::path>& folder) {
        m_ableSet->setTemplate(folder);
        refreshAbleSetFolder();
    });
    connect(m_clearAbleSet, &QToolButton::clicked, this, [&settings] { settings.setAbleSetTemplate(std::nullopt); });
    // The model's chooser asks and stores; the row follows `ableSetTemplateChanged`.
    connect(choose, &QPushButton::clicked, this, [this] { m_services.sources->chooseAbleSetFolder(); });
    // Sets the folder text and the clear button, which were made without content above.
    refreshAbleSetFolder();
    return content;
}

void SettingsWindow::refreshAbleSetFolder()
{
    const std::optional<fs::path>& folder = m_services.settings->ableSetTemplate();
    // Shows the last part of the path alone: a folder "/Sets/Sunday" reads "AbleSet: Sunday".
    m_ableSetFolder->setText(folder ? "AbleSet: " + QString::fromStdString(folder->filename().string()) : QString("No AbleSet folder"));
    ViewParts::setTone(m_ableSetFolder, folder ? Tone::primary : Tone::secondary);
    // Clearing makes sense just while a folder is set, so the button goes away with it.
    m_clearAbleSet->setVisible(folder.has_value());
}

// --- OSC Commands ----------------------------------------------------------------------------

QWidget* SettingsWindow::oscCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* content = column(10, &rows);
    QLabel* about = ViewParts::label("The \u201c/\u201d autofill for custom OSC lanes uses the built-in AbleSet commands plus anything here. Add "
                                     "documentation pages and Refresh to scrape OSC paths from them (cached for offline use).",
                                     TextStyle::caption, Tone::secondary);
    about->setWordWrap(true);
    rows->addWidget(about);
    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    m_oscCount = ViewParts::label(QString(), TextStyle::caption, Tone::secondary);
    m_oscCount->setObjectName("oscCommandCount");
    status->addWidget(m_oscCount);
    status->addStretch(1);
    m_oscSpinner = spinner();
    status->addWidget(m_oscSpinner);
    m_oscRefresh = smallButton("Refresh", "arrow.clockwise");
    m_oscRefresh->setObjectName("oscRefresh");
    status->addWidget(m_oscRefresh);
    rows->addLayout(status);
    m_oscStatus = ViewParts::label(QString(), TextStyle::caption2, Tone::tertiary);
    m_oscStatus->setObjectName("oscRefreshStatus");
    m_oscStatus->setWordWrap(true);
    rows->addWidget(m_oscStatus);
    rows->addWidget(ViewParts::label("Source pages", TextStyle::caption, Tone::secondary));
    auto* list = new QWidget;
    list->setObjectName("oscSources");
    m_oscRows = new QVBoxLayout(list);
    m_oscRows->setContentsMargins(0, 0, 0, 0);
    m_oscRows->setSpacing(4);
    rows->addWidget(list);
    auto* buttons = new QHBoxLayout;
    QPushButton* add = smallButton("Add source", "plus");
    add->setObjectName("addOscSource");
    buttons->addWidget(add);
    buttons->addStretch(1);
    // Has no title yet, because the title depends on how many commands were fetched.
    // `refreshOscStatus` sets it.
    m_clearScraped = smallButton(QString());
    m_clearScraped->setObjectName("clearScraped");
    buttons->addWidget(m_clearScraped);
    // The saved commands themselves are kept in the OSC Command Library.
    QPushButton* library = smallButton("OSC Command Library\u2026");
    library->setObjectName("openOSCLibrary");
    buttons->addWidget(library);
    rows->addLayout(buttons);
    connect(library, &QPushButton::clicked, this, [this] {
        if (m_services.openWindow) m_services.openWindow("oscLibrary");
    });

    OscService& osc = *m_services.osc;
    connect(m_oscRefresh, &QPushButton::clicked, this, [&osc] { osc.refreshOSCCommands(); });
    // The click changes the stored list and nothing else. The service's signal then finds more
    // sources than rows, and that is what adds the empty field. Deleting a source works the same
    // way.
    connect(add, &QPushButton::clicked, this, [&osc] { osc.setOscSourceURLs(SettingsRules::addingSource(osc.oscSourceURLs())); });
    connect(m_clearScraped, &QPushButton::clicked, this, [&osc] { osc.setOscFetchedCommands({}); });
    // Typing in one of two fields leaves two rows for two sources, so the fields stay and the
    // cursor with them. Adding a source makes it two rows against three, and the rows are rebuilt.
    // The status is refreshed either way, since the Refresh button depends on there being a
    // source.
    connect(&osc, &OscService::oscSourceURLsChanged, this, [this] {
        // A row being typed in keeps its field; only a change of the row count lays out anew.
        if (static_cast<std::size_t>(m_oscRows->count()) != m_services.osc->oscSourceURLs().size()) rebuildOscRows();
        refreshOscStatus();
    });
    // The number of available commands can change with the fetched ones as well as with the user's
    // presets, so both signals lead to the same refresh.
    connect(&osc, &OscService::oscFetchedCommandsChanged, this, [this] { refreshOscStatus(); });
    connect(&osc, &OscService::oscUserPresetsChanged, this, [this] { refreshOscStatus(); });
    connect(&osc, &OscService::oscRefreshingChanged, this, [this] { refreshOscStatus(); });
    connect(&osc, &OscService::oscRefreshStatusChanged, this, [this] { refreshOscStatus(); });
    rebuildOscRows();
    refreshOscStatus();
    return content;
}

void SettingsWindow::rebuildOscRows()
{
    while (QLayoutItem* item = m_oscRows->takeAt(0)) {
        // A row's own delete button may be the one asking: the row goes once its click is over.
        if (QWidget* row = item->widget()) {
            // Hidden before it loses its parent, since a widget without a parent is a window.
            // Detaching it at once also keeps a lookup among the children of the list from finding
            // rows that are only waiting to be deleted.
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    OscService& osc = *m_services.osc;
    const std::vector<std::string>& sources = osc.oscSourceURLs();
    // Each row remembers its source by index, not by text, so two equal or empty sources can still
    // be told apart. The indices stay right because any change in the number of sources makes all
    // rows anew.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto* row = new QWidget;
        row->setObjectName("oscSourceRow");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* field = new QLineEdit(QString::fromStdString(sources[i]));
        field->setPlaceholderText("https://\u2026/osc-docs");
        field->setAccessibleName("Source page");
        line->addWidget(field, 1);
        QToolButton* remove = ViewParts::symbolButton("minus.circle", "Delete this source page", Tone::secondary);
        remove->setAccessibleName("Delete this source page");
        line->addWidget(remove);
        m_oscRows->addWidget(row);
        // Every keystroke stores the whole list.
        selvy::ui::onFieldText(field, this, [&osc, i](const QString& text) {
            std::vector<std::string> urls = osc.oscSourceURLs();
            // Works on a copy of the current list, so edits made in the other rows are kept. The
            // bounds test covers a row whose index is past the end of a list that has become
            // shorter.
            if (i < urls.size()) urls[i] = text.toStdString();
            osc.setOscSourceURLs(std::move(urls));
        });
        // The row is not removed here. Storing the shorter list emits the change signal, which
        // rebuilds the rows while this click is still being handled.
        connect(remove, &QToolButton::clicked, this, [&osc, i] { osc.setOscSourceURLs(SettingsRules::removingSources(osc.oscSourceURLs(), {i})); });
    }
}

// Draws everything on the card but the source rows. It reads the service afresh each time, so each
// of the OSC signals can call it without saying what changed.
void SettingsWindow::refreshOscStatus()
{
    OscService& osc = *m_services.osc;
    m_oscCount->setText(QString::fromStdString(selvy::Text::counted(static_cast<int64_t>(osc.oscCommandSuggestions().size()), "command")) + " available");
    // The spinner and the Refresh button take turns, so a second refresh cannot be started from
    // here while one is running.
    m_oscSpinner->setVisible(osc.oscRefreshing());
    m_oscRefresh->setVisible(!osc.oscRefreshing());
    // With no source pages there is nothing to fetch from, so the button stays visible but cannot
    // be pressed.
    m_oscRefresh->setEnabled(!osc.oscSourceURLs().empty());
    m_oscStatus->setText(QString::fromStdString(osc.oscRefreshStatus()));
    // An empty status is hidden, so it leaves no blank line between the count and the source
    // pages.
    m_oscStatus->setVisible(!osc.oscRefreshStatus().empty());
    m_clearScraped->setText(QString::fromStdString(SettingsRules::clearScrapedTitle(osc.oscFetchedCommands().size())));
    // The title changes with the number of fetched commands, so the accessible name is copied from
    // it each time. With none fetched the button is hidden, as there is nothing to clear.
    m_clearScraped->setAccessibleName(m_clearScraped->text());
    m_clearScraped->setVisible(!osc.oscFetchedCommands().empty());
}

}  // namespace kestrova
