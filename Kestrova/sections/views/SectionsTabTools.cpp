#include "sections/views/SectionsTabTools.h"

#include "SelvyUI/QtText.h"
#include "sections/views/SectionsClickImportPanel.h"
#include "sections/views/SectionsCropSheet.h"
#include "sections/views/SectionsMeterRow.h"
#include "sections/views/SectionsTab.h"
#include "common/views/ViewParts.h"
#include "converter/EditsService.h"
#include "common/OffMainThread.h"
#include "defaults/SettingsService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/SpeechModel.h"
#include "preview/ClickLane.h"
#include "preview/SampleCache.h"
#include "preview/PreviewMixer.h"
#include "preview/StemMixPlayer.h"

#include "cuenames/CueLanguages.h"
#include "foundation/Text.h"
#include "liveset/SetLocators.h"
#include "liveset/TempoAutomation.h"
#include "packs/GuidePackIndex.h"
#include "racks/GuideStemAnalysis.h"
#include "racks/ReadSet.h"
#include "SelvyUI/FamNode.h"
#include "SelvyUI/GuideFamilyMenu.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

using namespace sections;

namespace {

/// The song's set: its locators, meters and tempo; empty when it cannot be read. On a worker.
SetTiming readSetTiming(const std::filesystem::path& set)
{
    return selvy::racks::readSet(set, [](pugi::xml_node root) {
        SetTiming timing;
        timing.locators = selvy::liveset::locatorList(root);
        for (const selvy::liveset::TimeSignatureEvent& event : selvy::liveset::timeSignatureEvents(root))
            timing.meters.push_back({event.beat, event.code});
        timing.tempo = selvy::liveset::tempoEvents(root);
        return timing;
    });
}

/// Listens to a guide stem in the request's family. On a worker.
GuideDetectionResult detectGuideCues(const GuideDetectionRequest& request, const std::optional<std::filesystem::path>& packFolder,
                                     const std::filesystem::path& userLibrary)
{
    GuideDetectionResult result;
    // An unreadable, multichannel or over-long stem is no result: the song keeps its cues.
    if ((result.problem = songRecordingProblem(request.guideStem))) return result;
    std::optional<selvy::GuidePackIndex> pack;
    if (packFolder) pack = selvy::GuidePackIndex::build(*packFolder);
    selvy::racks::GuideAnalysisOptions options;
    options.useSpeech = request.engine.useSpeech;
    options.audioThreshold = request.engine.minimumScore;
    options.family = request.family;
    options.userLibrary = userLibrary;
    if (pack) {
        options.pack = &*pack;
        options.library = pack->cueList(request.family);
        options.perfReference = pack->sameLanguageFamilies(request.family, userLibrary);
        options.language = pack->language(request.family);
    }
    try {
        result.placements = selvy::racks::guideCues(request.guideStem, request.tempoPoints, request.sections, request.meters, options);
    } catch (const std::exception& error) {
        result.problem = "\u201c" + request.guideStem.filename().string() + "\u201d could not be read: " + error.what();
    }
    return result;
}

using selvy::ui::qs;

}  // namespace

