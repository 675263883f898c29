// The Settings window's cards over the real model and its defaults file, as a user works them:
// the Cues card's rows for each choice, the engine and the speech model's status, the outputs,
// the click pads, the User Library, the AbleSet folder, the OSC sources, the guide pad map and
// the drum-rack reorder, and the artist initials. The window's thread never touches a file
// below the User Library.
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/ShellTest.h"
#include "ui/TypeKeyByKey.h"
#include "SelvyUI/ClickPadControls.h"
#include "SelvyUI/CueFamilyControls.h"
#include "SelvyUI/CueLibrarySheet.h"
#include "cuelibrary/views/GuideLibraryViews.h"
#include "SelvyUI/ToggleSwitch.h"
#include "settings/views/ArtistInitialsCard.h"
#include "settings/views/PadMapSheet.h"
#include "shell/views/AppMain.h"
#include "ui/FolderPanelAnswer.h"
#include "settings/views/SettingsWindow.h"
#include "osc/NetworkPageFetcher.h"
#include "support/LoopbackPageServer.h"
#include "library/ArtistInitials.h"
#include "cuelibrary/ClickSoundsService.h"
#include "cuelibrary/GuideTestSetService.h"
#include "osc/OscService.h"
#include "defaults/SettingsService.h"
#include "defaults/SongChoicesService.h"
#include "cuelibrary/SpeechModel.h"
#include "packs/ClickLibrary.h"
#include "packs/GuidePack.h"
#include "support/PackTestFiles.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

/// Says nothing; a loaded speech model for the status row.
class SilentEngine : public SpeechEngine {
public:
    // No segments come back for any file. The speech tests look at whether a model loads and never
    // at what it hears.
    std::vector<TranscriptSegment> transcribe(const fs::path&, const TranscriptionOptions&) override { return {}; }
};

// open() builds the window on the harness's model and replaces each question the window would put
// to the desktop with a callback that records the call or returns a member's value. Tests set
// those members, act on the window, then read the widgets, the services and the defaults. What the
// window reads on opening has to be stored before open() is called.
class SettingsCards : public testing::ShellTest {
protected:
    SettingsCards() : ShellTest("settings-cards") {}
    void TearDown() override
    {
        // The window goes before the model it shows.
        window.reset();
        // The speech preload from open() runs on this pool and reports into the fixture's status,
        // so it has to end before the fixture's members go.
        QThreadPool::globalInstance()->waitForDone();
        ShellTest::TearDown();
    }

    fs::path guides() const { return selvy::GuidePack::guideSamplesFolderURL(harness.userLibrary()); }
    // The check runs on another thread, so it does not count as a file call of the window's thread
    // while that one is watched. With std::launch::async a new thread is certain; a deferred call
    // would run inside get() on the caller's own thread.
    static bool onDisk(const fs::path& file)
    {
        return std::async(std::launch::async, [file] { return fs::exists(file); }).get();
    }

    /// The window over the model, with the desktop answered by the test.
    SettingsWindow& open()
    {
        // Almost all of these are plain pointers into the harness's model or the fixture, so both
        // must outlive the window. TearDown resets the window first for that reason.
        SettingsWindowServices services;
        ConverterModel& model = harness.model();
        services.settings = &model.settings();
        services.sounds = &model.soundLibrary();
        services.clicks = &model.clickSounds();
        services.pads = &model.templatePads();
        services.songChoices = &model.songChoices();
        services.osc = &model.osc();
        services.guideTest = &model.guideTestSet();
        services.sources = &model.sources();
        services.defaults = &harness.settings();
        services.fileWork = &model.fileWork();
        services.background = &model.backgroundWork();
        services.asrStatus = &asrStatus;
        services.preloadSpeechModel = [this] {
            // The count goes up even when no holder is set, so a test can show that no load was
            // asked for without preparing a model.
            ++preloads;
            // The task takes its own copy of the shared pointer, which keeps the holder alive
            // until the load ends, whatever the fixture does meanwhile.
            if (holder) QThreadPool::globalInstance()->start([speech = holder] {
                try {
                    // A load that fails throws. An exception leaving a pool task would end the
                    // whole test program, so it stops here, and the failure is seen through the
                    // status the holder reports to.
                    speech->pipeline(std::string(speechModelName));
                } catch (...) {
                }
            });
        };
        // The answer comes at once from chosenFolder, so a test sets that member before it
        // triggers the chooser. An empty value stands for a cancelled panel.
        services.chooseFolder = [this](QWidget*, const QString& message, const QString&, const std::optional<fs::path>&) {
            panels.push_back(message.toStdString());
            return chosenFolder;
        };
        services.reveal = [this](const fs::path& item) { revealed.push_back(item); };
        // Just the Cue Library hook is filled in. It notes the pack it was given and opens no
        // sheet, so a click can be checked by its argument.
        services.familyHooks = [this](const SoundLibraryService::UserLibraryPlace&) {
            selvy::ui::CueFamilyControls::Hooks hooks;
            hooks.openCueLibrary = [this](QWidget*, const std::optional<fs::path>& root, const std::string&) { cueLibraryRoots.push_back(root); };
            return hooks;
        };
        // The member is read when the question is asked, not when the window is built, so a test
        // can change its answer while a sheet is open.
        services.confirmRackReorder = [this](QWidget*) { return confirmReorder; };
        window = std::make_unique<SettingsWindow>(std::move(services));
        window->show();
        // The family controls are made some time after the window shows, so tests may use them
        // once this returns. It is an EXPECT because a fatal ASSERT needs a function that returns
        // void, and this one returns the window.
        EXPECT_TRUE(waitUntil([&] { return window->familyControls() != nullptr; }));
        return *window;
    }
    /// Watches the window's thread for file calls below the User Library.
    /// The window's Guide Cues sheet over a stock family whose pack holds `cues`, loaded; null
    /// when it does not open or load.
    PadMapSheet* padMapOver(std::initializer_list<const char*> cues)
    {
        const fs::path pack = harness.root() / "Pack";
        // Each cue becomes one short WAV whose file name is the cue's name, in the MAIN folder of
        // the Stock/English family.
        for (const char* cue : cues) selvy::test::writeTone(pack / "Stock/English/MAIN" / (std::string(cue) + ".wav"), 16);
        SoundLibraryService& sounds = harness.model().soundLibrary();
        // The pack and the voice are stored before the window opens, so the sheet finds this
        // family as the current one.
        sounds.setGuidePackURL(pack);
        sounds.setGuideVoice("Stock/English");
        open();
        window->openPadMap();
        PadMapSheet* sheet = window->padMap();
        // The sheet reads its cues after it opens, so its list is complete only once loading() is
        // false. A sheet that is missing skips the wait, and callers must check for null before
        // using the result.
        return sheet && waitUntil([&] { return !sheet->loading(); }) ? sheet : nullptr;
    }

