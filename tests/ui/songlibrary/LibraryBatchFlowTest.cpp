// The Song Library's batch operations as the window drives them, over the library model and
// songs on disk: the question, the progress over the library, Stop, the results, the messages,
// and nothing started while a run works. The core rewrites are stood in for by a recorder that
// holds each song until the test lets it go, so the progress can be read song by song.
#include "songlibrary/views/CuePaletteEditor.h"
#include "songlibrary/views/LibraryBatchViews.h"
#include "shell/views/LibraryBatchSetup.h"
#include "songlibrary/views/LibraryDetailPage.h"
#include "songlibrary/views/LibrarySongList.h"
#include "songlibrary/views/SongLibraryView.h"
#include "songlibrary/views/SongRenameSheet.h"
#include "common/views/ViewParts.h"
#include "shell/ConverterModel.h"
#include "songlibrary/LibraryBatchFlows.h"
#include "batch/LibraryDialogTexts.h"
#include "batch/LibrarySongOps.h"
#include "model/ModelHarness.h"
#include "model/ModelTestSupport.h"
#include "songlibrary/SongLibraryModel.h"

#include "convert/SongBuild.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "library/SetIdentity.h"
#include "library/SongRenamer.h"
#include "liveset/ALSDocument.h"
#include "liveset/BuildError.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "packs/HostEnvironment.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "support/ParamNames.h"
#include "ui/AccessibleActions.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/LoopWatch.h"
#include "ui/TypeKeyByKey.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QAbstractButton>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::waitUntil;
using testing::readFileBytes;
using testing::writeFileBytes;

/// The core calls of a run, recorded; each song waits while `held` is set. A conversion to the
/// Cues plug-in or back rewrites the song's card as the core would, so the library reads the
/// new guide kind.
class HeldOps : public LibraryCoreOps {
public:
    // Cards are read and written with this environment. It is the one the fixture uses in
    // addSong(), so a card written by either is found by the other.
    explicit HeldOps(selvy::Environment environment) : m_environment(std::move(environment)) {}

    // Atomic because the test's thread sets it while the run's thread polls it in hold(). It has
    // to be set before the run is confirmed, or the first song may be through before the test
    // looks.
    std::atomic<bool> held{false};
    // How many calls are inside hold() now. A test that waits for 1 knows that the run has reached
    // a song, and that it stands still there as long as held is set.
    std::atomic<int> inHand{0};
    /// The song folders whose conversion to the Cues plug-in fails; changed only between runs.
    std::set<std::string> failing;

    // Returns a copy made under the lock, so a test can read the log while a run is still adding
    // to it.
    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // The Live version is taken from the song's card, because addSong() writes sets that can't be
    // opened. A song without a readable card gives 0.
    int64_t savedByLiveMajor(const fs::path& set) override
    {
        const auto card = selvy::songcard::readSongCard(set, m_environment);
        return card ? card->liveMajor : 0;
    }
    // Just noted: no .bak file is made, and the call doesn't wait on held. Tests look at its place
    // in the log, ahead of the rewrite of the same song.
    void backUp(const fs::path& set) override { note("backUp " + set.parent_path().filename().string()); }
    // The call is logged and held before the failure is thrown, so a failing song still shows in
    // calls() and in the progress. Its card isn't touched, which leaves it on the drum-rack guide
    // for a later run to try again. A song that goes through reads as an AbleSet Cues song from
    // its card afterwards.
    selvy::cards::CueRecordingReport convertToCues(const fs::path& set, const selvy::cards::AbleSetCuesLanes&) override
    {
        hold("toCues", set);
        // As the core says a set that lost its guide track in Live.
        if (failing.count(set.parent_path().filename().string())) throw selvy::liveset::BuildError::trackNotFound("+GUIDE");
        setGuide(set, "ableSetCues");
        return {};
    }
    void convertToDrumRack(const fs::path& set, const selvy::cards::DrumRackLanes&) override
    {
        hold("toDrumRack", set);
        setGuide(set, "drumRack");
    }
    // The set stays as it is. The step hands back the card that is on disk now, so the run has a
    // result to show without any rewrite having been done.
    ConsistentStep makeConsistent(const fs::path& set, const ConsistentInputs&) override
    {
        hold("makeConsistent", set);
        return {selvy::songcard::readSongCard(set, m_environment), {}};
    }
    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path& set, const std::string&, const std::string&) override
    {
        hold("refreshCard", set);
        return selvy::songcard::readSongCard(set, m_environment);
    }
    // Unlike the conversions, this does the core's real work once the wait is over: the backup is
    // put back on disk, so the restore tests can compare the files byte by byte.
    selvy::SongBackup::RestoreReport restore(const fs::path& set) override
    {
        hold("restore", set);
        return selvy::SongBackup::restore(set);
    }
    // Left out of the log, so the expected call lists need no entry for the mere reading of a
    // card.
    std::optional<selvy::songcard::SongCard> currentCard(const fs::path& set) override
    {
        return selvy::songcard::readSongCard(set, m_environment);
    }
    int rematchInstruments(const fs::path& set, const ConsistentInputs& inputs) override
    {
        {
            // The block gives the lock back before hold(), whose note() takes the same mutex:
            // std::mutex can't be locked twice by one thread, so keeping it would hang here. It
            // would also block calls() for as long as the song is held.
            std::lock_guard lock(m_mutex);
            m_rematchVoices.push_back(inputs.voice);
        }
        hold("rematch", set);
        return 1;
    }
    std::vector<std::string> rematchVoices()
    {
        std::lock_guard lock(m_mutex);
        return m_rematchVoices;
    }

private:
    void note(const std::string& call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    // Logs the call first and raises inHand after, so once a test sees inHand at 1 the entry is
    // already in calls(). The wait is a 2 ms poll, and with held false the call passes straight
    // through. An entry is the kind of call and the song's folder name, such as "toCues Alpha | |
    // 120 BPM | 4:4".
    void hold(const std::string& what, const fs::path& set)
    {
        note(what + " " + set.parent_path().filename().string());
        ++inHand;
        while (held) QThread::msleep(2);
        --inHand;
    }
    void setGuide(const fs::path& set, const std::string& guide)
    {
        // Changes the guide kind and writes the rest of the card back as it was read. A song
        // without a readable card is left alone.
        auto card = selvy::songcard::readSongCard(set, m_environment);
        if (!card) return;
        card->guide = guide;
        selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(*card), set, m_environment);
    }

    selvy::Environment m_environment;
    // Guards both lists below: the run's thread adds to them while the test's thread copies them
    // out.
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_rematchVoices;
};

/// The bytes of the smallest set Live opens, told apart by `mark`: a restore puts back only a
/// backup that reads as a set.
std::string smallestSet(const std::string& mark)
{
    // The mark goes into the Revision attribute, so two marks give different bytes, and a byte
    // comparison tells whose backup ended up in a set's place.
    return selvy::ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Revision=\"" + mark +
                                         "\"><LiveSet/></Ableton>\n",
                                     "set")
        .gzipped("set");
}

class LibraryBatchFlow : public ::testing::Test {
protected:
    // Saves are queued before the model starts, so the settings are written that way from the
    // first one on. open() isn't called here, because a test first adds its songs and sets the
    // switches that decide how the window is wired.
    void SetUp() override
    {
        // The defaults are written on a queue of their own, as the app writes them.
        harness.queueSaves(true);
        model = &harness.start();
        environment = selvy::environmentFor(harness.userLibrary(), &harness.settings());
        fs::create_directories(root);
    }
    // The gates open first: a worker asleep on scansHeld or held would otherwise keep the waits
    // below from ending, which matters when an ASSERT left a test early. Then the window goes, the
    // runner and the pool are drained, and what they worked with goes after. The runner pointer is
    // cleared before the library that owns the runner is destroyed.
    void TearDown() override
    {
        scansHeld = false;
        if (ops) ops->held = false;
        view.reset();
        if (runner) runner->waitForWorker();
        workers.waitForDone();
        flows.reset();
        runner = nullptr;
        library.reset();
        harness.stop();
    }

    // Without arguments this is a song that can be converted: current card version, saved by Live
    // 12, on the drum-rack guide. Passing 11 gives a song the library treats as locked, and
    // "ableSetCues" one that is on the plug-in already. Tests start from here and change a field
    // or two.
    static selvy::songcard::SongCard card(int64_t liveMajor = 12, std::string guide = "drumRack")
    {
        selvy::songcard::SongCard made;
        made.version = selvy::songcard::SongCard::currentVersion;
        made.liveMajor = liveMajor;
        made.guide = std::move(guide);
        made.click = "drumRack";
        made.sections = {{0, "INTRO"}, {16, "VERSE"}};
        made.cues = {{0, "INTRO"}};
        return made;
    }

    /// A finished song: its folder, a set (not one Live could open: no core call reads it
    /// here) and its card.
    fs::path addSong(const std::string& title, const selvy::songcard::SongCard& songCard, std::string folder = {})
    {
        // "Alpha" gives the folder "Alpha | | 120 BPM | 4:4" with Alpha.als inside; the second
        // part of the name is left blank. This folder name is what the call log and the dialogs
        // show for the song.
        if (folder.empty()) folder = title + " | | 120 BPM | 4:4";
        const fs::path set = root / folder / (title + ".als");
        writeFileBytes(set, "set of " + title);
        EXPECT_TRUE(selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(songCard), set, environment));
        return set;
    }

    /// A song converted from a small download, as Live would open it.
    fs::path buildSong()
    {
        // Two seconds and two stems keep the build short. The song goes through the real
        // conversion from a download into root, so unlike one from addSong() its set can be
        // loaded, rewritten and backed up by the core.
        selvy::fixtures::DownloadSpec spec;
        spec.folderName = "Lantern - Test Band - Am - 72 BPM";
        spec.stems = {{"Click.wav", selvy::fixtures::FixtureStem::Sound::clicks, 0}, {"Bass.wav", selvy::fixtures::FixtureStem::Sound::tone, 55}};
        spec.seconds = 2;
        const auto download = selvy::fixtures::writeDownload(harness.root() / "Downloads", spec);
        return selvy::convert::buildSong({.source = download.set, .libraryFolder = root, .title = "Lantern"}, model->buildEnvironment()).set;
    }

    /// The library, its runner and flows and the window over them, listed and read.
    void open()
    {
        // root, holdableScans and watchSettings are read here once, so a test has to set them
        // before it calls open(). cardRows, voices, offerPack and clickSamples are looked at when
        // a callback asks for them, so those may still change afterwards.
        SongLibraryModel::Services services = harness.libraryServices();
        // Asking for the reader copies clickSamples, and the function handed back works from that
        // copy. It can run on another thread without touching the fixture's map.
        services.clickSamplesReader = [this] { return [samples = clickSamples] { return samples; }; };
        services.watch = false;
        if (holdableScans)
            services.scanFolder = [this](const fs::path& scanned, const fs::path& userLibrary) {
                while (scansHeld) QThread::msleep(2);
                return selvy::LibraryScanner::scanFinishedSongs(scanned, userLibrary);
            };
        // Made even when diskOps sends the runs to the core's own calls, because the rename, the
        // learning callback and TearDown() use it either way.
        ops = std::make_shared<HeldOps>(environment);
        services.batchOps = [this]() -> std::shared_ptr<LibraryCoreOps> {
            if (diskOps) return coreLibraryOps(environment);
            return ops;
        };
        library = std::make_unique<SongLibraryModel>(std::move(services));
        library->setLibraryRootPath(root.string());
        // The runner belongs to the library and the flows are given the same one, so there is one
        // place that runs the work and one to wait for in TearDown().
        runner = &library->batchRunner();

        LibraryBatchFlows::Services batch;
        batch.library = library.get();
        batch.runner = runner;
        batch.workers = &workers;
        batch.defaults = &harness.settings();
        batch.sounds = [this] {
            selvy::SoundLibrary sounds;
            sounds.guideVoice = "Nora";
            if (offerPack) sounds.packPath = pack.string();
            return sounds;
        };
        batch.generateVoice = [] { return false; };
        // A song speaks its stored voice, or Nora, the voice set above, when it has none or an
        // empty one. ownVoice below answers the same two cases with no value, so the flows can
        // tell a song's own choice from the default.
        batch.songVoice = [this](const fs::path& set) {
            const auto& stored = model->songChoices().songVoiceOverride();
            const auto found = stored.find(set.string());
            return found != stored.end() && !found->second.empty() ? found->second : std::string("Nora");
        };
        batch.clickChoiceReader = [this] {
            LibraryClickChoice choice;
            for (const auto& [pad, sample] : clickSamples) choice.pads.push_back(pad);
            choice.samples = clickSamples;
            return [choice] { return choice; };
        };
        batch.checkCard = [this](const fs::path&) { return cardRows; };
        // Plays a learning run in three steps. Progress counts the steps already done, so index 0
        // is worded "1 of 3". Each step waits while held is set, and inHand is set to 1 and 0 here
        // instead of being counted up and down. The 4 in the result is the number of recordings
        // already recognised.
        batch.learn = [this](const fs::path&, const std::string&, const std::function<void(const BatchProgress&)>& progress) {
            for (size_t index = 0; index < 3; ++index) {
                progress(BatchProgress{index, 3, "Song " + std::to_string(index + 1), {}});
                ops->inHand = 1;
                while (ops->held) QThread::msleep(2);
                ops->inHand = 0;
            }
            return LibraryLearnResult{{1, 4, 1}};
        };
        batch.stamp = [] { return std::string("2026-12-15T18:00:00Z"); };
        batch.ownVoice = [this](const fs::path& set) -> std::optional<std::string> {
            const auto& stored = model->songChoices().songVoiceOverride();
            const auto found = stored.find(set.string());
            if (found == stored.end() || found->second.empty()) return std::nullopt;
            return found->second;
        };
        batch.voices = [this] { return voices; };
        // Works on a copy of the stored choices and then sets the whole map back. No voice removes
        // the song's entry, and that is how "Default" is stored: the default's name isn't written,
        // so the song follows the library's voice when that changes.
        batch.storeOwnVoice = [this](const fs::path& set, const std::optional<std::string>& voice) {
            auto stored = model->songChoices().songVoiceOverride();
            if (voice)
                stored[set.string()] = *voice;
            else
                stored.erase(set.string());
            model->songChoices().setSongVoiceOverride(std::move(stored));
        };
        batch.findUserLibrary = [this] { return harness.userLibrary(); };
        batch.status = [this](const std::string& text) { statuses.push_back(text); };
        flows = std::make_unique<LibraryBatchFlows>(std::move(batch));
        // Ties the flows to the app's sound library and settings, so that a stored palette edit
        // marks the Cues songs as left behind. It needs the finished flows and so comes after they
        // are made.
        if (watchSettings) watchCuesSettings(*flows, model->soundLibrary(), model->settings());

        SongLibraryView::Actions actions;
        actions.batch = flows.get();
        if (watchSettings) actions.palette = {&model->soundLibrary(), &workers};
        actions.rename.workers = &workers;
        // The sleep is on the thread that makes the plan and not on the window's, so a test can go
        // on typing while a plan is held back. The plan itself is the core's and is made from the
        // files on disk.
        actions.rename.plan = [this](const fs::path& set, const selvy::LibraryConverter::Meta& meta) {
            while (plansHeld) QThread::msleep(2);
            return selvy::SongRenamer::plan(set, meta, harness.userLibrary());
        };
        // The rename moves the real files, with the recorder passed in for the core calls made
        // along the way. diskOps has no say here.
        actions.rename.apply = [this](const selvy::SongRenamer::Plan& plan, const selvy::LibraryConverter::Meta& meta) {
            return songops::renameSong(plan, meta, environment, *ops, "2026-12-15T18:00:00Z");
        };
        view = std::make_unique<SongLibraryView>(*library, std::move(actions));
        view->resize(1000, 700);
        view->show();
        // The scan starts with the window already up, and open() returns once the library is
        // quiet, so a test begins with its songs listed and their cards read. On a timeout the
        // ASSERT leaves open() while the test itself goes on.
        library->rescan();
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
    }

    // Quiet means no scan, no pass over the cards running or waiting, and no batch run. The
    // waiting pass counts because there can be a moment after a scan when the next pass has been
    // asked for and nothing is running yet.
    bool settled() const { return !library->scanning() && !library->pass().refreshing() && !library->pass().refreshPending() && !flows->busy(); }

    /// The question the window shows, once it is filled in.
    QMessageBox* question(const std::string& name)
    {
        // Waits for a dialog with this object name and for its placeholder text to go, since the
        // details are worked out after the dialog is up. On a timeout the name is reported and
        // whatever dialog is there is returned, possibly null, so the caller has to check it.
        EXPECT_TRUE(waitUntil([&] {
            QMessageBox* dialog = view->batchDialogs()->confirmationDialog();
            return dialog && dialog->objectName().toStdString() == name && dialog->informativeText() != "Checking\u2026" &&
                   dialog->informativeText() != "Measuring\u2026";
        })) << name;
        return view->batchDialogs()->confirmationDialog();
    }

    /// The text of each action of a song's context menu, enabled or not.
    std::map<std::string, bool> menuEntries(const fs::path& set)
    {
        // The menu belongs to the caller and is deleted on return, so texts and states are copied
        // out. A disabled entry is in the map with false; an entry that isn't offered is absent,
        // and at() throws for it.
        std::unique_ptr<QMenu> menu(view->contextMenu(set));
        std::map<std::string, bool> out;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) out[action->text().toStdString()] = action->isEnabled();
        return out;
    }
    void triggerMenu(const fs::path& set, const QString& text)
    {
        // A text that matches no entry triggers nothing and isn't reported here; the caller
        // notices when the dialog it waits for doesn't come.
        std::unique_ptr<QMenu> menu(view->contextMenu(set));
        for (QAction* action : menu->actions())
            if (action->text() == text) action->trigger();
    }

    // Declared first because root and pack below are made from harness.root() while the fixture is
    // built, and members are initialised in the order of their declaration.
    ModelHarness harness{"library-batch"};
    ConverterModel* model = nullptr;
    selvy::Environment environment;
    fs::path root = harness.root() / "Songs";
    QThreadPool workers;
    // What the card check answers, in three states: an empty list for a card that agrees with its
    // set, rows for the differences, and no value for a set that can't be read, which leads to an
    // alert instead of a question.
    std::optional<std::vector<selvy::racks::CardMismatch>> cardRows = std::vector<selvy::racks::CardMismatch>{};
    /// The click choice now: upper-cased pad → sample base name.
    std::map<std::string, std::string> clickSamples;
    // The slash shows as an arrow between two blanks in the family menu, while the stored choice
    // keeps the slash. Tests therefore choose by the menu's text and compare stored values with
    // this form.
    std::vector<std::string> voices{"Anna", "Stock/Bob"};
    /// A guide pack, offered when `offerPack` is set.
    fs::path pack = harness.root() / "Pack";
    bool offerPack = false;
    std::vector<std::string> statuses;
    /// The runs make the core's own calls on disk rather than the recorder's.
    bool diskOps = false;
    /// The flows follow the app's sound library and settings as the app wires them, and the
    /// cue palette opens over that sound library.
    bool watchSettings = false;
    /// The library's scans go through a stand-in that waits while `scansHeld` is set.
    bool holdableScans = false;
    // Atomic, as the scan's thread polls it while the test flips it. It has an effect when
    // holdableScans was set before open(), which is what puts the waiting scan in place.
    std::atomic<bool> scansHeld{false};
    /// The rename sheet's plans wait while this is set.
    std::atomic<bool> plansHeld{false};
    std::unique_ptr<SongLibraryModel> library;
    std::shared_ptr<HeldOps> ops;
    /// The library's own runner.
    LibraryBatchRunner* runner = nullptr;
    std::unique_ptr<LibraryBatchFlows> flows;
    std::unique_ptr<SongLibraryView> view;
};