std::unique_ptr<SectionsTabTools> makeSectionsTabTools(const SongEditorServices& app, SectionsTab& tab, ClickPadSetup padSetup,
                                                      std::shared_ptr<preview::SampleCache> samples)
{
    auto tools = std::make_unique<SectionsTabTools>();
    SectionsController& controller = tab.controller();
    QPointer<SoundLibraryService> sounds(&app.soundLibrary);
    QPointer<SettingsService> settings(&app.settings);
    QPointer<EditsService> edits(&app.edits);
    const LibraryLookup lookup = app.libraryLookup;
    tools->userLibrary = [lookup] { return lookup.find(); };
    const auto runInBackground = startsOn(app.workers);

    tools->clickPlayer = std::make_unique<SectionsClickPreviewPlayer>(tab.player(), controller);
    ClickImportServices click;
    click.runInBackground = runInBackground;
    click.previewPool = &app.backgroundWork;
    click.padSetup = std::move(padSetup);
    click.song = [&controller] {
        ClickPreviewSong song;
        const ConvertJob& job = controller.job();
        song.isManual = job.isManual;
        song.audioStartSec = job.audioStartSec;
        song.baseBPM = job.meta.bpm;
        std::tie(song.meterNum, song.meterDen) = controller.timeline().baseMeter();
        song.meters = controller.timeline().meterSegments();
        return song;
    };
    tools->samples = samples;
    ClickPreviewRenderer renderer = [samples = std::move(samples)](const preview::ClickLane::Params& params) {
        return preview::ClickLane::render(params, [samples](const std::filesystem::path& file) {
            return samples->samples(file, preview::PreviewMixer::rate);
        });
    };
    tools->clickImport = std::make_unique<ClickImportRun>(controller.binding(), *tools->clickPlayer, std::move(renderer), std::move(click));

    DetectionServices detection;
    detection.runInBackground = runInBackground;
    detection.readSetTiming = readSetTiming;
    detection.analyze = [pack = app.soundLibrary.guidePackURL(), library = tools->userLibrary](const GuideDetectionRequest& request) {
        return detectGuideCues(request, pack, library());
    };
    detection.engine = [defaults = lookup.defaults] { return defaults ? currentGuideEngine(*defaults) : std::string("apple"); };
    detection.appVoice = [sounds] { return sounds ? sounds->guideVoice() : std::string(); };
    tools->detection = std::make_unique<GuideDetectionRun>(controller, std::move(detection));

    CropServices crop;
    crop.runInBackground = runInBackground;
    crop.save = [library = tools->userLibrary](CueCropRecording recording) {
        if (recording.userLibrary.empty()) recording.userLibrary = library();
        return saveCueCrop(recording);
    };
    tools->crop = std::make_unique<CueCropRun>(controller.binding(), std::move(crop));

    const SectionPreset::TemplateColor templateColor = [edits](std::string_view name) -> std::optional<std::string> {
        return edits ? edits->templateColorHex(name) : std::nullopt;
    };
    SectionRowsServices& rows = tools->rows;
    // A name's colour as the waveform draws it: the template's, else the user's own section's.
    rows.colorLookup = [settings, templateColor](std::string_view name) {
        return settings ? settings->sectionColor(name, templateColor) : templateColor(name);
    };
    rows.standardSections = [settings, templateColor] { return settings ? settings->standardSections(templateColor) : std::vector<SectionPreset>{}; };
    rows.mySections = [settings] { return settings ? settings->mySections() : std::vector<SectionPreset>{}; };
    rows.saveToMySections = [settings](const std::string& name, const std::string& hex) {
        if (settings) settings->saveToMySections(name, hex);
    };
    rows.hasPresetColor = [settings, templateColor](std::string_view name) {
        const std::optional<std::string> hex = settings ? settings->sectionColor(name, templateColor) : templateColor(name);
        return hex && !hex->empty();
    };
    rows.addSection = [&tab] { tab.addSectionFromList(); };
    rows.seekToBeat = [&tab](double beat) { tab.player().seek(tab.controller().timeline().secondsAt(beat).value()); };
    tools->guideFamilies = [sounds] { return sounds ? sounds->guideVoices() : std::vector<std::string>{}; };
    tools->appGuideVoice = [sounds] { return sounds ? sounds->guideVoice() : std::string(); };
    tools->chooseAudio = [](QWidget* parent) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(parent, "Choose a recording", QString(), "Audio (*.wav *.aif *.aiff *.caf *.mp3 *.m4a *.flac)");
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    return tools;
}