    bool watch()
    {
        // The watcher is given a bare character pointer. Holding the text in a member keeps that
        // pointer good after this function returns. The result says whether the watch started, and
        // callers make the file-call check only if it did.
        m_watched = harness.userLibrary().string();
        const char* roots[] = {m_watched.c_str()};
        return testing::GuiThreadFileCalls::start(roots, 1);
    }
    // Searches the window and everything below it by object name, open sheets included, and gives
    // null when nothing matches. It needs open() to have run, as there is no window before that.
    template <typename T>
    T* child(const char* name) const
    {
        return window->findChild<T*>(name);
    }
    // Asks whether the widget would show if its window did, so the answer does not hang on the
    // desktop having drawn the window. A null widget counts as hidden: a row that was never built
    // and one that is merely hidden give the same result.
    static bool shown(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

    GuideASRStatus asrStatus;
    // Empty unless a test sets it, and then choosing Whisper counts a preload without loading
    // anything. It is read at the moment of the preload, so it must be set before the engine is
    // chosen.
    std::shared_ptr<SpeechModelHolder> holder;
    int preloads = 0;
    std::optional<fs::path> chosenFolder;
    std::vector<std::string> panels;
    std::vector<fs::path> revealed;
    std::vector<std::optional<fs::path>> cueLibraryRoots;  ///< the pack each Cue Library opened on
    bool confirmReorder = true;
    std::unique_ptr<SettingsWindow> window;

private:
    std::string m_watched;
};

// --- Cues --------------------------------------------------------------------------------------

struct CuesCase {
    // Becomes the end of the test's name, so it may hold letters and digits but no spaces or
    // punctuation.
    const char* name;
    // The first three flags set the scene: the two stored choices, and whether a family of
    // recordings exists on disk. The four after them say which rows must then show.
    bool ableSetCues;
    bool generate;
    bool families;
    bool voicePicker, familyControls, pluginCaption, performanceRow;
    // The beginning of the expected caption. It is compared only when the caption row is expected,
    // so the drum-rack cases leave it empty.
    const char* caption;
};

// GoogleTest finds this by the argument's namespace and prints the case by name in a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const CuesCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsCuesCard : public SettingsCards, public ::testing::WithParamInterface<CuesCase> {};

TEST_P(SettingsCuesCard, ShowsTheRowsOfTheChoice)
{
    const CuesCase& c = GetParam();
    if (c.families) {
        // Writing the file is not enough, because the service lists families from its last read.
        // The queued refresh has to finish before the window opens for the family to count.
        selvy::test::writeTone(guides() / "Choir/Alto/MAIN/Verse.wav", 16);
        bool read = false;
        harness.model().soundLibrary().refreshGuideVoicesQueued(std::nullopt, [&] { read = true; });
        ASSERT_TRUE(waitUntil([&] { return read; }));
    }
    harness.model().settings().controlTracks().setAbleSetCues(c.ableSetCues);
    harness.model().settings().controlTracks().setCuesGenerateVoice(c.generate);
    // The watch begins after the test has written its own files and before the window opens, so
    // the window's whole opening is covered.
    const bool watching = watch();
    open();
    EXPECT_EQ(shown(window->findChild<selvy::ui::CuesVoicePicker*>()), c.voicePicker);
    EXPECT_EQ(shown(window->familyControls()), c.familyControls);
    EXPECT_EQ(shown(child<QLabel>("pluginCaption")), c.pluginCaption);
    EXPECT_EQ(shown(child<QWidget>("performanceCueRow")), c.performanceRow);
    if (c.pluginCaption) {
        EXPECT_TRUE(child<QLabel>("pluginCaption")->text().startsWith(c.caption));
    }
    if (watching) testing::expectNoGuiThreadFileCalls();
}

// Each pair differs in one input. With the plugin, turning generate off adds the family controls
// and changes the caption. With the drum rack, adding a family brings in the performance row and
// leaves the rest alone. The voice picker goes with the plugin in both of its cases.
INSTANTIATE_TEST_SUITE_P(
    Choices, SettingsCuesCard,
    ::testing::Values(CuesCase{"PluginInItsOwnVoice", true, true, true, true, false, true, false, "The plugin speaks every cue"},
                      CuesCase{"PluginInTheFamilysVoice", true, false, true, true, true, true, false, "Your family\u2019s WAVs are copied"},
                      CuesCase{"DrumRackWithoutFamilies", false, true, false, false, true, false, false, ""},
                      CuesCase{"DrumRackWithAFamily", false, true, true, false, true, false, true, ""}),
    [](const ::testing::TestParamInfo<CuesCase>& param) { return std::string(param.param.name); });

TEST_F(SettingsCards, AStoredOffShowsAsAudioCuesAndIsStoredSoWithoutALoad)
{
    // Stored before the window opens, because the card turns the old value into its present one as
    // it comes up: "off" is shown as "+ Audio cues" and written back as "audio".
    harness.settings().set(asrEngineKey, "off");
    selvy::test::writeTone(guides() / "Choir/Alto/MAIN/Verse.wav", 16);
    bool read = false;
    harness.model().soundLibrary().refreshGuideVoicesQueued(std::nullopt, [&] { read = true; });
    ASSERT_TRUE(waitUntil([&] { return read; }));
    open();
    EXPECT_EQ(child<QComboBox>("asrEngine")->currentText(), "+ Audio cues");
    EXPECT_EQ(harness.settings().string(asrEngineKey), "audio");
    EXPECT_EQ(preloads, 0);
}

// One outcome of the load: whether the holder's factory returns an engine or throws, the state the
// status must end in, and the exact text the row must then show.
struct WhisperCase {
    const char* name;
    bool loads;
    GuideASRStatus::State end;
    const char* text;
};

void PrintTo(const WhisperCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsWhisper : public SettingsCards, public ::testing::WithParamInterface<WhisperCase> {};

TEST_P(SettingsWhisper, ChoosingWhisperShowsTheModelsStateAsItLoads)
{
    std::promise<void> release;
    // The factory below is kept as a copyable function object, and a plain future cannot be
    // copied, so the lambda captures a shared one.
    std::shared_future<void> released = release.get_future().share();
    // The load waits for the test; an early end of the test lets it go too.
    struct Letting {
        std::promise<void>& promise;
        bool done = false;
        void go()
        {
            // Setting a promise's value twice throws, and go() runs both from the test and from
            // the destructor, so the flag lets the first call alone through.
            if (!done) promise.set_value();
            done = true;
        }
        // A failed ASSERT leaves the test early. Without this release the load would wait for
        // good, and TearDown would hang waiting for the pool.
        ~Letting() { go(); }
    } letting{release};
    const bool loads = GetParam().loads;
    holder = std::make_shared<SpeechModelHolder>(
        [released, loads](const std::string&) -> std::shared_ptr<SpeechEngine> {
            // Runs on a pool thread and holds the load there, which gives the test time to see the
            // "Looking for" text before the outcome replaces it.
            released.wait();
            if (!loads) throw SpeechModelUnavailable("no engine here");
            return std::make_shared<SilentEngine>();
        },
        statusSinkFor(asrStatus));
    selvy::test::writeTone(guides() / "Choir/Alto/MAIN/Verse.wav", 16);
    bool read = false;
    harness.model().soundLibrary().refreshGuideVoicesQueued(std::nullopt, [&] { read = true; });
    ASSERT_TRUE(waitUntil([&] { return read; }));
    open();
    auto* engine = child<QComboBox>("asrEngine");
    auto* status = child<QLabel>("whisperStatus");
    EXPECT_FALSE(shown(status));
    EXPECT_EQ(status->text(), "");

    const int whisper = engine->findData("whisper");
    engine->setCurrentIndex(whisper);
    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the test
    // sends it by hand to reach what the card does on a choice.
    emit engine->activated(whisper);
    EXPECT_EQ(harness.settings().string(asrEngineKey), "whisper");
    // The preload is asked for during the choice itself, so its count is right at once. The status
    // text comes from the pool thread and has to be waited for.
    EXPECT_EQ(preloads, 1);
    ASSERT_TRUE(waitUntil([&] { return status->text() == "Looking for the speech model\u2026"; }));
    EXPECT_TRUE(shown(status));
    letting.go();
    ASSERT_TRUE(waitUntil([&] { return asrStatus.whisper() == GetParam().end; }));
    EXPECT_EQ(status->text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Loads, SettingsWhisper,
                         ::testing::Values(WhisperCase{"Ready", true, GuideASRStatus::State::ready, "Model ready"},
                                           WhisperCase{"Failed", false, GuideASRStatus::State::failed, "Not available on this system: audio cues only"}),
                         [](const ::testing::TestParamInfo<WhisperCase>& param) { return std::string(param.param.name); });

TEST_F(SettingsCards, TheOutputRowsStoreThePairsCodeAndMaster)
{
    open();
    auto* guide = child<QComboBox>("guideOutput");
    // findText gives -1 when no entry has this text, and the ASSERT stops the test before such an
    // index is used.
    const int pair = guide->findText("Ext. Out 7/8");
    ASSERT_GE(pair, 0);
    guide->setCurrentIndex(pair);
    emit guide->activated(pair);
    // The choice is stored as a number and not as the menu's text: "Ext. Out 7/8" becomes 1007,
    // and the menu's first entry, Master, becomes -1.
    EXPECT_EQ(harness.settings().object("ks12.guideOut"), 1007);
    auto* click = child<QComboBox>("clickOutput");
    click->setCurrentIndex(0);
    emit click->activated(0);
    EXPECT_EQ(click->currentText(), "Master");
    EXPECT_EQ(harness.settings().object("ks12.clickOut"), -1);
}

// --- Click -------------------------------------------------------------------------------------

TEST_F(SettingsCards, ReScanKeepsAHandSetPadAndAPitchChangeIsStoredOnce)
{
    SettingsWindow& shownWindow = open();
    ASSERT_TRUE(waitUntil([&] { return !shownWindow.clickPadRows().empty(); }));
    const std::vector<selvy::ui::ClickPadControls*> rows = shownWindow.clickPadRows();
    // The test needs two pads, one set by hand and one left alone, and indexes both rows below.
    ASSERT_GE(rows.size(), 2u);
    const std::string handSet = rows[0]->model().key();
    const std::string other = rows[1]->model().key();
    const fs::path clicks = selvy::GuidePack::clickSamplesFolderURL(harness.userLibrary());
    selvy::test::writeTone(clicks / "Classic" / "Classic - Accents.wav", 16);
    selvy::test::writeTone(clicks / "Wood" / "Wood - Accents.wav", 16);
    ClickSoundsService& sounds = harness.model().clickSounds();
    // Only the first pad gets a family by hand. After the re-scan it must still be Wood, while the
    // second pad, which had no choice of its own here, is given Classic.
    sounds.setClickPadFamilies({{handSet, "Wood"}});

    const bool watching = watch();
    bool scanned = false;
    QObject::connect(&sounds, &ClickSoundsService::clickTreeChanged, [&] { scanned = true; });
    shownWindow.rescanClickLibrary();
    ASSERT_TRUE(waitUntil([&] { return scanned; }));
    EXPECT_EQ(sounds.clickPadFamilies().at(handSet), "Wood");
    EXPECT_EQ(sounds.clickPadFamilies().at(other), "Classic");

    int stores = 0;
    // Connected after the re-scan has ended, so what the scan itself stores is not counted and one
    // step of the pitch must give exactly one signal.
    QObject::connect(&sounds, &ClickSoundsService::assigned, [&] { ++stores; });
    // The rows are asked for again after the re-scan instead of using the list taken before it.
    // Index 1 is still the pad whose key is in `other`.
    selvy::ui::ClickPadControls* row = shownWindow.clickPadRows()[1];
    row->pitchStepper()->stepUp();
    EXPECT_EQ(stores, 1) << "the pitch table alone is stored";
    EXPECT_EQ(sounds.clickPitches().at(other), 1);
    if (watching) testing::expectNoGuiThreadFileCalls();
}

// --- Ableton User Library ----------------------------------------------------------------------

TEST_F(SettingsCards, ChoosingAnEmptyFolderInstallsTheStockPacksThereAndAutoDetectTakesItBack)
{
    open();
    // The window finds the library's place after it opens, so the tag and the path are meaningful
    // only once there is a value.
    ASSERT_TRUE(waitUntil([&] { return window->userLibraryPlace().has_value(); }));
    auto* tag = child<QLabel>("customTag");
    EXPECT_TRUE(shown(tag)) << "the harness names its library through the override";
    const fs::path chosen = harness.root() / "Fresh Library";
    fs::create_directories(chosen);
    chosenFolder = chosen;
    window->chooseUserLibrary();
    EXPECT_EQ(panels.back(), "Choose your Ableton \u201cUser Library\u201d folder");
    // A place already exists from the opening, so waiting for any value would end at once.
    // Comparing the path waits for the new folder.
    ASSERT_TRUE(waitUntil([&] { return window->userLibraryPlace() && window->userLibraryPlace()->library == chosen; }));
    EXPECT_EQ(child<QLabel>("userLibraryPath")->text().toStdString(), chosen.string());
    EXPECT_TRUE(shown(tag));
    EXPECT_TRUE(shown(child<QPushButton>("useAutoDetected")));
    EXPECT_EQ(harness.model().soundLibrary().guidePackURL(), selvy::GuidePack::guideSamplesFolderURL(chosen));

    child<QPushButton>("useAutoDetected")->click();
    ASSERT_TRUE(waitUntil([&] { return window->userLibraryPlace() && !window->userLibraryPlace()->custom; }));
    // Going back to the detected library removes the stored override; the detected path is not
    // written in its place. The guide pack had followed the chosen folder without being set
    // separately.
    EXPECT_FALSE(harness.settings().object(selvy::GuidePack::userLibraryDefaultsKey));
    EXPECT_FALSE(shown(tag));
    EXPECT_FALSE(shown(child<QPushButton>("useAutoDetected")));
}

// --- AbleSet -----------------------------------------------------------------------------------

TEST_F(SettingsCards, TheAbleSetFolderRowAndItsClearButton)
{
    // The app's one folder panel, as the main window's choosers ask through it.
    shell.reset();
    // The folder panel is part of the services a model starts with, so the running one is stopped
    // and a new one started with the panel in place. The shell goes first because it sits on the
    // old model.
    harness.stop();
    ConverterServices converter;
    useAppFolderPanel(converter);
    harness.start(converter);
    harness.model().settings().setAbleSetTemplate(std::nullopt);
    open();
    auto* folder = child<QLabel>("ableSetFolder");
    EXPECT_EQ(folder->text(), "No AbleSet folder");
    EXPECT_FALSE(shown(child<QToolButton>("clearAbleSetFolder")));
    const fs::path stage = harness.root() / "Stage AbleSet";
    fs::create_directories(stage);
    {
        // This answer lives only inside the block, so the cancelled panel is over before the next
        // answer takes its place.
        testing::FolderPanelAnswer cancel(std::nullopt);
        child<QPushButton>("chooseAbleSetFolder")->click();
        EXPECT_EQ(cancel.asked, 1);
        EXPECT_EQ(folder->text(), "No AbleSet folder") << "a cancelled panel changes nothing";
    }
    testing::FolderPanelAnswer answer(stage);
    child<QPushButton>("chooseAbleSetFolder")->click();
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.title.toStdString(), "Choose the AbleSet folder to copy into each converted song");
    EXPECT_EQ(answer.acceptLabel.toStdString(), "Choose");
    EXPECT_TRUE(panels.empty()) << "the window's own chooser is only the User Library's";
    EXPECT_EQ(folder->text(), "AbleSet: Stage AbleSet");
    // The defaults hold the folder's full path, while the row shows just its last part, "Stage
    // AbleSet". Clearing removes the key altogether.
    EXPECT_EQ(harness.settings().string("ks12.ableSet"), stage.string());
    child<QToolButton>("clearAbleSetFolder")->click();
    EXPECT_EQ(folder->text(), "No AbleSet folder");
    EXPECT_FALSE(harness.settings().object("ks12.ableSet"));
}

// --- OSC Commands ------------------------------------------------------------------------------

TEST_F(SettingsCards, OscSourcesAreAddedEditedDeletedAndTheScrapedPathsCleared)
{
    OscService& osc = harness.model().osc();
    // An empty list stored before the window opens, so that Refresh starts disabled and the added
    // row alone can enable it.
    osc.setOscSourceURLs({});
    open();
    auto* refresh = child<QPushButton>("oscRefresh");
    EXPECT_FALSE(refresh->isEnabled());
    child<QPushButton>("addOscSource")->click();
    EXPECT_TRUE(refresh->isEnabled()) << "an empty entry enables it";
    bool done = false;
    // The one entry is empty, so there is nothing to read. The scan still calls back, and the
    // status asks for a URL.
    osc.refreshOSCCommands([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(child<QLabel>("oscRefreshStatus")->text(), "Add a URL first.");

    osc.setOscSourceURLs({"https://a/osc", "https://b/osc", "https://c/osc"});
    std::vector<QToolButton*> deletes;
    for (QWidget* row : window->findChildren<QWidget*>("oscSourceRow"))
        if (auto* remove = row->findChild<QToolButton*>()) deletes.push_back(remove);
    // Setting the list rebuilds the rows at once, one per address. The count is checked before the
    // second button is used.
    ASSERT_EQ(deletes.size(), 3u);
    // Deleting the middle of three shows that a button removes its own row: a and c remain in
    // their order, both in the service and in the defaults.
    deletes[1]->click();
    EXPECT_EQ(osc.oscSourceURLs(), (std::vector<std::string>{"https://a/osc", "https://c/osc"}));
    EXPECT_EQ(harness.settings().object("ks12.oscSourceURLs"), (nlohmann::json{"https://a/osc", "https://c/osc"}));

    std::vector<std::string> scraped;
    for (int i = 0; i < 12; ++i) scraped.push_back("/scraped/" + std::to_string(i));
    // The number of suggestions without any scraped path. Once the twelve are cleared, the count
    // shown must be back at this figure.
    const std::size_t before = osc.oscCommandSuggestions().size();
    osc.setOscFetchedCommands(scraped);
    auto* clear = child<QPushButton>("clearScraped");
    EXPECT_EQ(clear->text(), "Clear scraped (12)");
    EXPECT_TRUE(shown(clear));
    clear->click();
    EXPECT_TRUE(osc.oscFetchedCommands().empty());
    // Clearing stores an empty list and keeps the key, unlike the AbleSet folder, whose key goes
    // when it is cleared.
    EXPECT_EQ(harness.settings().object("ks12.oscFetched"), nlohmann::json::array());
    EXPECT_FALSE(shown(clear));
    EXPECT_EQ(child<QLabel>("oscCommandCount")->text().toStdString(), std::to_string(before) + " commands available");
}

// --- Guide pad map and drum-rack reorder ----------------------------------------------------

/// The settings window over a model that reads pages through the app's own network fetcher.
class SettingsOscOverTheNetwork : public SettingsCards {
protected:
    void SetUp() override
    {
        // The harness is given the address of a member, so the fetcher has to stay alive for as
        // long as the model may read pages.
        harness.useFetcher(&fetcher);
        SettingsCards::SetUp();
    }
    /// Presses Refresh as the user does and waits for the scan's last status line.
    std::string refreshAndWait()
    {
        OscService& osc = harness.model().osc();
        child<QPushButton>("oscRefresh")->click();
        // This relies on the click having marked the scan as running before it returns; otherwise
        // the wait would end at once and the label would still hold the earlier message. The
        // window must be open first.
        EXPECT_TRUE(waitUntil([&] { return !osc.oscRefreshing(); }));
        return child<QLabel>("oscRefreshStatus")->text().toStdString();
    }
    NetworkPageFetcher fetcher{NetworkPageFetcher::Limits{64 * 1024, 5000}};
};

TEST_F(SettingsOscOverTheNetwork, RefreshReadsThePagesAndSaysWhenNoneCouldBeReached)
{
    OscService& osc = harness.model().osc();
    const QUrl closed = testing::LoopbackPageServer::closedAddress();
    // The message puts the address in curly quotes, so the expected text is built the same way and
    // used in both failure messages.
    const std::string closedRow = "\u201c" + closed.toString().toStdString() + "\u201d";
    osc.setOscSourceURLs({closed.toString().toStdString()});
    open();
    EXPECT_EQ(refreshAndWait(),
              "Couldn\u2019t reach the page " + closedRow + ". Check the address and the network connection, then Refresh again.");
    EXPECT_TRUE(osc.oscFetchedCommands().empty());

    testing::LoopbackPageServer page("<p>Send /global/play or /setlist/go</p>", false);
    osc.setOscSourceURLs({page.url().toString().toStdString(), closed.toString().toStdString()});
    // One page that fails does not lose what the others gave: the two paths are kept and the
    // status names the page that was not reached.
    EXPECT_EQ(refreshAndWait(), "Added 2 commands. Couldn\u2019t reach 1 of the 2 pages: " + closedRow + ".");
    EXPECT_EQ(osc.oscFetchedCommands(), (std::vector<std::string>{"/global/play", "/setlist/go"}));
    osc.setOscSourceURLs({page.url().toString().toStdString()});
    // Both paths on this page are known from the scan before, so reading it again adds nothing.
    // The count in the message is of new commands, not of those found.
    EXPECT_EQ(refreshAndWait(), "No new commands found.");
}

TEST_F(SettingsOscOverTheNetwork, ASourceTypedInIsReadWholeAnErrorPageToo)
{
    OscService& osc = harness.model().osc();
    // One empty source gives one row whose field can be typed into, without pressing the add
    // button.
    osc.setOscSourceURLs({""});
    open();
    const QList<QWidget*> rows = window->findChildren<QWidget*>("oscSourceRow");
    ASSERT_EQ(rows.size(), 1);
    auto* field = rows.front()->findChild<QLineEdit*>();
    const auto typeSource = [field](const QString& address) {
        // Selecting everything first makes the typed address replace the former one. The same
        // field is used for the whole test, so typing must not rebuild its row.
        field->selectAll();
        QTest::keyClicks(field, address);
    };

    // Text that is no address is treated like an empty row: nothing is fetched and the status is
    // the same.
    typeSource("not a url");
    EXPECT_EQ(refreshAndWait(), "Add a URL first.");

    // A page the server does not have still answers: its error page is read like any other.
    testing::LoopbackPageServer missing("<h1>Not Found</h1> Try /home/start", false, "404 Not Found");
    typeSource(missing.url().toString());
    EXPECT_EQ(refreshAndWait(), "Added 1 command.");
    EXPECT_EQ(osc.oscFetchedCommands(), std::vector<std::string>{"/home/start"});

    testing::LoopbackPageServer page("<p>Send <code>/global/play</code></p>", false);
    typeSource(page.url().toString());
    EXPECT_EQ(refreshAndWait(), "Added 2 commands.");
    // The second page adds two: /global/play, and /code out of the closing code tag, while the
    // closing p tag adds nothing. /home/start stays from the page before, although its address is
    // no longer in the list, and the three stand in alphabetical order.
    EXPECT_EQ(osc.oscFetchedCommands(), (std::vector<std::string>{"/code", "/global/play", "/home/start"}));
}

TEST_F(SettingsOscOverTheNetwork, AFileRowAmongWebPagesIsReadToo)
{
    OscService& osc = harness.model().osc();
    osc.setOscSourceURLs({"", ""});
    open();
    const QList<QWidget*> rows = window->findChildren<QWidget*>("oscSourceRow");
    ASSERT_EQ(rows.size(), 2);
    testing::LoopbackPageServer page("Send /global/play", false);
    const fs::path notes = harness.root() / "osc notes.txt";
    testing::writeFileBytes(notes, "Also /setlist/go");
    // The file's name has a space, which full encoding writes as %20, so what is typed is already
    // a complete file address and can be compared with what is stored.
    const QString fileRow = QUrl::fromLocalFile(QString::fromStdString(notes.string())).toString(QUrl::FullyEncoded);
    QTest::keyClicks(rows[0]->findChild<QLineEdit*>(), page.url().toString());
    QTest::keyClicks(rows[1]->findChild<QLineEdit*>(), fileRow);
    // Checks that both typed addresses reached the service unchanged, so a failure in the scan
    // below cannot come from the typing.
    ASSERT_EQ(osc.oscSourceURLs(), (std::vector<std::string>{page.url().toString().toStdString(), fileRow.toStdString()}));
    EXPECT_EQ(refreshAndWait(), "Added 2 commands.");
    EXPECT_EQ(osc.oscFetchedCommands(), (std::vector<std::string>{"/global/play", "/setlist/go"}));
}

TEST_F(SettingsCards, ThePadMapListsTheStoredOrderFirstMarksImportedCuesAndStoresADrag)
{
    // A pack of its own beside the User Library, so TAG is known only as the family's own recording.
    const fs::path pack = harness.root() / "Pack";
    for (const char* cue : {"Bridge", "Chorus", "Intro", "Verse"}) selvy::test::writeTone(pack / "Stock/English/MAIN" / (std::string(cue) + ".wav"), 16);
    const fs::path imported = selvy::GuidePack::importedFolderURL("Stock/English", harness.userLibrary());
    selvy::test::writeTone(imported / "TAG.wav", 16);
    SoundLibraryService& sounds = harness.model().soundLibrary();
    sounds.setGuidePackURL(pack);
    sounds.setGuideVoice("Stock/English");
    // The stored names are in capitals and the files' are not, which shows that the two are
    // matched without regard to case.
    harness.model().songChoices().setCueOrder({"VERSE", "CHORUS"});
    open();
    const bool watching = watch();
    window->openPadMap();
    PadMapSheet* sheet = window->padMap();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return !sheet->loading(); }));
    std::vector<std::string> names;
    for (const PadMap::CueEntry& entry : sheet->items()) names.push_back(entry.name);
    // Verse and Chorus lead because they are stored. The cues the order does not name follow
    // alphabetically, and TAG, from the imported folder, is sorted among them and not put apart.
    EXPECT_EQ(names, (std::vector<std::string>{"Verse", "Chorus", "Bridge", "Intro", "TAG"}));
    EXPECT_EQ(sheet->list()->topLevelItem(4)->text(2), "imported");
    EXPECT_EQ(sheet->titleLabel()->text(), "Guide Cues \u2014 Stock \u25B8 English") << "the family as its menus name it";
    EXPECT_EQ(sheet->cueCountLabel()->text(), "5 cues: drag to reorder");

    // Takes the row at index 4, TAG, to the top. The drag stores the full list of five in
    // capitals, where two names were stored before, while the sheet goes on showing each cue's own
    // spelling.
    sheet->moveRows({4}, 0);
    EXPECT_EQ(harness.model().songChoices().cueOrder(), (std::vector<std::string>{"TAG", "VERSE", "CHORUS", "BRIDGE", "INTRO"}));
    EXPECT_EQ(PadMap::names(sheet->items()), (std::vector<std::string>{"TAG", "Verse", "Chorus", "Bridge", "Intro"}));

    // An order stored elsewhere (the drum-rack reorder applies one) is the open list's at once.
    harness.model().songChoices().setCueOrder({"intro", "BRIDGE"});
    // The new order names two cues, so these lead and Chorus, TAG and Verse fall back to the
    // alphabet. Nothing of the earlier drag remains.
    EXPECT_EQ(PadMap::names(sheet->items()), (std::vector<std::string>{"Intro", "Bridge", "Chorus", "TAG", "Verse"}));
    EXPECT_EQ(sheet->list()->topLevelItem(0)->text(1), "Intro");
    // The pad count comes later than the list. Waiting for it keeps the work behind it inside the
    // watched time.
    ASSERT_TRUE(waitUntil([&] { return sheet->padCountLabel()->text().endsWith("pads used"); }));
    if (watching) testing::expectNoGuiThreadFileCalls();
}

TEST_F(SettingsCards, ThePadMapShowsACountInWithTheSlashItsFileCouldNotHold)
{
    // The stock family's files write a count-in's meter with a dash.
    PadMapSheet* sheet = padMapOver({"English Female - COUNTIN 4-4", "English Female - Verse"});
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->list()->topLevelItemCount(), 2);
    // The name loses the "English Female - " in front and its 4-4 becomes 4/4, while the column
    // for the file keeps the full name as it is on disk.
    EXPECT_EQ(sheet->list()->topLevelItem(0)->text(1), "COUNTIN 4/4") << "as the drum-rack reorder names its pad";
    EXPECT_EQ(sheet->list()->topLevelItem(0)->text(3), "English Female - COUNTIN 4-4.wav") << "the file keeps its own name";
    EXPECT_EQ(sheet->list()->topLevelItem(1)->text(1), "Verse");
}