// Toggling through the accessibility interface takes another road than a mouse click, and a
// checkable button could flip by itself on it. The test holds both ends: the question appears, and
// the button stays unchecked because no song has changed yet. The question is rejected so that no
// run is left behind.
TEST_F(LibraryBatchFlow, AScreenReadersToggleOnTheGuideKindAsksAsAClickDoes)
{
    addSong("Alpha", card());
    addSong("Beta", card());
    open();
    ASSERT_TRUE(view->cuesButton()->isEnabled());
    testing::toggleAccessibly(view->cuesButton());
    QMessageBox* ask = question("libraryCuesConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), "Convert 2 songs to AbleSet Cues?");
    EXPECT_FALSE(view->cuesButton()->isChecked()) << "the switch follows the songs, not the toggle";
    ask->reject();
}

TEST_F(LibraryBatchFlow, CuesAskProgressSongBySongEndWithResultsAndConvertBack)
{
    // Gamma was saved by Live 11 and is locked, so the question, the progress and the report count
    // two songs although the library lists three.
    const fs::path first = addSong("Alpha", card());
    const fs::path second = addSong("Beta", card());
    const fs::path locked = addSong("Gamma", card(11));
    open();
    EXPECT_FALSE(library->pass().allSongsAreCues());
    ASSERT_TRUE(view->cuesButton()->isEnabled());

    // roots points into this string, so it has to stay alive for the whole watch. The watch covers
    // the window's thread from the first click to the settled library, and its verdict is asked
    // for only where start() could set it up.
    const std::string watchedRoot = harness.root().string();
    const char* roots[] = {watchedRoot.c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    testing::LoopWatch loop;

    view->cuesButton()->click();
    QMessageBox* ask = question("libraryCuesConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), "Convert 2 songs to AbleSet Cues?");
    EXPECT_NE(ask->informativeText().indexOf("family \u201CNora\u201D"), -1) << ask->informativeText().toStdString();
    ASSERT_TRUE(confirmButton(ask));
    EXPECT_EQ(confirmButton(ask)->text(), "Convert 2 Songs");
    EXPECT_FALSE(view->cuesButton()->isChecked()) << "the switch follows the songs, not the click";

    ops->held = true;
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return ops->inHand == 1; }));
    QCoreApplication::processEvents();
    BatchProgressOverlay* overlay = view->batchDialogs()->progressOverlay();
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    // The line counts the song in hand and the bar the songs finished, so the first song reads "1
    // of 2" with the bar at 0.
    EXPECT_EQ(overlay->line()->text(), "Converting to AbleSet Cues\u2026 1 of 2");
    // The label may shorten what it shows to fit its width, so the full name behind it is
    // compared.
    EXPECT_EQ(static_cast<ViewParts::ElidedLabel*>(overlay->songName())->fullText().toStdString(), first.parent_path().filename().string());
    EXPECT_EQ(overlay->bar()->value(), 0);

    // Nothing else starts while it works, from any launcher.
    EXPECT_TRUE(flows->busy());
    EXPECT_FALSE(view->drumRackButton()->isEnabled());
    // The ask calls return false while a run works instead of opening a question, so the rule also
    // holds for callers that don't come through a disabled button.
    EXPECT_FALSE(flows->upkeep().askRestoreAll());
    EXPECT_FALSE(flows->upkeep().askTrash(second));
    const auto entries = menuEntries(second);
    for (const char* entry : {"Update Song Card\u2026", "Delete Song\u2026"}) EXPECT_FALSE(entries.at(entry)) << entry;
    // Beta has no backup, so this entry may be absent altogether; the check passes for an absent
    // entry and for a disabled one. contains() goes first because at() would throw for an absent
    // key.
    EXPECT_FALSE(entries.contains("Reset to Backup\u2026") && entries.at("Reset to Backup\u2026"));

    ops->held = false;
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    BatchResultsSheet* results = view->batchDialogs()->resultsSheet();
    EXPECT_EQ(results->header()->text(), "Converted 2 songs to AbleSet Cues");
    ASSERT_EQ(results->rows()->topLevelItemCount(), 2);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(results->rows()->topLevelItem(row)->text(1), "Done");
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_TRUE(flows->cuesReport());
    EXPECT_EQ(flows->cuesReport()->songDirs, (std::vector<fs::path>{first.parent_path(), second.parent_path()}));

    results->doneButton()->click();
    EXPECT_FALSE(view->batchDialogs()->resultsSheet());
    // Done drops the outcome from the flows as well as closing the sheet, so nothing of this run
    // is left to show.
    EXPECT_FALSE(flows->outcome());
    ASSERT_TRUE(waitUntil([&] { return settled() && library->pass().allSongsAreCues(); }));
    // The runner and the pool are drained before the watch is judged, so that whatever a late
    // result sets off on the window's thread still falls inside it.
    runner->waitForWorker();
    workers.waitForDone();
    if (watching) testing::expectNoGuiThreadFileCalls();
    loop.stop();
    // For each song the backup comes right before its conversion, and the first song is finished
    // before the second is touched.
    const std::vector<std::string> converted{"backUp " + first.parent_path().filename().string(), "toCues " + first.parent_path().filename().string(),
                                             "backUp " + second.parent_path().filename().string(), "toCues " + second.parent_path().filename().string()};
    EXPECT_EQ(ops->calls(), converted) << "the locked song is never touched";

    // And back.
    EXPECT_TRUE(view->cuesButton()->isChecked());
    view->drumRackButton()->click();
    QMessageBox* back = question("libraryDrumRackConfirm");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), "Convert 2 songs back to the drum-rack guide?");
    EXPECT_EQ(confirmButton(back)->text(), "Convert 2 Songs");
    confirmButton(back)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    EXPECT_EQ(view->batchDialogs()->resultsSheet()->header()->text(), "Converted 2 songs to the drum-rack guide");
    view->batchDialogs()->resultsSheet()->doneButton()->click();
    // The library learns of the new guide kind by reading the cards again, so the wait is for that
    // pass to end and not just for the run.
    ASSERT_TRUE(waitUntil([&] { return settled() && !library->pass().allSongsAreCues(); }));
    EXPECT_FALSE(library->pass().isLocked(first));
    EXPECT_TRUE(library->pass().isLocked(locked));
}

/// A batch that reaches one song ("Beta") and leaves another ("Alpha") alone, started from the
/// window as the musician starts it.
struct LeftAloneCase {
    const char* label;
    int64_t aloneLiveMajor;  ///< Alpha's card: locked songs are never converted
    bool reachedIsOff;       ///< Beta's card counts a missing media file, so Make consistent names it alone
    bool reachedHasBackup;
    std::function<void(SongLibraryView&, const fs::path& reached)> start;
    const char* question;
};

// GoogleTest finds this function by its name and prints the label in its messages; without it a
// failing case would be shown as the struct's raw bytes.
void PrintTo(const LeftAloneCase& c, std::ostream* os) { *os << c.label; }

class LibraryBatchReadsAgain : public LibraryBatchFlow, public ::testing::WithParamInterface<LeftAloneCase> {};

// Both pages are read before the run, so both have something to lose. Afterwards Alpha's page data
// has to be gone although the run didn't touch Alpha, while Beta, still selected, is read again
// without a click. The last click shows that Alpha's page can be read once more.
TEST_P(LibraryBatchReadsAgain, EverySongViewedBeforeTheRunIsReadAgainNotOnlyTheSongsItReached)
{
    const LeftAloneCase& c = GetParam();
    const fs::path alone = addSong("Alpha", card(c.aloneLiveMajor));
    auto reachedCard = card();
    if (c.reachedIsOff) reachedCard.missingMedia = 1;
    const fs::path reached = addSong("Beta", reachedCard);
    if (c.reachedHasBackup) {
        // A restore goes by the core's record of the backup as well as the .bak file, so both are
        // made. The set is then written over, which gives the restore something to undo.
        writeFileBytes(fs::path(reached.string() + ".bak"), smallestSet("the backup"));
        ASSERT_TRUE(selvy::SongBackup::recordBackup(reached, smallestSet("the backup")));  // as the system made it
        writeFileBytes(reached, "rewritten since");
    }
    open();
    // Alpha viewed first, then Beta: both pages were read.
    const LibrarySelection& reads = library->selection();
    // Clicks the middle of the song's row, so the selection comes in through the list as it does
    // for a user, not straight through the library's selection object.
    const auto click = [&](const fs::path& set) {
        const QRect row = view->list()->visualRect(view->rows()->index(view->rows()->rowOf(set)));
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, row.center());
    };
    click(alone);
    ASSERT_TRUE(waitUntil([&] { return reads.inspection(alone) && reads.mapData(alone); }));
    click(reached);
    ASSERT_TRUE(waitUntil([&] { return reads.inspection(reached) && reads.mapData(reached); }));

    c.start(*view, reached);
    QMessageBox* ask = question(c.question);
    ASSERT_TRUE(ask);
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    EXPECT_EQ(view->batchDialogs()->resultsSheet()->rows()->topLevelItemCount(), 1) << "the run reached Beta alone";
    view->batchDialogs()->resultsSheet()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    runner->waitForWorker();
    // Null means that the page data was let go. Alpha isn't selected at this point, so nothing has
    // asked for it to be read again.
    EXPECT_EQ(reads.inspection(alone), nullptr) << "Alpha's page is read again when next shown";
    EXPECT_EQ(reads.mapData(alone), nullptr);
    ASSERT_TRUE(waitUntil([&] { return reads.inspection(reached) != nullptr; })) << "the selected song is read again at once";

    click(alone);
    EXPECT_TRUE(waitUntil([&] { return reads.inspection(alone) && reads.mapData(alone); }));
}