void SectionsTab::setTools(std::unique_ptr<SectionsTabTools> tools)
{
    if (m_tools || !tools) return;
    m_tools = std::move(tools);

    // The two imports of a stem-folder song, at the end of its time signature and tempo row.
    auto* importClick = new QPushButton("Import tempo / click…");
    importClick->setObjectName("sectionsImportClick");
    importClick->setAccessibleName("Import tempo / click");
    importClick->setIcon(selvy::ui::Symbols::icon("metronome", palette().color(QPalette::ButtonText)));
    importClick->setToolTip("Take the song's tempo map from a recording of its click");
    auto* importGuideButton = new QPushButton("Import guide…");
    importGuideButton->setObjectName("sectionsImportGuide");
    importGuideButton->setAccessibleName("Import guide");
    importGuideButton->setIcon(selvy::ui::Symbols::icon("waveform.badge.mic", palette().color(QPalette::ButtonText)));
    importGuideButton->setToolTip("Use a recording of the song's spoken guide: its cues are found, and it can be heard, cropped and taught");
    m_meterRow->setImportButtons({importClick, importGuideButton});
    auto* rematch = new QPushButton("Rescan guide");
    rematch->setObjectName("sectionsRematch");
    rematch->setAccessibleName("Rescan guide");
    rematch->setIcon(selvy::ui::Symbols::icon("arrow.clockwise", palette().color(QPalette::ButtonText)));
    rematch->setToolTip("Read the guide track again and re-match every cue against this family");
    connect(importClick, &QPushButton::clicked, this, [this] { openClickImport(*this); });
    connect(importGuideButton, &QPushButton::clicked, this, [this] { importGuide(*this); });
    connect(rematch, &QPushButton::clicked, this, [this] { rematchGuideCues(*this); });
    // The family the song speaks in, beside the transport's cue button.
    auto* family = new selvy::ui::MenuButton;
    family->setObjectName("sectionsFamily");
    family->setAccessibleName("Guide cue family");
    family->setToolTip("The guide cue family this song speaks in, and previews with. Default follows Settings.");
    family->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    family->setIcon(selvy::ui::Symbols::icon("waveform", palette().color(QPalette::ButtonText)));
    auto* familyMenu = new QMenu(family);
    familyMenu->setObjectName("sectionsFamilyMenu");
    family->setMenu(familyMenu);
    connect(familyMenu, &QMenu::aboutToShow, this, [this, familyMenu] { fillFamilyMenu(*familyMenu); });
    m_transportRow->insertWidget(m_transportRow->indexOf(m_addSection), family);
    m_transportRow->insertWidget(m_transportRow->indexOf(m_addSection), rematch);
    const auto relabel = [this, family] { family->setText(qs(selvy::ui::familyDisplayName(currentGuideFamily()))); };
    connect(m_controller.get(), &SectionsController::stateChanged, family, relabel);
    connect(&m_controller->binding(), &SectionsJobBinding::fieldChanged, family, [relabel](JobField) { relabel(); });
    relabel();

    const auto enable = [this, rematch] {
        // Only a stems folder that is there can be read again; the load looked on a worker.
        rematch->setEnabled(!m_tools->detection->detecting() && m_controller->stemsFolder().has_value());
    };
    // While detection runs: a small spinner and its words beside "Rescan guide".
    m_detecting = sectionsBusyNote("sectionsDetecting", "Detecting cues…", "sectionsDetectingSpinner");
    m_detecting->setVisible(m_tools->detection->detecting());
    m_transportRow->insertWidget(m_transportRow->indexOf(m_addSection), m_detecting);
    // The mix's "Preparing preview…" follows detection's note, beside "Add section here".
    m_transportRow->removeWidget(m_preparing);
    m_transportRow->insertWidget(m_transportRow->indexOf(m_addSection), m_preparing);
    connect(m_tools->detection.get(), &GuideDetectionRun::changed, this, [this, enable] {
        enable();
        m_detecting->setVisible(m_tools->detection->detecting());
        // A problem of the last run shows until the next run starts.
        if (m_tools->detection->detecting()) m_status->clear();
        else if (m_tools->detection->problem()) m_status->setText(qs(*m_tools->detection->problem()));
    });
    connect(m_tools->crop.get(), &CueCropRun::failed, this, [this](const QString& problem) {
        auto* box = new QMessageBox(QMessageBox::Warning, "The crop could not be stored", problem, QMessageBox::Ok, this);
        box->setObjectName("sectionsCropProblem");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // A filed crop is heard at once: its family's samples are read again, and a recording
    // written over an older one of that name is decoded afresh.
    connect(m_tools->crop.get(), &CueCropRun::applied, this, [this](const selvy::Uuid&, const std::optional<std::filesystem::path>& stored) {
        if (stored && m_tools->samples) m_tools->samples->forget(*stored);
        m_controller->cropApplied();
    });
    connect(m_controller.get(), &SectionsController::stateChanged, this, enable);
    enable();

    // Under a divider, the section list, as wide as the timeline.
    auto* divider = new QFrame;
    divider->setObjectName("sectionsListDivider");
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_bodyRow->addWidget(divider);
    SectionRowsServices rows = m_tools->rows;
    // A name the song's family spells its own way takes the colour of the family's word.
    rows.familySpelling = [controller = m_controller.get()](std::string_view name) { return controller->familySpelling(name); };
    // Shown in the lane's language; the song keeps the name as stored.
    rows.localized = [controller = m_controller.get()](const std::string& name) { return spelledLabel(name, controller->laneLanguage()); };
    m_bodyRow->addWidget(new SectionsSectionRows(*m_controller, std::move(rows)));

    // Detection when the song is first read: nothing when it holds cues or was searched, and
    // nothing for a stem-folder song, whose guide comes with "Import guide…".
    auto started = std::make_shared<bool>(false);
    const auto detectOnce = [this, started] {
        if (*started || !m_controller->songRead()) return;
        *started = true;
        if (m_controller->stemsFolder() && detectsOnLoad(m_controller->job())) m_tools->detection->autoDetect(*m_controller->stemsFolder(), false);
    };
    connect(m_controller.get(), &SectionsController::stateChanged, this, detectOnce);
    detectOnce();
}

std::string SectionsTab::currentGuideFamily() const
{
    const std::string& own = m_controller->job().guideVoice;
    if (!own.empty() || !m_tools || !m_tools->appGuideVoice) return own;
    return m_tools->appGuideVoice();
}

void SectionsTab::fillFamilyMenu(QMenu& menu)
{
    menu.clear();
    if (!m_tools) return;
    const std::string appVoice = m_tools->appGuideVoice ? m_tools->appGuideVoice() : std::string();
    const std::string& own = m_controller->job().guideVoice;
    QAction* followSettings = menu.addAction(qs("Default (" + selvy::ui::familyDisplayName(appVoice) + ")"), this, [this] { chooseGuideFamily(*this, ""); });
    // Marked as the family list marks the chosen family.
    if (own.empty()) followSettings->setIcon(selvy::ui::Symbols::icon("checkmark", selvy::ui::Theme::primary(menu.palette())));
    menu.addSeparator();
    const std::vector<std::string> families = m_tools->guideFamilies ? m_tools->guideFamilies() : std::vector<std::string>{};
    selvy::ui::GuideFamilyMenu::addBranch(&menu, selvy::ui::FamNode::tree(families), own,
                                          [this](const std::string& family) { chooseGuideFamily(*this, family); });
}

SectionsClickImportPanel* openClickImport(SectionsTab& tab)
{
    SectionsTabTools* tools = tab.tools();
    if (!tools) return nullptr;
    // Opened first, so the new panel starts from this recording and not the last one's hits:
    // the click found beside the song, read at once, else the one the song took before.
    const sections::SectionsController& controller = tab.controller();
    tools->clickImport->open(controller.foundClick() ? controller.foundClick() : controller.job().clickImportURL);
    auto* panel = new SectionsClickImportPanel(*tools->clickImport, [&tab] { return tab.player().fileDuration() > 0; }, tools->chooseAudio, &tab);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->open();
    return panel;
}

namespace {

/// Runs `go` at once, or after the user agreed when it would throw away their cues.
void askBeforeDroppingUserCues(SectionsTab& tab, std::function<void()> go)
{
    SectionsTabTools* tools = tab.tools();
    if (!tools->detection->wouldDropUserCues()) {
        go();
        return;
    }
    auto* ask = new QMessageBox(QMessageBox::Question, "Re-match every cue?",
                                "Cues you placed, moved or switched off are replaced by what the guide track says.",
                                QMessageBox::Cancel, &tab);
    ask->setObjectName("sectionsRematchAsk");
    QPushButton* replace = ask->addButton("Re-match", QMessageBox::DestructiveRole);
    replace->setObjectName("sectionsRematchConfirm");
    ask->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SectionsTab> guard(&tab);
    QObject::connect(replace, &QPushButton::clicked, &tab, [guard, go = std::move(go)] {
        if (guard && guard->tools()) go();
    });
    ask->open();
}

}  // namespace

void rematchGuideCues(SectionsTab& tab)
{
    SectionsTabTools* tools = tab.tools();
    if (!tools || tools->detection->detecting() || !tab.controller().stemsFolder()) return;
    const std::filesystem::path folder = *tab.controller().stemsFolder();
    askBeforeDroppingUserCues(tab, [&tab, folder] { tab.tools()->detection->rematch(folder); });
}

void importGuide(SectionsTab& tab)
{
    SectionsTabTools* tools = tab.tools();
    if (!tools) return;
    // The guide found beside the song is taken without asking.
    std::optional<std::filesystem::path> recording = tab.controller().foundGuide();
    if (!recording && tools->chooseAudio) recording = tools->chooseAudio(&tab);
    if (!recording) return;
    tab.controller().importGuide(*recording);
    tools->detection->detectFile(*recording);
}

namespace {

/// Whether a family change detects the song's cues again: a song not from the library whose
/// stems folder the load found.
bool redetectsOnFamilyChange(SectionsTab& tab)
{
    const sections::SectionsController& controller = tab.controller();
    return familyChangeRedetects(controller.job()) && controller.stemsFolder().has_value();
}

/// Forgets the song's cues and detects them again, from its folder, in the family it speaks now.
void redetectInCurrentFamily(SectionsTab& tab)
{
    SectionsTabTools* tools = tab.tools();
    // A run under way is superseded: it listens in the family from before.
    if (tools && tab.controller().stemsFolder()) tools->detection->rematch(*tab.controller().stemsFolder());
}

}  // namespace

void chooseGuideFamily(SectionsTab& tab, const std::string& family)
{
    SectionsTabTools* tools = tab.tools();
    // The family in use chosen again runs the change too: its cues are detected again.
    if (!tools) return;
    if (!redetectsOnFamilyChange(tab)) {
        tab.controller().chooseGuideVoice(family);
        return;
    }
    askBeforeDroppingUserCues(tab, [&tab, family] {
        tab.controller().chooseGuideVoice(family);
        redetectInCurrentFamily(tab);
    });
}

void followSettingsVoice(SectionsTab& tab)
{
    // The voice is Settings' now whatever the answer: the samples, the lane's words and the
    // previews follow it at once, and only the cues wait for the question.
    if (!tab.controller().settingsVoiceChanged() || !tab.tools() || !redetectsOnFamilyChange(tab)) return;
    const QList<QMessageBox*> asked = tab.findChildren<QMessageBox*>("sectionsRematchAsk");
    if (std::any_of(asked.begin(), asked.end(), [](const QMessageBox* box) { return box->isVisible(); })) return;
    askBeforeDroppingUserCues(tab, [&tab] { redetectInCurrentFamily(tab); });
}

}  // namespace kestrova