TEST_F(SettingsCards, ThePadMapsMoveButtonsWaitForAChosenRowAndKeepItChosenAsItMoves)
{
    PadMapSheet* sheet = padMapOver({"Bridge", "Chorus", "Intro"});
    ASSERT_TRUE(sheet);
    auto* up = sheet->findChild<QPushButton*>("moveUp");
    auto* down = sheet->findChild<QPushButton*>("moveDown");
    ASSERT_TRUE(up && down);
    ASSERT_EQ(sheet->list()->topLevelItemCount(), 3);
    EXPECT_FALSE(up->isEnabled()) << "nothing is chosen yet";
    EXPECT_FALSE(down->isEnabled());

    // The list starts in alphabetical order, so row 0 is Bridge. Two presses of Down carry it
    // through the middle to the end, and each press stores the new order.
    sheet->list()->topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(up->isEnabled()) << "the top row goes no higher";
    EXPECT_TRUE(down->isEnabled());
    down->click();
    EXPECT_EQ(harness.model().songChoices().cueOrder(), (std::vector<std::string>{"CHORUS", "BRIDGE", "INTRO"}));
    // Checked before front() is used, since a move that dropped the selection would leave an empty
    // list.
    ASSERT_EQ(sheet->list()->selectedItems().size(), 1);
    EXPECT_EQ(sheet->list()->selectedItems().front()->text(1), "Bridge") << "the moved row stays chosen";
    EXPECT_TRUE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    down->click();
    EXPECT_EQ(harness.model().songChoices().cueOrder(), (std::vector<std::string>{"CHORUS", "INTRO", "BRIDGE"}));
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled()) << "the bottom row goes no lower";

    sheet->list()->clearSelection();
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
}