// In each case Alpha is left out for another reason: it is locked in the first, has nothing to put
// right in the second and isn't the song asked about in the third. The start function works the
// window's own button, option or context menu, and the last field is the object name of the
// question to wait for.
INSTANTIATE_TEST_SUITE_P(
    Runs, LibraryBatchReadsAgain,
    ::testing::Values(
        LeftAloneCase{"a guide conversion", 11, false, false, [](SongLibraryView& view, const fs::path&) { view.cuesButton()->click(); },
                      "libraryCuesConfirm"},
        LeftAloneCase{"Make all consistent", 12, true, false,
                      [](SongLibraryView& view, const fs::path&) { view.optionsEntry("Make all consistent")->trigger(); }, "libraryConsistentConfirm"},
        LeftAloneCase{"a reset to the backup", 12, false, true,
                      [](SongLibraryView& view, const fs::path& reached) {
                          std::unique_ptr<QMenu> menu(view.contextMenu(reached));
                          for (QAction* action : menu->actions())
                              if (action->text() == QString::fromUtf8("Reset to Backup\u2026")) action->trigger();
                      },
                      "libraryResetConfirm"}),
    selvy::test::LabelName{});

// The run is held at its first song while the keys are sent, so they reach the overlay in the
// middle of a run. Three rows marked Done and no "stopped" in the header then show that the keys
// ended nothing.
TEST_F(LibraryBatchFlow, TheProgressOverlayHasNoActionsAndTheRunGoesOnToItsLastSong)
{
    addSong("Alpha", card());
    addSong("Beta", card());
    addSong("Delta", card());
    open();
    view->cuesButton()->click();
    QMessageBox* ask = question("libraryCuesConfirm");
    ASSERT_TRUE(ask);
    ops->held = true;
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return ops->inHand == 1; }));
    BatchProgressOverlay* overlay = view->batchDialogs()->progressOverlay();
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    EXPECT_TRUE(overlay->findChildren<QAbstractButton*>().isEmpty()) << "the overlay shows progress only";
    // Neither Escape nor Return in the overlay ends the run.
    QTest::keyClick(overlay, Qt::Key_Escape);
    QTest::keyClick(overlay, Qt::Key_Return);
    ops->held = false;
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    QTreeWidget* rows = view->batchDialogs()->resultsSheet()->rows();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows->topLevelItem(i)->text(1), "Done") << i;
    EXPECT_EQ(view->batchDialogs()->resultsSheet()->header()->text().indexOf("stopped"), -1)
        << view->batchDialogs()->resultsSheet()->header()->text().toStdString();
}

TEST_F(LibraryBatchFlow, ConvertingAllCountsOnlyTheSongsTheRunWillReach)
{
    // Two songs on the drum-rack guide, one on the plug-in, and a locked song of each kind.
    addSong("Alpha", card());
    addSong("Beta", card());
    addSong("Gamma", card(12, "ableSetCues"));
    addSong("Delta", card(11));
    addSong("Epsilon", card(11, "ableSetCues"));
    open();
    std::vector<std::string> lines;
    // Collects the wording of the progress steps as they arrive. The signal can also carry an
    // empty value, for no progress to show, and that is passed over.
    QObject::connect(flows.get(), &LibraryBatchFlows::progressChanged, [&](const std::optional<BatchProgress>& progress) {
        if (progress) lines.push_back(librarytexts::progressLine(*progress));
    });
    // Clears the lines first, so that the last one belongs to this run. Its "n of m" tells how
    // many songs the run really went through, to be held against the number in the question. A run
    // without any progress gives an empty string, which then fails the comparison.
    const auto runAndCount = [&](QMessageBox* ask) {
        lines.clear();
        confirmButton(ask)->click();
        EXPECT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
        view->batchDialogs()->resultsSheet()->doneButton()->click();
        EXPECT_TRUE(waitUntil([&] { return settled(); }));
        return lines.empty() ? std::string() : lines.back();
    };

    // Back to the drum rack, all: only the unlocked song on the plug-in goes.
    view->optionsEntry("Convert all to drum-rack guide\u2026")->trigger();
    QMessageBox* back = question("libraryDrumRackConfirm");
    ASSERT_TRUE(back);
    // Of the two songs on the plug-in Epsilon is locked, which leaves Gamma.
    EXPECT_EQ(back->text().toStdString(), "Convert 1 song back to the drum-rack guide?");
    EXPECT_EQ(confirmButton(back)->text().toStdString(), "Convert 1 Song");
    EXPECT_EQ(runAndCount(back), "Converting to drum-rack guide\u2026 1 of 1");

    // To the plug-in, all: every unlocked song, none of the locked ones.
    ASSERT_TRUE(flows->guideKind().askCuesConversion(true));
    QMessageBox* ask = question("libraryCuesConfirm");
    ASSERT_TRUE(ask);
    // The run above has put Gamma back on the drum rack, so Alpha, Beta and Gamma make three, with
    // Delta and Epsilon still locked.
    EXPECT_EQ(ask->text().toStdString(), "Convert 3 songs to AbleSet Cues?");
    EXPECT_EQ(confirmButton(ask)->text().toStdString(), "Convert 3 Songs");
    EXPECT_EQ(runAndCount(ask), "Converting to AbleSet Cues\u2026 3 of 3");
}

TEST_F(LibraryBatchFlow, MakeAllConsistentCountsThreeSongsThenTwoCardsToFiveOfFive)
{
    // Three songs count a missing media file and so need the full treatment; the other two have
    // nothing against them but an older card version, for which a rebuilt card is enough. The
    // letters in front of the titles keep the two kinds together in the list.
    auto off = card();
    off.missingMedia = 1;
    auto old = card();
    old.version = 16;
    for (const char* title : {"A One", "B Two", "C Three"}) addSong(title, off);
    for (const char* title : {"D Four", "E Five"}) addSong(title, old);
    open();
    std::vector<std::string> lines;
    QObject::connect(flows.get(), &LibraryBatchFlows::progressChanged, [&](const std::optional<BatchProgress>& progress) {
        if (progress) lines.push_back(librarytexts::progressLine(*progress));
    });

    view->optionsEntry("Make all consistent")->trigger();
    QMessageBox* ask = question("libraryConsistentConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), "Make 3 songs consistent?");
    // The text of the question speaks of 3 songs and the button adds the 2 cards. The run takes
    // them as one job, so its progress goes from "1 of 5" to "5 of 5" and the results count 5.
    EXPECT_EQ(confirmButton(ask)->text(), "Update 3 Songs + 2 Cards");
    EXPECT_NE(ask->informativeText().indexOf("1 media file missing"), -1) << ask->informativeText().toStdString();
    // The two cards the button counts are named too.
    EXPECT_TRUE(ask->informativeText().endsWith(QString::fromUtf8("The song cards of \u201CD Four\u201D and \u201CE Five\u201D will be brought up to date.")))
        << ask->informativeText().toStdString();
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    const std::vector<std::string> expected{"Making consistent\u2026 1 of 5", "Making consistent\u2026 2 of 5", "Making consistent\u2026 3 of 5",
                                            "Making consistent\u2026 4 of 5", "Making consistent\u2026 5 of 5"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(view->batchDialogs()->resultsSheet()->header()->text(), "Made 5 songs consistent");
    const auto calls = ops->calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("backUp"); }), 3)
        << "the cards alone are rebuilt without a backup";
}

TEST_F(LibraryBatchFlow, ATwoHundredSongRunKeepsTheWindowOffTheDiskAndReportsEverySongInOrder)
{
    auto off = card();
    off.missingMedia = 1;
    constexpr int songs = 200;
    // Numbers from 1000 to 1199 have four digits each, so the order by name is also the order by
    // number.
    for (int index = 0; index < songs; ++index) addSong("Song " + std::to_string(1000 + index), off);
    open();
    // Empty progress values add nothing, so the total can be held against the number of songs.
    size_t steps = 0;
    QObject::connect(flows.get(), &LibraryBatchFlows::progressChanged, [&](const std::optional<BatchProgress>& progress) {
        steps += progress ? 1 : 0;
    });

    const std::string watchedRoot = harness.root().string();
    const char* roots[] = {watchedRoot.c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    testing::LoopWatch loop;
    view->optionsEntry("Make all consistent")->trigger();
    QMessageBox* ask = question("libraryConsistentConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), "Make 200 songs consistent?");
    EXPECT_NE(ask->informativeText().indexOf("\n\u2026and 188 more"), -1) << "twelve songs are named, the rest counted";
    loop.mark("confirm");
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    loop.mark("results");
    EXPECT_EQ(view->batchDialogs()->resultsSheet()->rows()->topLevelItemCount(), songs);
    EXPECT_EQ(view->batchDialogs()->resultsSheet()->header()->text(), "Made 200 songs consistent");
    // One step per song: a step that was lost, or two folded into one while the window was busy,
    // would make the total differ from 200.
    EXPECT_EQ(steps, static_cast<size_t>(songs)) << "every song's progress arrives, in order, before the end";
    runner->waitForWorker();
    workers.waitForDone();
    if (watching) testing::expectNoGuiThreadFileCalls();
    loop.stop();
}

TEST_F(LibraryBatchFlow, ResetAsksWithTheBackupItFoundAndIsOffForLockedSongsOrWithoutABackup)
{
    // Three songs for three answers: Alpha has a backup and can be reset, Beta has none, and Gamma
    // has one but is locked. Alpha's set alone is written over after its backup was recorded, so
    // its reset has something to bring back.
    const fs::path backed = addSong("Alpha", card());
    const fs::path bare = addSong("Beta", card());
    const fs::path locked = addSong("Gamma", card(11));
    const std::string backup = smallestSet("the backup");
    writeFileBytes(fs::path(backed.string() + ".bak"), backup);
    writeFileBytes(fs::path(locked.string() + ".bak"), backup);
    for (const fs::path& set : {backed, locked}) ASSERT_TRUE(selvy::SongBackup::recordBackup(set, backup));  // as the system made them
    writeFileBytes(backed, "rewritten since");
    open();
    // Offered only for a song with a backup beside its set; a locked song's is greyed.
    EXPECT_TRUE(menuEntries(backed).at("Reset to Backup\u2026"));
    EXPECT_FALSE(menuEntries(bare).contains("Reset to Backup\u2026")) << "a song without a backup is not offered a reset";
    // From the question to the re-read card, the backup is looked at and put back off the
    // window's thread.
    const std::string watchedRoot = harness.root().string();
    const char* roots[] = {watchedRoot.c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);

    EXPECT_FALSE(menuEntries(locked).at("Reset to Backup\u2026"));
    EXPECT_FALSE(flows->upkeep().askReset(locked));

    // Asked all the same (the backup went since the menu was built), the question says so.
    ASSERT_TRUE(flows->upkeep().askReset(bare));
    QMessageBox* none = question("libraryResetConfirm");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), "Reset \u201CBeta | | 120 BPM | 4:4\u201D to its backup?");
    EXPECT_EQ(none->informativeText(), "This song has no backup.");
    // The backup is looked for when the question is asked, not when the menu was built, so the
    // answer can differ from what the menu offered. With none found the dialog still opens, but
    // there is nothing to confirm.
    EXPECT_FALSE(confirmButton(none)->isEnabled());
    none->reject();
    ASSERT_TRUE(waitUntil([&] { return !view->batchDialogs()->confirmationDialog(); }));

    triggerMenu(backed, "Reset to Backup\u2026");
    QMessageBox* ask = question("libraryResetConfirm");
    ASSERT_TRUE(ask);
    const std::string message = ask->informativeText().toStdString();
    EXPECT_TRUE(message.starts_with("Replaces this song's .als with \u201CAlpha.als.bak\u201D, saved ")) << message;
    // The size is that of the .bak file, worded by backupSizeText(). The time in front of it isn't
    // compared, as it depends on when the test runs.
    EXPECT_NE(message.find("(" + librarydialogs::backupSizeText(static_cast<int64_t>(backup.size())) + "). Every edit made since is lost."),
              std::string::npos)
        << message;
    EXPECT_EQ(confirmButton(ask)->text(), "Reset This Song");
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    EXPECT_EQ(view->batchDialogs()->resultsSheet()->header()->text(), "Restored 1 song from its backup");
    view->batchDialogs()->resultsSheet()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    runner->waitForWorker();
    workers.waitForDone();
    if (watching) testing::expectNoGuiThreadFileCalls();
    // Read after the watch has been judged, because the test runs on the very thread being watched
    // and its own file calls would count.
    std::ifstream restored(backed, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), backup);
    EXPECT_TRUE(fs::exists(backed.string() + ".bak")) << "the backup is kept";
}

TEST_F(LibraryBatchFlow, RestoreOriginalsPutsEveryBackupBackAndLeavesASongWithoutOneOffTheWindowsThread)
{
    const fs::path first = addSong("Alpha", card());
    const fs::path bare = addSong("Beta", card());
    const fs::path second = addSong("Delta", card());
    // Each song gets a backup marked with its own title, so a restore that mixed the two up would
    // show in the bytes.
    for (const fs::path& set : {first, second}) {
        writeFileBytes(fs::path(set.string() + ".bak"), smallestSet("backup of " + set.stem().string()));
        ASSERT_TRUE(selvy::SongBackup::recordBackup(set, smallestSet("backup of " + set.stem().string())));  // as the system made it
        writeFileBytes(set, "rewritten since");
    }
    open();
    const std::string watchedRoot = harness.root().string();
    const char* roots[] = {watchedRoot.c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    testing::LoopWatch loop;

    view->optionsEntry("Restore originals from backup\u2026")->trigger();
    QMessageBox* ask = question("libraryRestoreConfirm");
    ASSERT_TRUE(ask);
    // The question counts the three songs with or without a backup. The run then finds none for
    // Beta, and the header ends with 2 restored and 1 skipped.
    EXPECT_EQ(confirmButton(ask)->text(), "Restore 3 Songs");
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    EXPECT_EQ(view->batchDialogs()->resultsSheet()->header()->text(), "Restored 2 songs from their backups; 1 skipped");
    view->batchDialogs()->resultsSheet()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    runner->waitForWorker();
    workers.waitForDone();
    if (watching) testing::expectNoGuiThreadFileCalls();
    loop.stop();

    // Reads a file whole and in binary mode, so that packed bytes come back unchanged. A file that
    // can't be opened gives an empty string, which differs from the contents expected below.
    const auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const fs::path& set : {first, second}) {
        EXPECT_EQ(bytes(set), smallestSet("backup of " + set.stem().string())) << set;
        EXPECT_EQ(bytes(set.string() + ".bak"), smallestSet("backup of " + set.stem().string())) << "the backup is kept";
    }
    EXPECT_EQ(bytes(bare), "set of Beta") << "a song without a backup is left as it was";
    // Beta's restore is called like the others, in list order, and finds nothing to put back. No
    // "backUp" entry stands among the calls: the rewritten set isn't backed up before the old one
    // replaces it.
    EXPECT_EQ(ops->calls(), (std::vector<std::string>{"restore " + first.parent_path().filename().string(),
                                                      "restore " + bare.parent_path().filename().string(),
                                                      "restore " + second.parent_path().filename().string()}));
}

/// The smallest set Live opens whose one audio clip plays `stem`, a file of the song folder `song`.
std::string setPlaying(const fs::path& song, const std::string& stem)
{
    // The clip names its stem twice, by a path relative to the song folder and by a full path,
    // both into _MultiTracks. That gives a restored set a file that can be looked for and found or
    // not.
    return selvy::ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.1\"><LiveSet>"
                                     "<Tracks><AudioTrack Id=\"8\"><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>"
                                     "<AudioClip Id=\"1\" Time=\"0\"><Name Value=\"" + fs::path(stem).stem().string() +
                                         "\" /><SampleRef><FileRef><RelativePathType Value=\"3\" /><RelativePath Value=\"_MultiTracks/" + stem +
                                         "\" /><Path Value=\"" + (song / "_MultiTracks" / stem).string() +
                                         "\" /></FileRef></SampleRef></AudioClip></Events></ArrangerAutomation></Sample></MainSequencer>"
                                         "</DeviceChain></AudioTrack></Tracks></LiveSet></Ableton>\n",
                                     "set")
        .gzipped("set");
}

TEST_F(LibraryBatchFlow, RestoreOriginalsInALibraryNamedLikeASongPutsBackOnlyEachSongsOwnSetAndNamesTheStemsNotFound)
{
    // The library's own name reads like a song's; its song folders end " Project".
    root = harness.root() / "Sunday | Harbor Choir";
    // SetUp() made the folder of the default root, so the new one has to be made here, before
    // open() hands it to the library.
    fs::create_directories(root);
    std::map<std::string, fs::path> sets;
    std::map<std::string, std::string> backups;
    for (const std::string title : {"Alpha", "Beta", "Gamma"}) {
        const std::string folder = title + " | | 120 BPM | 4:4 Project";
        sets[title] = addSong(title, card(), folder);
        // Gamma's backup plays "Keys | Gamma.wav", which the next line doesn't write, while Alpha
        // and Beta get the "Bass" stem their backups play. Gamma's restore therefore goes through
        // and still has a stem to report.
        backups[title] = setPlaying(root / folder, title == "Gamma" ? "Keys | Gamma.wav" : "Bass | " + title + ".wav");
        if (title != "Gamma") writeFileBytes(root / folder / "_MultiTracks" / ("Bass | " + title + ".wav"), "RIFF");
        writeFileBytes(fs::path(sets[title].string() + ".bak"), backups[title]);
        ASSERT_TRUE(selvy::SongBackup::recordBackup(sets[title], backups[title]));  // as the system made it
        writeFileBytes(sets[title], "rewritten since");
    }
    EXPECT_FALSE(fs::exists(root / ".selvycore-backups")) << "no song keeps its record in the library";
    // Beta's own backup, recorded as Beta's, stands at Alpha's backup path.
    writeFileBytes(fs::path(sets["Alpha"].string() + ".bak"), backups["Beta"]);
    open();

    view->optionsEntry("Restore originals from backup\u2026")->trigger();
    QMessageBox* ask = question("libraryRestoreConfirm");
    ASSERT_TRUE(ask);
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    QTreeWidget* rows = view->batchDialogs()->resultsSheet()->rows();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    // The reason sits in the tooltip of the row's first child. A row without children has nothing
    // to explain and gives an empty string.
    const auto why = [&](int row) {
        QTreeWidgetItem* item = rows->topLevelItem(row);
        return item->childCount() == 0 ? std::string() : item->child(0)->toolTip(0).toStdString();
    };
    EXPECT_EQ(rows->topLevelItem(0)->text(1).toStdString(), librarydialogs::resultStatus(BatchSongResult::Status::failed));
    // Row 0 is Alpha. The bytes at its backup path are on record for Beta and not for Alpha, so
    // the restore is refused and the set stays. Beta has the same bytes at its own path and is
    // restored, so it is the pairing of song and bytes that counts.
    EXPECT_NE(why(0).find("is not a backup of this song"), std::string::npos) << why(0);
    EXPECT_EQ(rows->topLevelItem(1)->text(1).toStdString(), librarydialogs::resultStatus(BatchSongResult::Status::done));
    EXPECT_EQ(why(1), "");
    EXPECT_EQ(rows->topLevelItem(2)->text(1).toStdString(), librarydialogs::resultStatus(BatchSongResult::Status::done)) << "Gamma is restored";
    EXPECT_NE(why(2).find("\u201CKeys | Gamma.wav\u201D"), std::string::npos) << why(2);
    view->batchDialogs()->resultsSheet()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    runner->waitForWorker();
    workers.waitForDone();

    // The contents are compared inside EXPECT_TRUE, so a failure doesn't print packed binary data.
    EXPECT_TRUE(readFileBytes(sets["Alpha"]) == "rewritten since") << "another song's set never takes Alpha's place";
    EXPECT_TRUE(readFileBytes(sets["Beta"]) == backups["Beta"]);
    EXPECT_TRUE(readFileBytes(sets["Gamma"]) == backups["Gamma"]);
}

TEST_F(LibraryBatchFlow, TheCardCheckListsEightRowsThenCountsTheRestAndAnUnreadableSetGetsTheMessage)
{
    const fs::path set = addSong("Alpha", card());
    open();
    const auto rows = [](size_t count) {
        std::vector<selvy::racks::CardMismatch> out;
        for (size_t index = 0; index < count; ++index) out.push_back({"field" + std::to_string(index), "a", "b"});
        return out;
    };
    // Eight is the most rows listed: 8 rows give field0 to field7 and no count, while 9 rows give
    // the same eight and "1 more".
    const struct {
        size_t rows;
        bool more;
    } cases[] = {{8, false}, {9, true}};
    for (const auto& each : cases) {
        cardRows = rows(each.rows);
        triggerMenu(set, "Update Song Card\u2026");
        QMessageBox* ask = question("libraryCardConfirm");
        ASSERT_TRUE(ask) << each.rows;
        EXPECT_EQ(ask->text(), "Rewrite this song's card?");
        const std::string message = ask->informativeText().toStdString();
        // Eight rows need at least eight line breaks, so they stand one to a line below the text
        // that leads them in.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n') >= 8, true) << message;
        EXPECT_NE(message.find("field7: card says a, file has b"), std::string::npos) << message;
        EXPECT_EQ(message.find("field8:"), std::string::npos) << "past eight rows are counted, not listed";
        EXPECT_EQ(message.find("\u2026and 1 more.") != std::string::npos, each.more) << message;
        EXPECT_EQ(confirmButton(ask)->text(), "Rewrite Card");
        ask->reject();
        ASSERT_TRUE(waitUntil([&] { return !view->batchDialogs()->confirmationDialog(); }));
    }

    // No value stands for a set that can't be read. The same menu entry then ends in an alert,
    // without a question, because there is nothing to confirm.
    cardRows.reset();
    triggerMenu(set, "Update Song Card\u2026");
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->alertDialog() != nullptr; }));
    EXPECT_FALSE(view->batchDialogs()->confirmationDialog());
    EXPECT_EQ(view->batchDialogs()->alertDialog()->text(), "Card check");
    EXPECT_EQ(view->batchDialogs()->alertDialog()->informativeText().toStdString(), selvy::cards::cardUnreadableMessage("Alpha | | 120 BPM | 4:4"));
}

TEST_F(LibraryBatchFlow, TrashTellsTheFolderSizeThenMovesTheFolderAndTheSongLeavesTheList)
{
    const fs::path big = addSong("Alpha", card());
    const fs::path small = addSong("Beta", card());
    {
        // A sparse file: the size counts, the disk holds nothing.
        std::ofstream stems(big.parent_path() / "Stems.wav", std::ios::binary);
        // Seeking to one byte short of 1 GiB and writing a single byte makes the file
        // 1,073,741,824 bytes long, which the question words as 1.0 GB.
        stems.seekp(1024LL * 1024 * 1024 - 1);
        stems.put('\0');
    }
    open();
    // Beta is selected before its folder is moved, so the test can see the selection go with it.
    // The question about Alpha comes first and is rejected, to show that asking alone moves
    // nothing.
    library->selection().select(small);

    triggerMenu(big, "Delete Song\u2026");
    QMessageBox* ask = question("libraryTrashConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), "Move this song to the Trash?");
    EXPECT_NE(ask->informativeText().indexOf("1.0 GB"), -1) << ask->informativeText().toStdString();
    EXPECT_EQ(confirmButton(ask)->text(), "Move to Trash");
    ask->reject();
    ASSERT_TRUE(waitUntil([&] { return !view->batchDialogs()->confirmationDialog(); }));
    EXPECT_TRUE(fs::exists(big));

    triggerMenu(small, "Delete Song\u2026");
    QMessageBox* move = question("libraryTrashConfirm");
    ASSERT_TRUE(move);
    confirmButton(move)->click();
    // The folder's going, the rescan and the shorter list come one after the other, so the wait
    // covers the three together.
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(small) && settled() && library->songs().size() == 1; }));
    EXPECT_FALSE(library->selection().selectedSet()) << "the selected song went with its folder";
    EXPECT_FALSE(view->batchDialogs()->alertDialog());
}

TEST_F(LibraryBatchFlow, ASongMovedToTheTrashLeavesTheListAndItsBadgesBeforeTheRescanLands)
{
    // open() reads this once, so it is set before. scansHeld stays false until the first scan has
    // gone through; otherwise open() would wait for a scan that can't end.
    holdableScans = true;
    const fs::path kept = addSong("Alpha", card());
    const fs::path gone = addSong("Beta", card());
    open();
    // Row, facts and selection are there before the move; without this the later checks that they
    // are gone would prove nothing.
    ASSERT_TRUE(library->pass().facts(gone));
    ASSERT_NE(view->rows()->rowOf(gone), -1);
    library->selection().select(gone);

    triggerMenu(gone, "Delete Song\u2026");
    QMessageBox* move = question("libraryTrashConfirm");
    ASSERT_TRUE(move);
    // The rescan that follows the move is held, as a large library's takes a while.
    scansHeld = true;
    confirmButton(move)->click();
    // With the scan stuck, the song can have left the list through the move alone and not through
    // a fresh reading of the folder.
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(gone) && !library->song(gone); }));
    EXPECT_TRUE(library->scanning()) << "the rescan has not landed yet";
    EXPECT_EQ(view->rows()->rowOf(gone), -1) << "its row is gone at once";
    EXPECT_FALSE(library->pass().facts(gone)) << "and so are its card and badges";
    EXPECT_FALSE(library->pass().card(gone));
    EXPECT_FALSE(library->selection().selectedSet()) << "the selected song went with its folder";
    EXPECT_TRUE(library->song(kept));
    EXPECT_NE(view->rows()->rowOf(kept), -1);
    EXPECT_TRUE(library->pass().facts(kept)) << "the other songs keep theirs";

    scansHeld = false;
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // The held scan lands now and has to agree with the shortened list: Alpha is there and Beta
    // doesn't come back.
    ASSERT_EQ(library->songs().size(), 1u);
    EXPECT_EQ(library->songs().front().als, kept);
}

TEST_F(LibraryBatchFlow, AFailedCuesConversionNamesItsFirstSongInAnAlertUntilOkOrEscapePutsItAway)
{
    addSong("Alpha", card());
    const fs::path beta = addSong("Beta", card());
    const fs::path gamma = addSong("Gamma", card());
    open();
    const std::string betaName = beta.parent_path().filename().string();
    const std::string gammaName = gamma.parent_path().filename().string();
    // The song, its set, what is missing and what to do.
    const auto sentence = [&](const std::string& name) {
        const fs::path set = name == betaName ? beta : gamma;
        return "\u201C" + name + "\u201D was left as it is: its set \u201C" + set.filename().string() +
               "\u201D is not laid out as the song was built. Template track \u201C+GUIDE\u201D not found. Give a track that name again in Live "
               "and save the set, or build the song again, then run this again.";
    };
    // Converts what is still on the drum-rack guide, so the songs get fewer from run to run: Alpha
    // goes through in the first run below, Beta in the second, and Gamma fails until the last. An
    // ASSERT in here leaves the lambda and not the test.
    const auto convertTheRest = [&] {
        ASSERT_TRUE(flows->guideKind().askCuesConversion());
        QMessageBox* ask = question("libraryCuesConfirm");
        ASSERT_TRUE(ask);
        confirmButton(ask)->click();
        ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
        view->batchDialogs()->resultsSheet()->doneButton()->click();
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
    };

    // Two songs fail: only the first is named, and the run still reaches the third.
    ops->failing = {betaName, gammaName};
    ASSERT_TRUE(flows->guideKind().askCuesConversion());
    confirmButton(question("libraryCuesConfirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    QMessageBox* alert = view->batchDialogs()->cuesErrorDialog();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->objectName(), "libraryCuesErrorAlert");
    EXPECT_EQ(alert->text().toStdString(), "Couldn\u2019t convert to Cues");
    // Beta comes before Gamma in the run, so its failure is the one told.
    EXPECT_EQ(alert->informativeText().toStdString(), sentence(betaName));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    EXPECT_EQ(alert->buttons().front()->accessibleName(), "OK");
    ASSERT_TRUE(flows->cuesReport()) << "the run still ends with its report";
    EXPECT_EQ(flows->outcome()->results.size(), 3u) << "and it reached the song after the failures";
    view->batchDialogs()->resultsSheet()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    // While it is not put away, a later run's failure leaves it as it is.
    ops->failing = {gammaName};
    convertTheRest();
    EXPECT_EQ(view->batchDialogs()->cuesErrorDialog(), alert);
    EXPECT_EQ(flows->guideKind().cuesConvertError(), sentence(betaName));

    // Escape puts it away as OK does; the next failure is told again.
    QTest::keyClick(alert, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->cuesErrorDialog() == nullptr; }));
    // The stored sentence has to go together with the dialog: while one is kept, a new failure
    // isn't told.
    EXPECT_FALSE(flows->guideKind().cuesConvertError());
    convertTheRest();
    alert = view->batchDialogs()->cuesErrorDialog();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText().toStdString(), sentence(gammaName));
    alert->buttons().front()->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->cuesErrorDialog() == nullptr; }));
    EXPECT_FALSE(flows->guideKind().cuesConvertError());

    // A run where every song goes through says nothing.
    ops->failing.clear();
    convertTheRest();
    EXPECT_FALSE(view->batchDialogs()->cuesErrorDialog());
    EXPECT_FALSE(flows->guideKind().cuesConvertError());
}