TEST_F(SettingsCards, TheCueLibraryOpensOnTheGuidePackStoredSinceTheWindowOpened)
{
    open();
    const fs::path pack = harness.root() / "Pack";
    selvy::test::writeTone(pack / "Stock/English/MAIN/Verse.wav", 16);
    // The pack changes after the window is up, so the button must pass on the pack as it is at the
    // click and not one remembered from the opening.
    harness.model().soundLibrary().setGuidePackURL(pack);
    QPushButton* cueLibrary = nullptr;
    // The controls and the button are looked up afresh on each try, as they may not be there yet,
    // and the button counts only once it is enabled. It is found by its accessible name.
    ASSERT_TRUE(waitUntil([&] {
        if (!window->familyControls()) return false;
        for (QPushButton* button : window->familyControls()->findChildren<QPushButton*>())
            if (button->accessibleName() == "Cue Library") cueLibrary = button;
        return cueLibrary && cueLibrary->isEnabled();
    }));
    cueLibrary->click();
    ASSERT_EQ(cueLibraryRoots.size(), 1u);
    EXPECT_EQ(cueLibraryRoots.front(), pack);
}

TEST_F(SettingsCards, AnOpenCueLibraryListsFamiliesInstalledElsewhereAndAFamilyItMakesReachesTheFamilyList)
{
    SoundLibraryService& sounds = harness.model().soundLibrary();
    selvy::test::writeTone(guides() / "Mia" / "MAIN" / "CHORUS.wav", 16);
    open();
    // These are the app's own hooks, not the fixture's recording ones, so a real sheet opens. The
    // window is passed as its parent, which is how findChild gets hold of it.
    const selvy::ui::CueFamilyControls::Hooks hooks =
        cueFamilyHooks(harness.userLibrary(), &harness.model().fileWork(), nullptr, &harness.settings(), &sounds);
    hooks.openCueLibrary(window.get(), std::nullopt, sounds.guideVoice());
    // QPointer turns to null when the sheet is deleted, so a sheet that has gone cannot be taken
    // for an open one.
    QPointer<selvy::ui::CueLibrarySheet> sheet = window->findChild<selvy::ui::CueLibrarySheet*>();
    ASSERT_TRUE(sheet);
    selvy::ui::CueLibraryModel& library = sheet->model();
    ASSERT_TRUE(waitUntil([&] { return !library.loading() && !library.families().empty(); }));
    const auto lists = [](const std::vector<std::string>& families, const std::string& family) {
        return std::find(families.begin(), families.end(), family) != families.end();
    };

    // Another app installs a family; the folder watcher's news reaches the open sheet.
    selvy::test::writeTone(guides() / "Anna" / "MAIN" / "VERSE.wav", 16);
    // The test gives the watcher's news itself by calling the service, so the result does not
    // depend on how quickly the system reports a new folder.
    sounds.guideFamiliesDidChange();
    // Waits for the reading to end as well as for Anna to be listed, so the new family below is
    // not made in the middle of a read.
    EXPECT_TRUE(waitUntil([&] { return lists(library.families(), "Anna") && !library.loading(); }));
    EXPECT_TRUE(lists(sounds.guideVoices(), "Anna"));

    // A family made in the sheet is offered by the Cues card at once, watcher or not.
    library.newFamily("Cleo");
    EXPECT_TRUE(waitUntil([&] { return lists(sounds.guideVoices(), "Cleo"); }));
    EXPECT_EQ(library.selectedFamily(), "Cleo");
    sheet->close();
}