TEST_F(LibraryBatchFlow, ASongLoadedFromOutsideTheLibraryGoesToTheTrashWithItsOwnFolder)
{
    addSong("Alpha", card());
    // The song's folder lies beside Keep.txt in a folder that isn't the library's, so a move that
    // took one level too many would take the text file with it.
    const fs::path loose = harness.root() / "Elsewhere" / "Loose | | 120 BPM | 4:4" / "Loose.als";
    writeFileBytes(loose, "set of Loose");
    writeFileBytes(harness.root() / "Elsewhere" / "Keep.txt", "not the song's");
    open();
    // A loaded set joins the list without lying under root. Deleting it has to go by the set's own
    // folder, since no path relative to the library leads there.
    ASSERT_TRUE(library->loadFinishedSet(loose));
    ASSERT_TRUE(waitUntil([&] { return library->song(loose) != nullptr; }));

    ASSERT_TRUE(flows->upkeep().askTrash(loose));
    QMessageBox* move = question("libraryTrashConfirm");
    ASSERT_TRUE(move);
    EXPECT_TRUE(confirmButton(move)->isEnabled()) << move->informativeText().toStdString();
    EXPECT_NE(move->informativeText().indexOf("Loose | | 120 BPM | 4:4"), -1) << move->informativeText().toStdString();
    confirmButton(move)->click();
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(loose.parent_path()) && settled(); }));
    EXPECT_TRUE(fs::exists(harness.root() / "Elsewhere" / "Keep.txt")) << "only the song's own folder goes";
    EXPECT_FALSE(view->batchDialogs()->alertDialog());
    EXPECT_FALSE(library->song(loose));
}

TEST_F(LibraryBatchFlow, LearningShowsItsProgressThenTheReportAsWorded)
{
    addSong("Alpha", card());
    open();
    view->optionsEntry("Learn every voice in this library\u2026")->trigger();
    QMessageBox* ask = question("libraryLearnConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), "Learn every voice in this library?");
    EXPECT_EQ(confirmButton(ask)->text(), "Learn from 1 songs");
    ops->held = true;
    confirmButton(ask)->click();
    // Learning is held in its first step. The line's text is part of the wait because the overlay
    // may be up before the first progress has reached it.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return view->batchDialogs()->progressOverlay()->isVisible() && view->batchDialogs()->progressOverlay()->line()->text() == "Learning voices\u2026 1 of 3";
    }));
    EXPECT_TRUE(view->batchDialogs()->progressOverlay()->findChildren<QAbstractButton*>().isEmpty()) << "learning runs to its end";
    EXPECT_TRUE(flows->busy());
    ops->held = false;
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->alertDialog() != nullptr; }));
    EXPECT_FALSE(view->batchDialogs()->progressOverlay()->isVisible()) << "no progress after the report";
    EXPECT_EQ(view->batchDialogs()->alertDialog()->text(), "Voices learned");
    // The numbers are those the learn callback returned: 1 recording, 1 song and 4 known already.
    // One of a thing is worded in the singular.
    EXPECT_EQ(view->batchDialogs()->alertDialog()->informativeText(),
              "Learned 1 recording across 1 song; 4 more were already recognised and skipped. Those songs' cards have been refreshed.");
    view->batchDialogs()->alertDialog()->accept();
    EXPECT_FALSE(flows->alert());
    EXPECT_FALSE(library->working());
    EXPECT_TRUE(waitUntil([&] { return settled(); })) << "the library is free again once its pass over the cards ends";
}

/// How a musician gets the text into a field: typed on the keyboard, or, for characters no key
/// of the test's keyboard carries (a dash, a zero-width space), entered by a screen reader or
/// an input method.
testing::KeyArrival arrivalFor(const QString& text)
{
    // Characters below 0x80 count as typeable. An empty text has no character to fail the test, so
    // it arrives by keyboard.
    const bool typeable = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    return typeable ? testing::KeyArrival::keyboard : testing::KeyArrival::screenReader;
}

TEST_F(LibraryBatchFlow, RenamePreviewsEachEditAndAFailedRewriteGoesOnFromTheMovedSet)
{
    // The set file carries the short name "Alpha - N" while the folder spells the artist out. The
    // sheet fills its fields from the folder's name, by index: 0 title, 1 artist, 2 key, 3 tempo,
    // 4 meter.
    const fs::path set = addSong("Alpha - N", card(), "Alpha - Nora | Gmaj | 72 BPM | 4:4");
    const fs::path locked = addSong("Gamma", card(11));
    open();
    EXPECT_FALSE(menuEntries(locked).at("Rename\u2026"));
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    EXPECT_EQ(sheet->preview()->text(), "Nothing to change.") << sheet->preview()->text().toStdString();
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    EXPECT_EQ(sheet->field(3)->text(), "72");
    EXPECT_EQ(sheet->field(4)->text(), "4:4");

    sheet->field(0)->selectAll();
    QTest::keyClicks(sheet->field(0), "Omega");
    // Checked right after the keys with no wait between: the edit itself turns Rename off, and the
    // plan, when it comes, turns it on again.
    EXPECT_FALSE(sheet->renameButton()->isEnabled()) << "no Rename before the plan of the edit is in";
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    ASSERT_TRUE(sheet->plan());
    EXPECT_NE(sheet->preview()->text().indexOf("Omega"), -1) << sheet->preview()->text().toStdString();
    EXPECT_NE(sheet->preview()->text().indexOf("repointed."), -1);
    ASSERT_TRUE(sheet->renameButton()->isEnabled());

    // The set here is no set Live wrote: the files move, then its rewrite fails.
    sheet->renameButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->working(); }));
    // isVisibleTo() asks about the label within its sheet, so the answer doesn't depend on whether
    // the window itself is on the screen.
    ASSERT_TRUE(sheet->errorLabel()->isVisibleTo(sheet)) << "the sheet stays open with its message";
    // The rewrite fails after the files have moved, so nothing is left at the old path. The sheet
    // takes over the moved set's path, because another try from the old one would find no song
    // there.
    EXPECT_NE(sheet->set(), set) << "it goes on from where the files are now";
    EXPECT_TRUE(fs::exists(sheet->set())) << sheet->set();
    EXPECT_FALSE(fs::exists(set));
}

// The plan asked for before an edit answers for texts that are gone: the sheet waits for the
// plan of what is typed now, so Rename never stands on another name's plan.
TEST_F(LibraryBatchFlow, RenameWaitsForThePlanOfTheLatestEdit)
{
    const fs::path set = addSong("Alpha - N", card(), "Alpha - Nora | Gmaj | 72 BPM | 4:4");
    open();
    // Set before the sheet opens, so its first plan, for the unedited texts, is still waiting when
    // "Omega" is typed. Once released, the plan that stays has to be the one for "Omega",
    // whichever of them finishes last.
    plansHeld = true;
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    testing::typeOver(sheet->field(0), "Omega", testing::KeyArrival::keyboard);
    plansHeld = false;
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    ASSERT_TRUE(sheet->plan());
    EXPECT_EQ(sheet->plan()->newFolderName, "Omega - Nora | Gmaj | 72 BPM | 4:4");
    EXPECT_TRUE(sheet->renameButton()->isEnabled());
}

TEST_F(LibraryBatchFlow, RenameNamesEveryValueTheFolderNameCannotCarryAndStaysOff)
{
    const fs::path set = addSong("Alpha - N", card(), "Alpha - Nora | Gmaj | 72 BPM | 4:4");
    open();
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    // Each case gives the index of the field, the text typed into it and the whole sentence
    // expected. One field is wrong at a time, so the sentence can come from that field alone.
    const struct {
        int field;
        const char* typed;
        const char* sentence;
    } refused[] = {
        {0, "Hymn | 90 BPM", "The title \"Hymn | 90 BPM\" holds \"|\", which parts the song folder's name: leave it out."},
        {1, "Nora | Live", "The artist \"Nora | Live\" holds \"|\", which parts the song folder's name: leave it out."},
        {0, "Alpha - Reprise",
         "The title \"Alpha - Reprise\" would read back from the song folder's name as \"Alpha\" by \"Reprise - Nora\": a hyphen with a "
         "blank beside it starts the artist there. Write it \"Alpha \u2013 Reprise\", with a dash, or leave out the blanks around the "
         "hyphen."},
        {0, "  ", "Give the song a title: its folder and set are named from it."},
        {0, "\u200B\u2800", "The title \"\u200B\u2800\" holds nothing that shows: give the song a title its folder and set can be named from."},
        {0, ".Alpha",
         "The title \".Alpha\" begins with \".\", which would make the song's folder, set and card hidden files: leave out the leading \".\"."},
        {3, "0",
         "The tempo 0 BPM cannot name the song: the library would read it back from the folder's name as no tempo at all. Type a tempo "
         "above 0, such as 120 or 92.5."},
        {3, "-5",
         "The tempo -5 BPM cannot name the song: the library would read it back from the folder's name as 5 BPM. Type a tempo above 0, "
         "such as 120 or 92.5."},
        {4, "7:0", "The meter \"7:0\" is not one Live plays (1 to 99 beats over 1, 2, 4, 8 or 16)."},
        {4, "0:4", "The meter \"0:4\" is not one Live plays (1 to 99 beats over 1, 2, 4, 8 or 16)."},
        {4, "5:7", "The meter \"5:7\" is not one Live plays (1 to 99 beats over 1, 2, 4, 8 or 16)."},
        {4, "abc", "The meter \"abc\" is not two whole numbers such as 4/4 or 6:8."},
    };
    const QString starts[] = {"Alpha", "Nora", "Gmaj", "72", "4:4"};
    for (const auto& each : refused) {
        SCOPED_TRACE(std::to_string(each.field) + ": " + each.typed);
        QLineEdit* field = sheet->field(each.field);
        testing::typeOver(field, each.typed, arrivalFor(each.typed));
        ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
        // The preview is rich text, so the sentence is escaped before it is looked for: the quotes
        // around a typed name stand there as entities. The tooltip and the description below are
        // compared with the plain sentence.
        EXPECT_NE(sheet->preview()->text().indexOf(QString(each.sentence).toHtmlEscaped()), -1) << sheet->preview()->text().toStdString();
        EXPECT_EQ(sheet->preview()->text().indexOf("Folder"), -1) << "no plan is offered for it";
        EXPECT_FALSE(sheet->renameButton()->isEnabled());
        // The button that stays off says why, to the pointer and to a screen reader.
        EXPECT_EQ(sheet->renameButton()->toolTip().toStdString(), each.sentence);
        EXPECT_EQ(sheet->renameButton()->accessibleDescription().toStdString(), each.sentence);
        // Return is Rename's key: it renames nothing either.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(sheet->working());
        EXPECT_TRUE(fs::exists(set));
        // Puts the field's first text back, found by the same index, so that the next case doesn't
        // inherit this one's mistake.
        testing::typeOver(field, starts[each.field], testing::KeyArrival::keyboard);
    }
    // Mended, the plan is back and Rename with it.
    testing::typeOver(sheet->field(3), "90", testing::KeyArrival::keyboard);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    EXPECT_NE(sheet->preview()->text().indexOf("Alpha - Nora | Gmaj | 90 BPM | 4:4"), -1) << sheet->preview()->text().toStdString();
    EXPECT_TRUE(sheet->renameButton()->isEnabled());
}

// Rename only relabels; it never re-times a song: a typed tempo Live does not play is the tempo
// the new name carries, Rename stays on, and the library lists the song with it.
TEST_F(LibraryBatchFlow, RenameTakesATypedTempoAsTypedEvenOneLiveDoesNotPlay)
{
    // This rename has to go through to the end, and that needs a set the core can load and
    // rewrite; the plain text that addSong() writes would fail there.
    const fs::path set = buildSong();
    open();
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    testing::typeOver(sheet->field(0), "Lantern Light", testing::KeyArrival::keyboard);
    // The tempo is typed three times and the song renamed once: Return goes out with "10" in the
    // field, and that is the tempo the library is expected to list.
    for (const char* tempo : {"1000", "12.5", "10"}) {
        SCOPED_TRACE(tempo);
        testing::typeOver(sheet->field(3), tempo, testing::KeyArrival::keyboard);
        ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
        ASSERT_TRUE(sheet->plan());
        EXPECT_NE(sheet->plan()->newFolderName.find(" | " + std::string(tempo) + " BPM | "), std::string::npos) << sheet->plan()->newFolderName;
        EXPECT_NE(sheet->preview()->text().indexOf(QString::fromStdString(sheet->plan()->newFolderName).toHtmlEscaped()), -1)
            << sheet->preview()->text().toStdString();
        EXPECT_TRUE(sheet->renameButton()->isEnabled()) << sheet->renameButton()->toolTip().toStdString();
    }
    // The sheet is deleted when its rename ends. The QPointer turns null then, where the plain
    // pointer would be left pointing at nothing.
    const QPointer<SongRenameSheet> shown = sheet;
    QTest::keyClick(sheet->field(3), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !shown; }, 60000)) << "the rename ends and the sheet closes";
    // The new title is part of the wait, because the library can look quiet before the rescan that
    // follows the rename has begun.
    ASSERT_TRUE(waitUntil([&] { return settled() && !library->songs().empty() && library->songs().front().title == "Lantern Light"; }));
    EXPECT_EQ(library->songs().front().bpm, "10");
}

// A title too long for the names of the song's files (its set, backup and the copies backups
// and restores make, card, folders): the plan names the file, by how much, and the characters
// to take off, and Rename stays off until the title is that much shorter.
TEST_F(LibraryBatchFlow, RenameOfATitleTooLongForTheSongsFileNamesSaysByHowMuchAndStaysOff)
{
    const fs::path set = addSong("Alpha - N", card(), "Alpha - Nora | Gmaj | 72 BPM | 4:4");
    open();
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    const std::string tooLong(240, 'H');
    testing::typeOver(sheet->field(0), QString::fromStdString(tooLong), testing::KeyArrival::screenReader);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    ASSERT_TRUE(sheet->plan());
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    const std::string said = sheet->renameButton()->toolTip().toStdString();
    EXPECT_NE(said.find("is too long for the names of the song's files"), std::string::npos) << said;
    EXPECT_EQ(sheet->renameButton()->accessibleDescription().toStdString(), said);
    EXPECT_NE(sheet->preview()->text().indexOf(QString::fromStdString(said).toHtmlEscaped()), -1) << sheet->preview()->text().toStdString();
    std::smatch match;
    // The number is read out of the sentence and not fixed here, since it depends on the longest
    // file name made from the title. The test then takes the sheet at its word: 240 characters
    // less that many have to fit.
    ASSERT_TRUE(std::regex_search(said, match, std::regex("Shorten the title by (\\d+) characters\\."))) << said;
    const size_t shorten = std::stoul(match[1].str());
    QTest::keyClick(sheet->field(0), Qt::Key_Return);
    EXPECT_FALSE(sheet->working());

    testing::typeOver(sheet->field(0), QString::fromStdString(tooLong.substr(0, tooLong.size() - shorten)), testing::KeyArrival::screenReader);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    EXPECT_TRUE(sheet->renameButton()->isEnabled()) << sheet->renameButton()->toolTip().toStdString();
}

// A title whose cut one character short of the plain count would end in a blank, which the
// name trims: the sheet asks for the fewest characters that fit, and that cut turns Rename on.
TEST_F(LibraryBatchFlow, RenameOfATitleTooLongAsksForTheFewestCharactersWhenTheCutEndsInABlank)
{
    const fs::path set = addSong("Alpha - N", card(), "Alpha - Nora | Gmaj | 72 BPM | 4:4");
    open();
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    // Returns the number of characters the sheet asks to take off, or 0 when the plan doesn't come
    // or the sentence holds no number. The pattern takes "character" as well as "characters",
    // since a cut of one is worded in the singular.
    const auto shortenFor = [&](const std::string& title) -> size_t {
        testing::typeOver(sheet->field(0), QString::fromStdString(title), testing::KeyArrival::screenReader);
        if (!waitUntil([&] { return !sheet->planPending(); })) return 0;
        const std::string said = sheet->renameButton()->toolTip().toStdString();
        std::smatch match;
        if (!std::regex_search(said, match, std::regex("Shorten the title by (\\d+) characters?\\."))) return 0;
        return std::stoul(match[1].str());
    };
    const size_t plain = shortenFor(std::string(240, 'H'));
    // Above 2, so that at least two letters stand after the blank in the title below and there is
    // something to cut away behind it.
    ASSERT_GT(plain, 2u);
    // Say plain is 20: the title is then 220 letters, a blank and 19 letters, 240 in all. Cutting
    // 19 leaves 220 letters and the blank, the blank is trimmed, and 220 letters are what fitted
    // before. One character less is enough, so the sheet has to ask for 19 and not for 20.
    const std::string title = std::string(240 - plain, 'H') + " " + std::string(plain - 1, 'H');
    EXPECT_EQ(shortenFor(title), plain - 1);
    EXPECT_FALSE(sheet->renameButton()->isEnabled());

    testing::typeOver(sheet->field(0), QString::fromStdString(title.substr(0, title.size() - (plain - 1))), testing::KeyArrival::screenReader);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    EXPECT_TRUE(sheet->renameButton()->isEnabled()) << sheet->renameButton()->toolTip().toStdString();
}

// A set named "….ALS": the moves would keep its extension and the rewrite look for "….als", so
// the sheet names the set and Rename stays off; nothing moves.
TEST_F(LibraryBatchFlow, RenameThatWouldLeaveTheSetBehindStaysOffNamingTheSet)
{
    const fs::path written = addSong("Alpha - N", card(), "Alpha - Nora | Gmaj | 72 BPM | 4:4");
    // Only the case of the extension differs from a usual set, so the sheet still opens on it,
    // while the name the rename writes to ends in ".als".
    const fs::path set = written.parent_path() / "Alpha - N.ALS";
    fs::rename(written, set);
    open();
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    testing::typeOver(sheet->field(0), "Omega", testing::KeyArrival::keyboard);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    ASSERT_TRUE(sheet->plan());
    const std::string said =
        "The set \"Alpha - N.ALS\" would not be moved to \"Omega - N.als\", where the rename writes the renamed set, so nothing is "
        "renamed. Give it a name that begins with the song's short name \"Alpha - N\" and ends \".als\", then rename again.";
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    EXPECT_EQ(sheet->renameButton()->toolTip().toStdString(), said);
    EXPECT_NE(sheet->preview()->text().indexOf(QString::fromStdString(said).toHtmlEscaped()), -1) << sheet->preview()->text().toStdString();
    QTest::keyClick(sheet->field(0), Qt::Key_Return);
    EXPECT_FALSE(sheet->working());
    EXPECT_TRUE(fs::exists(set));
}

// Rename only relabels: a tempo that is no number blocks nothing, the new name keeps the song's
// tempo and the sheet says so; a number typed with a blank at either end is no number.
TEST_F(LibraryBatchFlow, RenameWithATempoThatIsNoNumberKeepsTheSongsTempoAndSaysSo)
{
    const fs::path set = buildSong();
    open();
    const std::string folder = set.parent_path().filename().string();
    // The tempo comes from the folder name the build gave, read with the library's own parser, so
    // the test doesn't assume how the build writes it.
    const std::string tempo = selvy::LibraryScanner::parseName(folder).bpm;
    ASSERT_FALSE(tempo.empty()) << folder;
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    testing::typeOver(sheet->field(0), "Lantern Light", testing::KeyArrival::keyboard);
    // A null note means that the number is taken as typed. The two cases with blanks around 96
    // show that the text isn't trimmed before it is judged, and "120,5" that a comma doesn't part
    // the decimals.
    const struct {
        const char* typed;
        std::string named;
        const char* note;
    } cases[] = {
        {"abc", tempo, "The tempo \"abc\" is not a number such as 120 or 92.5, so the name keeps "},
        {"120,5", tempo, "The tempo \"120,5\" is not a number such as 120 or 92.5, so the name keeps "},
        {"", tempo, "No tempo is typed, so the name keeps "},
        {"  96", tempo, "The tempo \"  96\" is not a number such as 120 or 92.5, so the name keeps "},
        {"96 ", tempo, "The tempo \"96 \" is not a number such as 120 or 92.5, so the name keeps "},
        {"96", "96", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        testing::typeOver(sheet->field(3), c.typed, testing::KeyArrival::keyboard);
        ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
        ASSERT_TRUE(sheet->plan());
        EXPECT_NE(sheet->plan()->newFolderName.find(" | " + c.named + " BPM | "), std::string::npos) << sheet->plan()->newFolderName;
        // Where a note is expected, it is completed with the song's own tempo and " BPM.". Where
        // none is, the search is for the words the notes have in common, and those must then be
        // absent.
        const QString note = c.note ? QString(c.note).toHtmlEscaped() + QString::fromStdString(tempo) + " BPM." : "so the name keeps";
        EXPECT_EQ(sheet->preview()->text().indexOf(note) != -1, c.note != nullptr) << sheet->preview()->text().toStdString();
        EXPECT_TRUE(sheet->renameButton()->isEnabled()) << sheet->renameButton()->toolTip().toStdString();
    }

    // Typed again because the loop ended on "96". The rename has to run with a text that is no
    // number, to show that the old tempo is kept on disk and in the list and not just in the plan.
    testing::typeOver(sheet->field(3), "abc", testing::KeyArrival::keyboard);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    const QPointer<SongRenameSheet> shown = sheet;
    QTest::keyClick(sheet->field(3), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !shown; }, 60000)) << "the rename ends and the sheet closes";
    ASSERT_TRUE(waitUntil([&] { return settled() && !library->songs().empty() && library->songs().front().title == "Lantern Light"; }));
    EXPECT_EQ(library->songs().front().bpm, tempo);
}

// A rename stopped after it moved the set and before it moved the set's backup, run again from
// the sheet, moves the song's own backup with its set: the set as it was before its first
// rewrite still comes back.
TEST_F(LibraryBatchFlow, ARenameRunAgainAfterItStoppedBetweenTheSetAndItsBackupKeepsTheSongsOwnBackup)
{
    const fs::path set = buildSong();
    // The set as it was built, kept to be compared at the end with the backup found beside the
    // renamed set.
    const std::string backup = readFileBytes(set);
    // Rewritten once behind its backup, as an apply does.
    ASSERT_EQ(selvy::SongBackup::ensure(set), selvy::SongBackup::url(set));
    {
        selvy::ALSDocument document = selvy::ALSDocument::load(set);
        // One added attribute is enough to make the set's bytes differ from its backup's.
        document.root().append_attribute("Edited") = "since";
        document.write(set);
    }
    const selvy::LibraryScanner::ParsedName named = selvy::LibraryScanner::parseName(set.parent_path().filename().string());
    std::string timeSig = named.timesig;
    // A meter read as 4/4 becomes 4:4, the form used in folder names, where a slash would begin a
    // new folder.
    std::replace(timeSig.begin(), timeSig.end(), '/', ':');
    const selvy::LibraryConverter::Meta meta{"Lantern Light", named.artist, named.key, std::stod(named.bpm), timeSig};
    // The plan takes the values the folder has now with just the title changed, so its moves are
    // those the sheet would make for the same title. It also tells the test where the finished set
    // will lie.
    const std::optional<selvy::SongRenamer::Plan> plan = selvy::SongRenamer::plan(set, meta, harness.userLibrary());
    ASSERT_TRUE(plan);
    // The disk as the stop leaves it: the backup recorded under the song's new name too, the
    // stems and the set moved, the backup not.
    ASSERT_TRUE(selvy::SongBackup::recordBackup(set, backup, {plan->newFolderName}));
    fs::path now = set;
    for (const selvy::SongRenamer::Move& move : plan->moves) {
        // Moves of other kinds, the backup's among them, are passed over, which leaves the disk
        // half way through the rename. The place the set went to is kept, because the sheet is
        // opened on it below.
        if (move.kind != "stem" && move.kind != "stem analysis" && move.kind != "session") continue;
        fs::rename(move.from, move.to);
        if (move.kind == "session") now = move.to;
    }
    // Makes sure that a "session" move was among them; without one the test would go on with an
    // untouched song and prove nothing.
    ASSERT_NE(now, set);
    open();

    SongRenameSheet* sheet = view->openRename(now);
    ASSERT_TRUE(sheet);
    testing::typeOver(sheet->field(0), "Lantern Light", testing::KeyArrival::keyboard);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    ASSERT_TRUE(sheet->renameButton()->isEnabled()) << sheet->renameButton()->toolTip().toStdString();
    const QPointer<SongRenameSheet> shown = sheet;
    sheet->renameButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !shown; }, 60000)) << "the rename ends and the sheet closes";
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_TRUE(readFileBytes(selvy::SongBackup::url(plan->finalALS)) == backup) << "the song's own backup moved with its set";
    // The restore has to accept the backup under the song's new name, which takes the record as
    // well as the moved file.
    EXPECT_EQ(selvy::SongBackup::restore(plan->finalALS).result, selvy::SongBackup::RestoreResult::restored);
}

// A Rename that stays off says why, in the preview and on the button itself, for the pointer and
// for a screen reader: nothing to change, a title left blank, a name another song has.
TEST_F(LibraryBatchFlow, ARenameThatStaysOffSaysWhy)
{
    const fs::path set = addSong("Alpha - N", card(), "Alpha - Nora | Gmaj | 72 BPM | 4:4");
    addSong("Beta - N", card(), "Beta - Nora | Gmaj | 72 BPM | 4:4");
    open();
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    // Waits for the plan, then holds the preview, the tooltip and the screen reader's text to one
    // sentence. The name clash further down is checked by hand, because there the button adds
    // advice that this comparison wouldn't find in both places.
    const auto offBecause = [&](const std::string& why) {
        ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
        EXPECT_FALSE(sheet->renameButton()->isEnabled());
        EXPECT_NE(sheet->preview()->text().indexOf(QString::fromStdString(why).toHtmlEscaped()), -1) << sheet->preview()->text().toStdString();
        EXPECT_EQ(sheet->renameButton()->toolTip().toStdString(), why);
        EXPECT_EQ(sheet->renameButton()->accessibleDescription().toStdString(), why);
    };
    {
        SCOPED_TRACE("nothing changed");
        offBecause("Nothing to change.");
    }
    {
        SCOPED_TRACE("a blank title, the other fields changed");
        // The artist is changed first, so there is something to rename and the blank title has to
        // be the reason given, not "Nothing to change."
        testing::typeOver(sheet->field(1), "Harbor Choir", testing::KeyArrival::keyboard);
        testing::typeOver(sheet->field(0), "", testing::KeyArrival::keyboard);
        offBecause("Give the song a title: its folder and set are named from it.");
    }
    {
        SCOPED_TRACE("a name another song has");
        // With the artist back at Nora and the title Beta, the new folder name is that of the
        // second song, letter for letter. A plan is made all the same and lists the clash, so it
        // is the clash and not the lack of a plan that keeps Rename off.
        testing::typeOver(sheet->field(1), "Nora", testing::KeyArrival::keyboard);
        testing::typeOver(sheet->field(0), "Beta", testing::KeyArrival::screenReader);
        ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
        ASSERT_TRUE(sheet->plan() && !sheet->plan()->collisions.empty());
        const std::string why = "Already exists: Beta - Nora | Gmaj | 72 BPM | 4:4";
        EXPECT_FALSE(sheet->renameButton()->isEnabled());
        EXPECT_NE(sheet->preview()->text().indexOf(QString::fromStdString(why).toHtmlEscaped()), -1) << sheet->preview()->text().toStdString();
        EXPECT_EQ(sheet->renameButton()->toolTip().toStdString(), why + ": move or rename what is there first.");
        EXPECT_EQ(sheet->renameButton()->accessibleDescription().toStdString(), why + ": move or rename what is there first.");
    }
    testing::typeOver(sheet->field(0), "Gamma", testing::KeyArrival::keyboard);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    EXPECT_TRUE(sheet->renameButton()->isEnabled());
    // A free name gives the button its usual tooltip back, so the last reason doesn't linger on a
    // button that works.
    EXPECT_EQ(sheet->renameButton()->toolTip(), "Rename the song's folder, set and stems as shown");
}

// A title with a hyphen between blanks would come back from the folder's name as a shorter title
// and a longer artist, so the sheet refuses it by name; written with a dash, the library lists
// the song with the title and artist typed, and the sheet opened again starts from them.
TEST_F(LibraryBatchFlow, ARenamedTitleWithADashReadsBackInTheLibraryAsTyped)
{
    const fs::path set = buildSong();
    open();
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    testing::typeOver(sheet->field(1), "Harbor Choir", testing::KeyArrival::keyboard);
    testing::typeOver(sheet->field(0), "Lantern - Reprise", testing::KeyArrival::keyboard);
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    // The folder would be named "Lantern - Reprise - Harbor Choir", and reading it back parts
    // title from artist at the first hyphen between blanks. The start of the sentence is compared,
    // up to the two wrong halves.
    const std::string refused = "The title \"Lantern - Reprise\" would read back from the song folder's name as \"Lantern\" by \"Reprise - "
                                "Harbor Choir\"";
    EXPECT_NE(sheet->preview()->text().indexOf(QString::fromStdString(refused).toHtmlEscaped()), -1) << sheet->preview()->text().toStdString();
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    QTest::keyClick(sheet->field(0), Qt::Key_Return);
    EXPECT_FALSE(sheet->working());
    EXPECT_TRUE(fs::exists(set));

    testing::typeOver(sheet->field(0), "Lantern \u2013 Reprise", arrivalFor("Lantern \u2013 Reprise"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->planPending(); }));
    ASSERT_TRUE(sheet->renameButton()->isEnabled()) << sheet->preview()->text().toStdString();
    const QPointer<SongRenameSheet> shown = sheet;
    QTest::keyClick(sheet->field(0), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !shown; }, 60000)) << "the rename ends and the sheet closes";
    // The path is part of the wait because the list holds one song before the rename too, under
    // its old path, until the rescan lands.
    ASSERT_TRUE(waitUntil([&] { return settled() && library->songs().size() == 1 && library->songs().front().als != set; }));
    // A copy, so that it stays good if a later rescan replaces the list.
    const LibrarySong listed = library->songs().front();
    EXPECT_EQ(listed.title, "Lantern \u2013 Reprise");
    EXPECT_EQ(listed.artist, "Harbor Choir");

    SongRenameSheet* again = view->openRename(listed.als);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->field(0)->text(), "Lantern \u2013 Reprise");
    EXPECT_EQ(again->field(1)->text(), "Harbor Choir");
    ASSERT_TRUE(waitUntil([&] { return !again->planPending(); }));
    EXPECT_EQ(again->preview()->text(), "Nothing to change.");
}