TEST_F(SettingsCards, TheRackReorderStoresNothingOnCancelAndBothOrdersOnApply)
{
    open();
    window->openPadMap();
    ASSERT_TRUE(window->padMap());
    RackReorderSheet* sheet = window->padMap()->openRackReorder();
    ASSERT_TRUE(waitUntil([&] { return sheet->loaded(); }));
    ASSERT_GE(sheet->layout().items.size(), 2u);
    // An order another app stores shows in the open sheet, until the user moves a pad here.
    const std::vector<std::string> listed = RackReorder::appliedOrder(sheet->layout().items);
    const std::vector<std::string> reversed(listed.rbegin(), listed.rend());
    // The sheet has no moves of its own yet, so it takes over the reversed order as soon as it is
    // stored.
    harness.model().soundLibrary().setGuidePadOrder(reversed);
    EXPECT_EQ(RackReorder::appliedOrder(sheet->layout().items), reversed);
    // The target is a position to insert at, and the number of items means after the last one, so
    // the first pad goes to the end.
    sheet->moveRows({0}, sheet->layout().items.size());
    const RackReorder::Layout moved = sheet->layout();
    harness.model().soundLibrary().setGuidePadOrder(listed);
    EXPECT_EQ(sheet->layout(), moved) << "the moves made here stand";
    // This is the order stored last, `listed`, which differs from what the sheet shows after its
    // move. Cancel must leave it as it is.
    const std::vector<std::string> before = harness.model().soundLibrary().guidePadOrder();
    QPointer<RackReorderSheet> cancelled(sheet);
    sheet->cancelButton()->click();
    EXPECT_EQ(harness.model().soundLibrary().guidePadOrder(), before);

    sheet = window->padMap()->openRackReorder();
    ASSERT_TRUE(waitUntil([&] { return sheet->loaded(); }));
    sheet->moveRows({0}, sheet->layout().items.size());
    const std::vector<std::string> expected = RackReorder::appliedOrder(sheet->layout().items);
    // The sheet stays open with its moves when the confirmation is refused, so the same Apply
    // button can be pressed again below with the other answer.
    confirmReorder = false;
    sheet->applyButton()->click();
    EXPECT_EQ(harness.model().soundLibrary().guidePadOrder(), before) << "the confirmation's Cancel stores nothing";
    confirmReorder = true;
    sheet->applyButton()->click();
    EXPECT_EQ(harness.model().soundLibrary().guidePadOrder(), expected);
    // Apply writes one order to two places, the rack's pads and the cue order that the Guide Cues
    // sheet lists by.
    EXPECT_EQ(harness.model().songChoices().cueOrder(), expected);
}