// The folder's name has a key and a meter but no tempo. The sheet puts 120 in the tempo field and
// still takes the meter from the last part, so an absent part doesn't shift the ones after it.
TEST_F(LibraryBatchFlow, RenameOfASongWhoseNameGivesNoTempoStartsItsTempoAt120)
{
    const fs::path set = addSong("Beta - N", card(), "Beta - Nora | Gmaj | 6:8");
    open();
    SongRenameSheet* sheet = view->openRename(set);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field(3)->text(), "120");
    EXPECT_EQ(sheet->field(4)->text(), "6:8");
}

// ---- A song's guide family, the library's sync, Apply and one song's Make consistent --------

/// The entries of a song's "Guide Family" submenu, "-" for a divider, and whether it is on.
std::pair<std::vector<std::string>, bool> guideFamilyMenu(SongLibraryView& view, const fs::path& set)
{
    // The submenu is read while the context menu is alive, and plain strings are returned. A menu
    // without a "Guide Family" submenu gives no entries and false, so a caller sees it as off.
    std::unique_ptr<QMenu> menu(view.contextMenu(set));
    for (QAction* action : menu->actions()) {
        if (action->text() != "Guide Family" || !action->menu()) continue;
        std::vector<std::string> entries;
        for (QAction* entry : action->menu()->actions()) entries.push_back(entry->isSeparator() ? "-" : entry->text().toStdString());
        return {entries, action->isEnabled()};
    }
    return {};
}

// The text has to match the entry as shown, with its tick if it has one, so a voice that is
// already chosen isn't found by its bare name. A text that matches nothing does nothing.
void chooseFamily(SongLibraryView& view, const fs::path& set, const QString& text)
{
    std::unique_ptr<QMenu> menu(view.contextMenu(set));
    for (QAction* action : menu->actions())
        if (action->text() == "Guide Family" && action->menu())
            for (QAction* entry : action->menu()->actions())
                if (entry->text() == text) entry->trigger();
}

TEST_F(LibraryBatchFlow, TheGuideFamilyMenuOffersTheDefaultThenEveryVoiceTicksTheSongsChoiceAndIsOffForALockedSong)
{
    const fs::path song = addSong("Alpha", card());
    const fs::path locked = addSong("Gamma", card(11));
    open();
    const auto [entries, enabled] = guideFamilyMenu(*view, song);
    // The song has no stored voice, so the tick is on the default, which names the library's voice
    // in brackets.
    EXPECT_EQ(entries, (std::vector<std::string>{"\u2713 Default (Nora)", "-", "Anna", "Stock \u25B8 Bob"})) << "families as their menus name them";
    EXPECT_TRUE(enabled);
    model->songChoices().setSongVoiceOverride({{song.string(), "Stock/Bob"}});
    EXPECT_EQ(guideFamilyMenu(*view, song).first, (std::vector<std::string>{"Default (Nora)", "-", "Anna", "\u2713 Stock \u25B8 Bob"}));
    EXPECT_FALSE(guideFamilyMenu(*view, locked).second) << "a locked song's set is never rewritten";
    // The flow refuses a locked song as well, so the rule doesn't hang on the greyed menu alone.
    EXPECT_FALSE(flows->voices().chooseGuideFamily(locked, std::string("Anna")));
}

TEST_F(LibraryBatchFlow, AFamilyChangeStoresTheChoiceFirstThenRewritesTheSongInARunOfOne)
{
    const fs::path recording = pack / "Anna" / "MAIN" / "CHORUS.wav";
    fs::create_directories(recording.parent_path());
    writeFileBytes(recording, "RIFF");
    offerPack = true;
    const fs::path song = addSong("Alpha", card());
    const std::string folder = song.parent_path().filename().string();
    open();
    // The choice, the re-spelling and the stored voice all keep the window's thread off the disk.
    const std::string watchedRoot = harness.root().string();
    const char* roots[] = {watchedRoot.c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);

    // The choice is stored before the rewrite. The set here is no set Live wrote, so its
    // re-spelling fails: the results say why, never "nothing to rename".
    chooseFamily(*view, song, "Anna");
    // Read as soon as the trigger returns, with no wait between, which is what shows that the
    // choice is stored ahead of the run and not by it.
    EXPECT_EQ(model->songChoices().songVoiceOverride().at(song.string()), "Anna") << "stored before the run starts";
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    ASSERT_TRUE(flows->outcome());
    ASSERT_EQ(flows->outcome()->results.size(), 1u);
    const BatchSongResult& failed = flows->outcome()->results.front();
    EXPECT_EQ(failed.status, BatchSongResult::Status::failed);
    EXPECT_TRUE(failed.sentence.starts_with("\u201C" + folder + "\u201D: ")) << failed.sentence;
    EXPECT_EQ(failed.sentence.find("nothing to rename"), std::string::npos);
    // The log holds the backup and nothing after it: the re-spelling isn't one of the recorder's
    // calls, and it fails on the plain text that addSong() wrote as a set.
    EXPECT_EQ(ops->calls(), (std::vector<std::string>{"backUp " + folder})) << "backed up before the rewrite";
    EXPECT_EQ(model->songChoices().songVoiceOverride().at(song.string()), "Anna") << "a failed rewrite leaves the choice stored";
    EXPECT_TRUE(statuses.empty());
    EXPECT_FALSE(view->noteLabel()->isVisible()) << "a failed run says why in its results, not in a note";
    view->batchDialogs()->resultsSheet()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    // Choosing the voice it speaks already rewrites nothing, and is stored without a word.
    model->songChoices().setSongVoiceOverride({{song.string(), "Nora"}});
    chooseFamily(*view, song, "Default (Nora)");
    ASSERT_TRUE(waitUntil([&] { return settled() && !model->songChoices().songVoiceOverride().contains(song.string()); }));
    EXPECT_FALSE(view->batchDialogs()->resultsSheet()) << "a run that went through shows no results";
    EXPECT_EQ(ops->calls().size(), 1u) << "no second backup";
    EXPECT_TRUE(statuses.empty());
    runner->waitForWorker();
    workers.waitForDone();
    if (watching) testing::expectNoGuiThreadFileCalls();
}

/// The names a family change may re-spell: the clips of the sections and guide lanes, each as
/// "track: name", then the section locators.
std::vector<std::string> respellableNames(const fs::path& set)
{
    // The order is fixed, track by track and then the locators, so lists taken before and after a
    // change can be compared entry by entry. The track's name in front keeps the same cue on two
    // tracks apart.
    const selvy::ALSDocument document = selvy::ALSDocument::load(set);
    std::vector<std::string> names;
    for (const char* track : {"SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"})
        for (const selvy::liveset::TimedName& clip : selvy::liveset::clipsOnTrack(document.root(), track))
            names.push_back(std::string(track) + ": " + clip.name);
    for (const selvy::liveset::TimedName& locator : selvy::liveset::locatorList(document.root()))
        if (locator.name.starts_with(">")) names.push_back("locator: " + locator.name);
    return names;
}

TEST_F(LibraryBatchFlow, AFamilyThatSpellsTheChorusOtherwiseRespellsTheBuiltSongTellsItAndReadsTheCardAgain)
{
    // Two families: Anna answers the chorus with a recording of another name.
    for (const char* file : {"Nora/MAIN/INTRO.wav", "Nora/MAIN/VERSE.wav", "Nora/MAIN/CHORUS.wav", "Anna/MAIN/INTRO.wav", "Anna/MAIN/VERSE.wav",
                             "Anna/MAIN/Lift.wav"})
        selvy::fixtures::writeAudio(pack / file, selvy::fixtures::tone(0.25, 440, 22050));
    // Anna has no CHORUS recording; the alias answers for it with Lift, and that is what changes
    // the name. INTRO and VERSE are spelled alike in both families and have to stay as they are.
    writeFileBytes(pack / "Anna" / "aliases.json", R"({"CHORUS": "Lift"})");
    offerPack = true;
    selvy::fixtures::DownloadSpec spec;
    spec.folderName = "Lantern - Test Band - Am - 72 BPM";
    spec.stems = {{"Click.wav", selvy::fixtures::FixtureStem::Sound::clicks, 0}, {"Bass.wav", selvy::fixtures::FixtureStem::Sound::tone, 55}};
    spec.seconds = 12;
    const auto download = selvy::fixtures::writeDownload(harness.root() / "Downloads", spec);
    // The song is built speaking Nora, so its guide lane holds her cues too.
    model->soundLibrary().setGuidePackURL(pack);
    model->soundLibrary().setGuideVoice("Nora");
    const fs::path set =
        selvy::convert::buildSong({.source = download.set, .libraryFolder = root, .title = "Lantern"}, model->buildEnvironment()).set;
    // The set as it was built, to be compared with the backup the run makes before its rewrite.
    const std::string bytes = testing::readFileBytes(set);
    const std::vector<std::string> built = respellableNames(set);
    std::vector<std::string> anna = built;
    size_t chorus = 0;
    for (std::string& name : anna) {
        // Finds where the cue's own name starts: past the label, and for a locator past "> " as
        // well. "+GUIDE: CHORUS" has its colon at 6, so the cue starts at 8; "locator: > CHORUS"
        // has it at 7, so the cue starts at 11. A chorus then becomes "LIFT" in a locator and
        // "Lift" in a clip.
        const size_t cue = name.find(": ") + 2 + (name.starts_with("locator: ") ? 2 : 0);
        if (name.substr(cue) != "CHORUS") continue;
        name = name.substr(0, cue) + (name.starts_with("locator: ") ? "LIFT" : "Lift");
        ++chorus;
    }
    ASSERT_GE(chorus, 2u) << "the chorus is a section and a guide cue of the built song: " << ::testing::PrintToString(built);
    diskOps = true;
    open();
    const LibrarySong* listed = library->song(set);
    ASSERT_TRUE(listed);
    const std::string name = listed->displayName;
    library->selection().select(set);
    ASSERT_TRUE(waitUntil([&] { return settled() && library->selection().inspection(set); }));
    std::optional<BatchOutcome> ended;
    // The outcome is copied from the signal, because a run of one song that goes through opens no
    // results sheet to read it from.
    QObject::connect(runner, &LibraryBatchRunner::finished, [&](const BatchOutcome& outcome) { ended = outcome; });
    const std::string watchedRoot = harness.root().string();
    const char* roots[] = {watchedRoot.c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    testing::LoopWatch loop;

    chooseFamily(*view, set, "Anna");
    // ended has to be part of the wait: before the run begins the library is settled already, and
    // the rest of the condition could hold at once.
    ASSERT_TRUE(waitUntil([&] { return ended && settled() && !library->working(); }));
    runner->waitForWorker();
    workers.waitForDone();
    if (watching) testing::expectNoGuiThreadFileCalls();
    loop.stop();
    // The count in the message is the number of names replaced in the expected list above, clips
    // and locators together.
    const std::string told = "\u2705 \u201C" + name + "\u201D now speaks Anna \u00B7 " + std::to_string(chorus) + " names changed";
    ASSERT_EQ(ended->results.size(), 1u);
    const BatchSongResult& row = ended->results.front();
    EXPECT_EQ(row.status, BatchSongResult::Status::done);
    EXPECT_EQ(row.sentence, told);
    EXPECT_EQ(statuses, (std::vector<std::string>{told})) << "the status line tells it";
    EXPECT_EQ(view->noteLabel()->text().toStdString(), told) << "and the library, where the run was started";
    EXPECT_TRUE(view->noteLabel()->isVisible());
    if (auto* dismiss = view->findChild<QToolButton*>("libraryNoteDismiss")) dismiss->click();
    EXPECT_FALSE(view->noteLabel()->isVisible()) << "dismissed";
    EXPECT_TRUE(flows->note().empty());
    EXPECT_FALSE(view->batchDialogs()->resultsSheet()) << "a run of one that went through shows no results";
    EXPECT_EQ(model->songChoices().songVoiceOverride().at(set.string()), "Anna");
    EXPECT_EQ(guideFamilyMenu(*view, set).first, (std::vector<std::string>{"Default (Nora)", "-", "\u2713 Anna", "Stock \u25B8 Bob"}));

    EXPECT_EQ(respellableNames(set), anna) << "only the chorus is spelled otherwise by Anna";
    EXPECT_EQ(testing::readFileBytes(set.string() + ".bak"), bytes) << "backed up before its rewrite";
    EXPECT_NO_THROW((void)selvy::ALSDocument::load(set));

    // The card and the selected song are read again from the rewritten set.
    const auto names = [](const auto& cues) {
        std::vector<std::string> out;
        for (const auto& cue : cues) out.push_back(cue.name);
        return out;
    };
    ASSERT_TRUE(row.card);
    // Compared in capitals, since clips and locators spell the same cue in different case.
    const auto hasLift = [](const std::vector<std::string>& list) {
        return std::any_of(list.begin(), list.end(), [](const std::string& cue) { return selvy::Text::upper(cue) == "LIFT"; });
    };
    EXPECT_TRUE(hasLift(names(row.card->sections)) || hasLift(names(row.card->cues))) << "the card read after the set was saved";
    // The card and the page are read again at different times after the run, so the wait asks for
    // both. The pointers are fetched anew on each try, because a fresh read may replace what they
    // point to.
    ASSERT_TRUE(waitUntil([&] {
        const auto* card = library->pass().card(set);
        const auto* inspection = library->selection().inspection(set);
        return settled() && card && inspection && (hasLift(names(card->sections)) || hasLift(names(card->cues))) &&
               (hasLift(names(inspection->sections)) || hasLift(names(inspection->cues)));
    })) << "the library's card and the song's page show the new spelling";
}

TEST_F(LibraryBatchFlow, TheOptionsButtonPulsesOrangeAndTheEntryReadsSongsAreOffWhileASongIsOutOfSync)
{
    const fs::path set = addSong("Alpha", card());
    // The library's choice for the KICK pad. A card that names another sample for that pad is out
    // of step with it.
    clickSamples = {{"KICK", "Wood"}};
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_FALSE(view->optionsPulsing());
    EXPECT_EQ(view->optionsButton()->toolTip(), "AbleSet Cues options");
    ASSERT_TRUE(view->optionsEntry("Make all consistent"));
    EXPECT_EQ(view->optionsEntry("Make all consistent")->text(), "Make all consistent");

    // Each case starts from a fresh card and changes it in one way. "WOOD" against "Wood" counts
    // as the same sample, and a locked song with an old card isn't off, because Make all
    // consistent wouldn't touch it.
    const struct {
        const char* name;
        std::function<void(selvy::songcard::SongCard&)> dress;
        bool off;
    } cases[] = {
        {"in step", [](selvy::songcard::SongCard&) {}, false},
        {"outdated card", [](selvy::songcard::SongCard& made) { made.version = 17; }, true},
        {"click pad differs", [](selvy::songcard::SongCard& made) { made.clickPads = {{"KICK", "Metal"}}; }, true},
        {"click pad differs in case only", [](selvy::songcard::SongCard& made) { made.clickPads = {{"KICK", "WOOD"}}; }, false},
        {"media missing", [](selvy::songcard::SongCard& made) { made.missingMedia = 1; }, true},
        {"locked and outdated", [](selvy::songcard::SongCard& made) { made.liveMajor = 11; made.version = 16; }, false},
    };
    for (const auto& each : cases) {
        selvy::songcard::SongCard made = card();
        each.dress(made);
        // The card is written straight to disk without the library knowing, so the next line has
        // to ask it to look again.
        ASSERT_TRUE(selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(made), set, environment));
        library->refreshSelectedSong();
        // The pulse is part of the wait, because settled() may already hold before the new card
        // has been read.
        ASSERT_TRUE(waitUntil([&] { return settled() && view->optionsPulsing() == each.off; })) << each.name;
        EXPECT_EQ(view->optionsButton()->toolTip().toStdString(),
                  each.off ? "Some songs are out of sync: open to Make all consistent" : "AbleSet Cues options")
            << each.name;
        EXPECT_EQ(view->optionsEntry("Make all consistent")->text().toStdString(),
                  each.off ? "Make all consistent: songs are off" : "Make all consistent")
            << each.name;
    }
}