// --- Artist initials ---------------------------------------------------------------------------

TEST_F(SettingsCards, InitialsAreAddedReplacedByAnotherSpellingAndTheLastRemovalDeletesTheFile)
{
    open();
    const fs::path store = selvy::ArtistInitials::file(harness.userLibrary());
    ArtistInitialsCard* card = window->artistInitials();
    ASSERT_TRUE(waitUntil([&] { return !card->loading(); }));
    EXPECT_TRUE(shown(card->emptyLabel()));
    const bool watching = watch();
    card->artistField()->setText("Virud & Zuririrar");
    // The rule takes the first letter of each name and keeps the sign between them. Add stays
    // disabled because the initials field is still empty.
    EXPECT_EQ(card->ruleLabel()->text(), "rule: V&Z");
    EXPECT_FALSE(card->addButton()->isEnabled());
    card->initialsField()->setText("SG");
    card->addButton()->click();
    // The field is emptied on the click itself, before the entry is stored; the entry can be read
    // once loading has ended.
    EXPECT_EQ(card->artistField()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return !card->loading(); }));
    ASSERT_EQ(card->entries().size(), 1u);
    auto* ruleSays = card->findChild<QLabel*>("ruleSays");
    ASSERT_TRUE(ruleSays);
    // The note appears because the stored SG differs from the rule's V&Z.
    EXPECT_EQ(ruleSays->text(), "\u00b7 rule says V&Z");

    // Other capitals and extra spaces still mean the same artist, so this replaces the entry and
    // the count stays at one. The new initials equal the rule's, so the note goes.
    card->artistField()->setText("virud   & ZURIRIRAR");
    card->initialsField()->setText("V&Z");
    card->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !card->loading(); }));
    ASSERT_EQ(card->entries().size(), 1u);
    EXPECT_EQ(card->entries()[0].initials, "V&Z");
    EXPECT_FALSE(card->findChild<QLabel*>("ruleSays"));

    card->removeOverride(card->entries()[0].artist);
    ASSERT_TRUE(waitUntil([&] { return !card->loading(); }));
    EXPECT_TRUE(card->entries().empty());
    EXPECT_TRUE(shown(card->emptyLabel()));
    if (watching) testing::expectNoGuiThreadFileCalls();
    // With the last entry removed, the store itself is deleted; an empty one is not left behind.
    EXPECT_FALSE(onDisk(store));
}