/// One case of "Apply": how many listed songs are on the Cues plug-in.
struct ApplyCase {
    // Becomes part of the test's name, for which GoogleTest takes letters, digits and underscores,
    // so it holds no blanks.
    const char* name;
    int cuesSongs;
    const char* help;
};

void PrintTo(const ApplyCase& each, std::ostream* out) { *out << each.name; }

class CuesApplyFlow : public LibraryBatchFlow, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(CuesApplyFlow, ShowsOnceACuesSettingChangedThenConvertsOnlyTheCuesSongsAndGoesAway)
{
    const ApplyCase& each = GetParam();
    std::vector<std::string> converted;
    for (int index = 0; index < each.cuesSongs; ++index) {
        // The expected calls are put together while the songs are added: a backup and a conversion
        // for each Cues song, in list order. Rack and Locked add nothing, so a call for either
        // would break the comparison.
        const fs::path set = addSong("Cues " + std::to_string(index + 1), card(12, "ableSetCues"));
        converted.push_back("backUp " + set.parent_path().filename().string());
        converted.push_back("toCues " + set.parent_path().filename().string());
    }
    addSong("Rack", card());
    addSong("Locked", card(11, "ableSetCues"));
    open();
    QPushButton* apply = view->cuesApplyButton();
    ASSERT_TRUE(apply);
    EXPECT_FALSE(apply->isVisibleTo(view.get())) << "nothing changed yet";
    EXPECT_FALSE(view->optionsEntry("Apply")->isEnabled());

    // The loop guide is on when nothing is stored, so triggering the option turns it off. That is
    // the change of settings that Apply waits for.
    view->optionsEntry("Include Loop Guide")->trigger();
    ASSERT_TRUE(flows->guideKind().cuesSettingsDirty());
    ASSERT_TRUE(apply->isVisibleTo(view.get()));
    EXPECT_EQ(apply->toolTip().toStdString(), each.help);
    EXPECT_EQ(apply->accessibleName(), "Apply");
    EXPECT_TRUE(view->optionsEntry("Apply")->isEnabled());

    apply->click();
    QMessageBox* ask = question("libraryCuesConfirm");
    ASSERT_TRUE(ask);
    const std::string count = librarytexts::counted(static_cast<size_t>(each.cuesSongs), "song");
    EXPECT_EQ(ask->text().toStdString(), "Convert " + count + " to AbleSet Cues?");
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    // These songs are on the plug-in already and are converted once more, so that they pick up the
    // changed settings.
    EXPECT_EQ(ops->calls(), converted) << "neither the drum-rack song nor the locked one is touched";
    EXPECT_FALSE(flows->guideKind().cuesSettingsDirty());
    EXPECT_FALSE(apply->isVisibleTo(view.get()));
    EXPECT_FALSE(view->optionsEntry("Apply")->isEnabled());
}

// Two counts, because the tooltip words one song and several differently. The last argument names
// the tests after their cases instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Songs, CuesApplyFlow,
                         ::testing::Values(ApplyCase{"OneCuesSong", 1, "Apply the current Cues settings + palette to all 1 AbleSet Cues song"},
                                           ApplyCase{"TwoCuesSongs", 2, "Apply the current Cues settings + palette to all 2 AbleSet Cues songs"}),
                         [](const ::testing::TestParamInfo<ApplyCase>& named) { return std::string(named.param.name); });

TEST_F(LibraryBatchFlow, TheCuesOptionsLeaveTheCuesSongsBehindAndTheGuideSwitchesAreKept)
{
    addSong("Rack", card());
    open();
    LibraryGuideKindFlows& guideKind = flows->guideKind();
    EXPECT_TRUE(guideKind.loopGuide() && guideKind.jumpGuide()) << "none stored: both on";
    EXPECT_FALSE(guideKind.countInSections());
    // The option flips the value it finds, while the two setters below take the value outright, so
    // both ways in are used here.
    view->optionsEntry("Include Loop Guide")->trigger();
    guideKind.setJumpGuide(false);
    guideKind.setCountInSections(true);
    EXPECT_FALSE(guideKind.loopGuide());
    EXPECT_TRUE(guideKind.cuesSettingsDirty());
    EXPECT_EQ(harness.settings().boolValue("libCuesLoopGuide"), false);
    EXPECT_EQ(harness.settings().boolValue("libCuesJumpGuide"), false);

    // Flows made again read the two switches back; the count-in choice and the dirty mark are
    // not kept.
    LibraryBatchFlows::Services services;
    // The second flows get the library, the runner and the settings but none of the callbacks, as
    // no run is started on them. What they know of the two switches can then have come from the
    // settings store alone.
    services.library = library.get();
    services.runner = runner;
    services.defaults = &harness.settings();
    LibraryBatchFlows again(std::move(services));
    EXPECT_FALSE(again.guideKind().loopGuide());
    EXPECT_FALSE(again.guideKind().jumpGuide());
    EXPECT_FALSE(again.guideKind().countInSections());
    EXPECT_FALSE(again.guideKind().cuesSettingsDirty());
}

TEST_F(LibraryBatchFlow, EveryStoredPaletteEditLeavesTheCuesSongsBehindUntilTheyAreConvertedAgain)
{
    addSong("Cues", card(12, "ableSetCues"));
    addSong("Rack", card());
    // Has to come before open(), which gives the palette its services and ties the flows to the
    // sound library when this is set. Without that the edits below would leave no mark.
    watchSettings = true;
    open();
    QPushButton* apply = view->cuesApplyButton();
    ASSERT_TRUE(apply);
    QAction* entry = view->optionsEntry("Cue Palette\u2026");
    ASSERT_TRUE(entry && entry->isEnabled());
    entry->trigger();
    CuePaletteEditor* sheet = view->paletteSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->familyCuesRead(); }));
    EXPECT_FALSE(flows->guideKind().cuesSettingsDirty()) << "opening the palette changes nothing";

    // A new group is stored at once.
    sheet->addGroupButton()->click();
    ASSERT_TRUE(waitUntil([&] { return flows->guideKind().cuesSettingsDirty(); }));
    EXPECT_TRUE(apply->isVisibleTo(view.get()));
    EXPECT_TRUE(view->optionsEntry("Apply")->isEnabled());

    // Apply converts the Cues song again with the palette as it is now.
    apply->click();
    QMessageBox* ask = question("libraryCuesConfirm");
    ASSERT_TRUE(ask);
    confirmButton(ask)->click();
    ASSERT_TRUE(waitUntil([&] { return view->batchDialogs()->resultsSheet() != nullptr; }));
    EXPECT_FALSE(flows->guideKind().cuesSettingsDirty());
    view->batchDialogs()->resultsSheet()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    // A name counts once it is stored, when its field is left, not while it is typed.
    const selvy::Uuid added = sheet->editor().groups().back().id;
    QCoreApplication::processEvents();
    QLineEdit* name = sheet->nameField(added);
    ASSERT_TRUE(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Hits");
    EXPECT_FALSE(flows->guideKind().cuesSettingsDirty());
    // Sent by hand, so the edit ends here whether or not the test's window has the keyboard focus.
    // The checks after it don't wait: the name is stored and the songs are marked before the
    // signal returns.
    emit name->editingFinished();
    EXPECT_TRUE(flows->guideKind().cuesSettingsDirty());
    EXPECT_EQ(model->soundLibrary().guideCueGroups().back().name, "Hits");
    EXPECT_TRUE(apply->isVisibleTo(view.get()));
    sheet->doneButton()->click();
}

TEST_F(LibraryBatchFlow, TheSongPagesMakeConsistentRewritesThatSongAloneAfterItsBackupAndWaitsWhileTheLibraryWorks)
{
    // Both songs differ from the library's choice at the same pad, so a rewrite that took in the
    // whole library would show in the log as a call for Beta.
    auto off = card();
    off.clickPads = {{"KICK", "Metal"}};
    const fs::path song = addSong("Alpha", off);
    addSong("Beta", off);
    clickSamples = {{"KICK", "Wood"}};
    // The song's own voice differs from the library's Nora, so the recorded voice tells which of
    // the two the rewrite was given.
    model->songChoices().setSongVoiceOverride({{song.string(), "Anna"}});
    open();
    library->selection().select(song);
    LibraryDetailPage* page = view->detail();
    ASSERT_TRUE(waitUntil([&] { return !page->isReading(); }));
    EXPECT_EQ(page->clickStatus()->text(), "1 pad differ");
    QPushButton* button = page->makeConsistentButton();
    ASSERT_TRUE(button->isVisibleTo(page));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    ASSERT_TRUE(button->isEnabled());

    ops->held = true;
    button->click();
    ASSERT_TRUE(waitUntil([&] { return ops->inHand == 1; }));
    // inHand is raised on the run's thread. The events queued for the window have to run before
    // the button can show that the library is at work.
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isEnabled()) << "one rewrite at a time";
    EXPECT_FALSE(view->batchDialogs()->progressOverlay()->isVisible()) << "one song's rewrite shows on its own row";
    EXPECT_TRUE(flows->busy());
    ops->held = false;
    ASSERT_TRUE(waitUntil([&] { return settled() && !library->working(); }));
    const std::string folder = song.parent_path().filename().string();
    EXPECT_EQ(ops->calls(), (std::vector<std::string>{"backUp " + folder, "rematch " + folder}));
    EXPECT_EQ(ops->rematchVoices(), (std::vector<std::string>{"Anna"})) << "the song's own voice";
    EXPECT_FALSE(view->batchDialogs()->resultsSheet()) << "a one-song rewrite that went through shows no results";
}

TEST_F(LibraryBatchFlow, MakeConsistentOnABuiltSongRewritesItsRacksAfterItsBackupAndTheSetStillOpens)
{
    const fs::path set = buildSong();
    const auto built = selvy::songcard::readSongCard(set, environment);
    ASSERT_TRUE(built);
    ASSERT_FALSE(built->clickPads.empty());
    // References into the built card, which has to stay alive while they are used. " Other" added
    // to the sample's name makes the library's choice differ at this one pad, and the page then
    // counts 1.
    const auto& [pad, sample] = *built->clickPads.begin();
    clickSamples = {{pad, sample + " Other"}};
    diskOps = true;
    open();
    library->selection().select(set);
    LibraryDetailPage* page = view->detail();
    ASSERT_TRUE(waitUntil([&] { return !page->isReading(); }));
    EXPECT_EQ(page->clickStatus()->text(), "1 pad differ");
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    ASSERT_TRUE(page->makeConsistentButton()->isEnabled());
    const fs::path backup = set.string() + ".bak";
    // The build leaves no backup beside the set, so the one found after the click was made by the
    // rewrite.
    ASSERT_FALSE(fs::exists(backup));

    page->makeConsistentButton()->click();
    // The wait for working() comes first: right after the click the library may still look
    // settled, and the second wait could pass before the run had begun.
    ASSERT_TRUE(waitUntil([&] { return library->working(); }));
    ASSERT_TRUE(waitUntil([&] { return settled() && !library->working(); }));
    EXPECT_FALSE(view->batchDialogs()->resultsSheet()) << (flows->outcome() ? librarytexts::problemSentences(*flows->outcome()).front() : std::string());
    EXPECT_TRUE(fs::exists(backup)) << "backed up before its rewrite";
    EXPECT_NO_THROW((void)selvy::ALSDocument::load(set));

    // The library's Make consistent over the one song matches it to the sounds and makes its
    // card from the set in memory: the set is opened once, and the track template once for
    // the run, whatever its length. Nothing the library reads afterwards opens the set again.
    std::optional<BatchOutcome> ended;
    QObject::connect(runner, &LibraryBatchRunner::finished, [&](const BatchOutcome& outcome) { ended = outcome; });
    // Runs Make consistent over the one song and returns how many sets were loaded meanwhile. The
    // counter is a running total, so the value from before is taken off, after the runner and the
    // pool are drained so that a late load still counts. ended is cleared first, or the outcome of
    // the run before would satisfy the wait.
    const auto loadsOfOneRun = [&] {
        ended.reset();
        ConsistentRun run;
        // The run goes straight to the runner, without a question, and lists this song alone as
        // one to match to the sounds.
        run.rematch = {BatchSong{set.parent_path(), set, set.parent_path().filename().string()}};
        run.inputs = consistentInputs(selvy::SoundLibrary{}, {}, "2026-12-15T18:00:00Z");
        const selvy::SetFileCounts before = selvy::setFileCounts();
        EXPECT_TRUE(runner->makeConsistent(std::move(run)));
        EXPECT_TRUE(waitUntil([&] { return ended.has_value() && settled() && !library->working(); }));
        runner->waitForWorker();
        workers.waitForDone();
        return selvy::setFileCounts().loads - before.loads;
    };
    // A third load would mean that the backup check or the making of the card had opened the set a
    // second time.
    EXPECT_EQ(loadsOfOneRun(), 2u) << "the set and the track template, each once: its backup is held to the set as read";
    ASSERT_TRUE(ended);
    ASSERT_EQ(ended->results.size(), 1u);
    EXPECT_EQ(ended->results.front().status, BatchSongResult::Status::done) << ended->results.front().sentence;
    // Two again and not one, so the template is kept for the length of a run and isn't carried
    // over to the next.
    EXPECT_EQ(loadsOfOneRun(), 2u) << "a run of its own: the set once again, and the template once for that run";
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->results.front().status, BatchSongResult::Status::done) << ended->results.front().sentence;
}

}  // namespace
}  // namespace kestrova