TEST_F(SettingsCards, AddIsOffOnlyWhileAFieldIsBlankAndInitialsAreStoredAsTyped)
{
    // A "/" or dots in the initials are the file names' business: a song's short name makes its
    // "/" a "_" where it names a file. The card stores what was typed.
    open();
    const fs::path store = selvy::ArtistInitials::file(harness.userLibrary());
    ArtistInitialsCard* card = window->artistInitials();
    ASSERT_TRUE(waitUntil([&] { return !card->loading(); }));
    card->artistField()->setFocus();
    QTest::keyClicks(card->artistField(), "Harbor Choir");
    testing::typeOver(card->initialsField(), "   ", testing::KeyArrival::keyboard);
    EXPECT_FALSE(card->addButton()->isEnabled()) << "initials of blanks";
    // Return does what Add does, so with Add disabled it must store nothing, and no file may
    // appear.
    QTest::keyClick(card->initialsField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !card->loading(); }));
    EXPECT_FALSE(onDisk(store));

    for (const char* typed : {"A/B", "..", "...", "/"}) {
        SCOPED_TRACE(typed);
        // An add empties the artist field, so the name is typed again from the second round on. In
        // the first round it is still there, since the blank initials added nothing.
        if (card->artistField()->text().isEmpty()) QTest::keyClicks(card->artistField(), "Harbor Choir");
        testing::typeOver(card->initialsField(), typed, testing::KeyArrival::keyboard);
        EXPECT_TRUE(card->addButton()->isEnabled());
        // Return in the field is Add's key.
        QTest::keyClick(card->initialsField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !card->loading(); }));
        // Each round replaces the initials of the same artist, so there is one entry throughout,
        // and it holds exactly the characters typed.
        ASSERT_EQ(card->entries().size(), 1u);
        EXPECT_EQ(card->entries()[0].artist, "Harbor Choir");
        EXPECT_EQ(card->entries()[0].initials, typed);
        EXPECT_EQ(card->initialsField()->text(), "");
    }
    // Reads the store from disk on another thread, past the card's own list. Of the four rounds
    // the last one, "/", is what remains.
    EXPECT_EQ(std::async(std::launch::async, [&] { return selvy::ArtistInitials::all(harness.userLibrary()); }).get(),
              (std::map<std::string, std::string>{{"Harbor Choir", "/"}}));
}

}  // namespace
}  // namespace kestrova
