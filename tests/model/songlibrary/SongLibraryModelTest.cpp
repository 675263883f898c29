// The Song Library model over a generated library: the list from the index then the scan, the
// pass over the cards, the selected song's reads and opening songs in the Song Editor.
#include "shell/ConverterModel.h"
#include "converter/EditsService.h"
#include "converter/JobListService.h"
#include "batch/LibraryBatchRunner.h"
#include "songlibrary/LibraryIndex.h"
#include "model/ModelHarness.h"
#include "model/ModelTestSupport.h"
#include "songlibrary/SongLibraryModel.h"

#include "cards/LibraryOpTexts.h"
#include "cards/LibraryValues.h"
#include "library/SongLayout.h"
#include "packs/HostEnvironment.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <mutex>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::waitUntil;
using testing::writeFileBytes;
using selvy::cards::cardBadgeText;
using selvy::cards::clickCheckText;
using selvy::cards::lockAlertMessage;
using selvy::cards::lockAlertTitle;
using selvy::cards::readingProgressText;
using selvy::cards::unconvertedBannerText;

/// A scan that waits, root by root, until the test lets it finish.
class HeldScans {
public:
    // Has to be called before the scan of that root begins; a scan already past the check is not
    // stopped. The roots form a set, so one release ends any number of holds.
    void hold(const fs::path& root)
    {
        std::lock_guard lock(m_mutex);
        m_held.insert(root);
    }
    // May be called while a scan is waiting; the scan notices at its next check, about 5 ms later
    // at most.
    void release(const fs::path& root)
    {
        std::lock_guard lock(m_mutex);
        m_held.erase(root);
    }
    // Blocks the calling thread until the root is released, then runs the real scan. The model
    // must therefore call it off the test's thread, or rescan() would never return to the line
    // that releases it.
    selvy::LibraryScanner::FinishedSongScan scan(const fs::path& root, const fs::path& userLibrary)
    {
        while (true) {
            {
                // The inner scope drops the lock before the sleep; otherwise release() would wait
                // for a scan that in turn waits for it.
                std::lock_guard lock(m_mutex);
                if (!m_held.count(root)) break;
            }
            QThread::msleep(5);
        }
        // Runs outside the lock, so a held root does not keep another root's scan from finishing.
        return selvy::LibraryScanner::scanFinishedSongs(root, userLibrary);
    }

private:
    std::mutex m_mutex;
    std::set<fs::path> m_held;
};

// Sets up the converter model, an empty library folder and the services a SongLibraryModel needs,
// with scans, click samples, preview warming and batch calls replaced by ones a test can steer.
class SongLibraryFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = &harness.start();
        // Built from the harness's own user library and settings, so that the cards a test writes
        // lie where the model looks for them.
        environment = selvy::environmentFor(harness.userLibrary(), &harness.settings());
        fs::create_directories(root);
    }

    // Builds a new model on each call and destroys the one before, so a reference from an earlier
    // call must not be used again. Folder watching is off unless asked for, which keeps a test's
    // own file writes from starting passes it does not expect.
    SongLibraryModel& library(bool watch = false)
    {
        SongLibraryModel::Services services = harness.libraryServices();
        services.scanFolder = [this](const fs::path& folder, const fs::path& userLibrary) { return scans.scan(folder, userLibrary); };
        // The inner function carries its own copy of the samples, so it can run later or on
        // another thread without touching the fixture.
        services.clickSamplesReader = [this] { return [samples = clickSamples] { return samples; }; };
        services.warmPreview = [this](const fs::path& folder) {
            // The lock is needed because warming may be called from another thread while the test
            // looks at the list.
            std::lock_guard lock(warmedMutex);
            warmed.push_back(folder);
        };
        // Looked at when the model is built, so a test must set batchOps before it calls
        // library().
        if (batchOps) services.batchOps = [this] { return batchOps; };
        services.watch = watch;
        m_library = std::make_unique<SongLibraryModel>(std::move(services));
        m_library->setLibraryRootPath(root.string());
        return *m_library;
    }

    /// A finished song whose set cannot be parsed, with a current card when `card` is given.
    fs::path addSong(const std::string& title, std::optional<selvy::songcard::SongCard> card = std::nullopt)
    {
        // The folder name carries the title, tempo and meter. Since the set itself cannot be
        // parsed, the title a test sees comes from this name.
        const fs::path set = root / (title + " | | 120 BPM | 4:4") / (title + ".als");
        writeFileBytes(set, "not a set");
        if (card) writeCard(set, *card);
        return set;
    }

    // Returns void because ASSERT_TRUE needs that. A failure ends only this function, and the
    // caller goes on.
    void writeCard(const fs::path& set, const selvy::songcard::SongCard& card)
    {
        ASSERT_TRUE(selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(card), set, environment));
    }

    // By default a current card from Live 12 whose guide is a drum rack. Tests turn on two values:
    // a liveMajor of 11 makes a song locked, and the guide "ableSetCues" makes it one with cues.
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

    // Waits for the scan and for the card pass after it. A pass that is asked for but not yet
    // begun shows only as pending, so checking refreshing() alone could end the wait too early.
    void scanAndPass(SongLibraryModel& library)
    {
        library.rescan();
        ASSERT_TRUE(waitUntil([&] { return !library.scanning() && !library.pass().refreshing() && !library.pass().refreshPending(); }));
    }

    // Declared first because the root below is built from it, and members are initialised in the
    // order they are declared.
    ModelHarness harness{"song-library"};
    ConverterModel* model = nullptr;
    selvy::Environment environment;
    fs::path root = harness.root() / "Songs";
    HeldScans scans;
    std::map<std::string, std::string> clickSamples;
    std::mutex warmedMutex;
    std::vector<fs::path> warmed;
    std::shared_ptr<LibraryCoreOps> batchOps;

private:
    // Declared last so that it is destroyed first: its services point back at the scans, the mutex
    // and the warmed list above.
    std::unique_ptr<SongLibraryModel> m_library;
};

// The index knows Alpha and a song whose set was never written; only the disk knows Beta. So each
// stage shows its own source: one song and a count of 3 from the index, then two songs and a count
// of 0 from the scan.
TEST_F(SongLibraryFlow, TheIndexListShowsBeforeTheScanEndsThenTheScanReplacesIt)
{
    const fs::path first = addSong("Alpha", card());
    const fs::path gone = root / "Gone | | 90 BPM | 4:4" / "Gone.als";
    LibraryIndex index;
    index.root = root.string();
    index.songs = {{first.parent_path().string(), first.string()}, {gone.parent_path().string(), gone.string()}};
    index.unconverted = 3;
    ASSERT_TRUE(index.save());
    addSong("Beta", card());

    SongLibraryModel& songs = library();
    // Held before rescan(), so the list can only have come from the index while scanning() is
    // still true.
    scans.hold(root);
    songs.rescan();
    ASSERT_TRUE(waitUntil([&] { return !songs.songs().empty(); }));
    EXPECT_TRUE(songs.scanning());
    ASSERT_EQ(songs.songs().size(), 1u);  // the entry whose set is gone is dropped
    EXPECT_EQ(songs.songs()[0].title, "Alpha");
    EXPECT_EQ(songs.unconvertedCount(), 3);

    scans.release(root);
    ASSERT_TRUE(waitUntil([&] { return !songs.scanning(); }));
    ASSERT_EQ(songs.songs().size(), 2u);
    EXPECT_EQ(songs.songs()[1].title, "Beta");
    EXPECT_EQ(songs.unconvertedCount(), 0);
}

// The older scan is held while the root changes and the newer scan runs to its end, so the answers
// arrive in the wrong order. The older one must be dropped whole, both its list and its index.
TEST_F(SongLibraryFlow, ASlowerScanOfAnOlderRootNeitherPublishesNorWritesTheIndex)
{
    const fs::path other = harness.root() / "Other";
    fs::create_directories(other);
    addSong("Old Root Song", card());
    writeFileBytes(other / "New Root Song | | 100 BPM | 4:4" / "New Root Song.als", "x");

    SongLibraryModel& songs = library();
    scans.hold(root);
    songs.rescan();
    songs.setLibraryRootPath(other.string());
    songs.rescan();
    ASSERT_TRUE(waitUntil([&] { return !songs.scanning(); }));
    scans.release(root);
    // Let the older scan end and anything it would post arrive.
    QThread::msleep(100);
    ASSERT_TRUE(waitUntil([&] { return !songs.pass().refreshing() && !songs.pass().refreshPending(); }));
    QCoreApplication::processEvents();

    ASSERT_EQ(songs.songs().size(), 1u);
    EXPECT_EQ(songs.songs()[0].title, "New Root Song");
    // The index may be written after the list is published, so this waits for it. All roots share
    // one index file: a late write for the old root would also have replaced the new root's index.
    EXPECT_TRUE(waitUntil([&] { return LibraryIndex::load(other).has_value(); }));
    EXPECT_FALSE(LibraryIndex::load(root).has_value());
}

// The first call starts a pass, and the three that follow while it runs are merged into a single
// later one, so two starts in all and not four.
TEST_F(SongLibraryFlow, ThreeRequestsDuringAPassGiveExactlyOneMore)
{
    addSong("Alpha", card());
    SongLibraryModel& songs = library();
    scanAndPass(songs);
    int started = 0;
    // Connected only after the first scan and its pass have ended, so that pass is not counted.
    // The signal also fires with false at the end, hence the check.
    QObject::connect(&songs.pass(), &LibraryCardPass::refreshingChanged, [&](bool on) { started += on ? 1 : 0; });

    songs.refreshSelectedSong();
    songs.refreshSelectedSong();
    songs.refreshSelectedSong();
    songs.refreshSelectedSong();
    ASSERT_TRUE(waitUntil([&] { return !songs.pass().refreshing() && !songs.pass().refreshPending(); }));
    EXPECT_EQ(started, 2);
}

// The sets hold no readable content, so every fact below must come from the cards.
TEST_F(SongLibraryFlow, ACardCurrentLibraryIsClassifiedWithoutParsingASet)
{
    const fs::path cues = addSong("Cued", card(12, "ableSetCues"));
    const fs::path locked = addSong("Old Live", card(11, "drumRack"));
    selvy::songcard::SongCard older = card(12, "ableSetCues");
    // An older card that can still be read is used as it is: version 16 is not rebuilt, and its
    // badge says so.
    older.version = 16;
    const fs::path sixteen = addSong("Sixteen", older);
    SongLibraryModel& songs = library();
    scanAndPass(songs);

    EXPECT_EQ(songs.setsParsed(), 0);
    ASSERT_NE(songs.pass().facts(cues), nullptr);
    EXPECT_TRUE(songs.pass().facts(cues)->cues);
    EXPECT_TRUE(songs.pass().isLocked(locked));
    // The locked song can never be converted, so it does not stand in the way of "all".
    EXPECT_TRUE(songs.pass().allSongsAreCues());
    EXPECT_TRUE(songs.pass().songsWithoutCues().empty());
    // The two are "Cued" and "Sixteen". "Old Live" has a drum-rack guide, but being locked it
    // appears in neither list.
    ASSERT_EQ(songs.pass().songsWithCues().size(), 2u);
    ASSERT_NE(songs.pass().card(sixteen), nullptr);
    EXPECT_EQ(cardBadgeText(songs.pass().card(sixteen)->version), "CARD V16");
}

// Covers the path from a selection to the inspection and the map, both taken from the card without
// opening the set.
TEST_F(SongLibraryFlow, SelectingReadsOneInspectionFromTheCard)
{
    selvy::songcard::SongCard made = card();
    made.clickPads = {{"ACCENT", "Wood Accent"}, {"QUARTER", "Wood Quarter"}, {"EIGHTH", "Classic Eighth"}};
    made.tempoMap = {{0, 120}, {32, 120}, {64, 92.5}, {96, 140}};
    const fs::path set = addSong("Alpha", made);
    // Compared with the card pad by pad: ACCENT and QUARTER differ, while EIGHTH matches because
    // letter case is ignored. That makes the "2 pads differ" below.
    clickSamples = {{"ACCENT", "Classic Accent"}, {"QUARTER", "Classic Quarter"}, {"EIGHTH", "classic eighth"}};
    SongLibraryModel& songs = library();
    scanAndPass(songs);

    int read = 0;
    QObject::connect(&songs.selection(), &LibrarySelection::inspectionChanged, [&] { ++read; });
    songs.selection().select(set);
    ASSERT_TRUE(waitUntil([&] { return songs.selection().inspection(set) && songs.selection().mapData(set); }));
    // Selecting the song already selected must not read it again, so the count stays at 1 once the
    // queued events have run.
    songs.selection().select(set);
    QCoreApplication::processEvents();
    EXPECT_EQ(read, 1);
    EXPECT_EQ(songs.selection().inspection(set)->sections.size(), 2u);
    EXPECT_EQ(clickCheckText(songs.selection().inspection(set)->clickOffPads.size()), "2 pads differ");
    // The map's tempi: the first and each change, a repeated tempo being none.
    EXPECT_EQ(songs.selection().mapData(set)->tempo, (std::vector<TempoMark>{{0, 120}, {64, 92.5}, {96, 140}}));
    EXPECT_EQ(songs.setsParsed(), 0);
}

// Neither the set nor the card can be read, and the song must still be listed and selectable.
TEST_F(SongLibraryFlow, AGarbageSetWithAnUndecodableCardIsListedAndReadsAsEmpty)
{
    const fs::path set = addSong("Broken");
    writeFileBytes(selvy::songcard::cardURLForWriting(set, environment), "{ not json");
    SongLibraryModel& songs = library();
    scanAndPass(songs);

    ASSERT_EQ(songs.songs().size(), 1u);
    EXPECT_EQ(songs.songs()[0].als, set);
    EXPECT_EQ(songs.pass().card(set), nullptr);
    // Without a readable card no Live version is known, and an unknown version does not lock a
    // song.
    EXPECT_FALSE(songs.pass().isLocked(set));
    songs.selection().select(set);
    // Both results do arrive, as empty values. Had they stayed missing, whoever waits for them
    // would wait for ever.
    ASSERT_TRUE(waitUntil([&] { return songs.selection().inspection(set) && songs.selection().mapData(set); }));
    EXPECT_TRUE(songs.selection().inspection(set)->sections.empty());
    EXPECT_TRUE(songs.selection().inspection(set)->cues.empty());
    EXPECT_TRUE(songs.selection().inspection(set)->clickOffPads.empty());
}

// A set loaded on its own must lie in a folder named like a song's. The three refused ones have a
// plain folder, a folder name with an empty title, and a project folder inside a plain one.
TEST_F(SongLibraryFlow, LoadingOneSetListsItOnceFromItsSongFolderAndRefusesOtherFolders)
{
    const fs::path listed = addSong("Alpha");
    SongLibraryModel& songs = library();
    scanAndPass(songs);
    ASSERT_EQ(songs.songs().size(), 1u);

    // Refused from the folder's name alone: nothing is listed or selected.
    const fs::path elsewhere = harness.root() / "Elsewhere";
    for (const fs::path& foreign : {elsewhere / "Plain Folder" / "Song.als", elsewhere / " | Artist" / "Song.als",
                                    elsewhere / "Plain Folder" / "Take Project" / "Take.als"}) {
        EXPECT_FALSE(songs.loadFinishedSet(foreign)) << foreign;
    }
    EXPECT_EQ(songs.songs().size(), 1u);
    EXPECT_FALSE(songs.selection().selectedSet().has_value());

    // The set lies one level down, in "Beta Project", so the song's folder is the one above that.
    // No file is written here: the path alone decides.
    const fs::path outside = elsewhere / "Beta | Nora | G | 90 BPM" / "Beta Project" / "Beta.als";
    ASSERT_TRUE(songs.loadFinishedSet(outside));
    ASSERT_TRUE(waitUntil([&] { return songs.songs().size() == 2u; }));
    EXPECT_EQ(songs.songs().back().folder, elsewhere / "Beta | Nora | G | 90 BPM");
    EXPECT_EQ(songs.songs().back().title, "Beta");
    EXPECT_EQ(songs.selection().selectedSet(), outside);

    // Both songs are already listed, so loading them again only moves the selection.
    ASSERT_TRUE(songs.loadFinishedSet(listed));
    ASSERT_TRUE(songs.loadFinishedSet(outside));
    QCoreApplication::processEvents();
    EXPECT_EQ(songs.songs().size(), 2u);
    EXPECT_EQ(songs.selection().selectedSet(), outside);
}

// Progress counts the songs whose cards need rebuilding, not the whole library: five of the six
// songs have no card, so the total is 5.
TEST_F(SongLibraryFlow, RebuildsAreCountedReadingOneOfMany)
{
    for (const char* title : {"A", "B", "C", "D", "E"}) addSong(title);
    addSong("Current", card());
    // Stems without a set beside them: this is no song and only raises the unconverted count to 1.
    writeFileBytes(root / "Download - MultiTracks" / "MultiTracks" / "Bass.wav", "x");
    SongLibraryModel& songs = library();
    std::vector<std::string> texts;
    QObject::connect(&songs.pass(), &LibraryCardPass::checkingProgressChanged, [&](const std::optional<LibraryProgress>& progress) {
        // The signal also comes without a value when the rebuild ends, and that one adds no text.
        if (progress) texts.push_back(readingProgressText(progress->done, progress->total));
    });
    scanAndPass(songs);
    EXPECT_EQ(texts, (std::vector<std::string>{"Reading 1 of 5", "Reading 2 of 5", "Reading 3 of 5", "Reading 4 of 5", "Reading 5 of 5"}));
    EXPECT_FALSE(songs.pass().checkingProgress().has_value());
    // Each stale song's set was opened once to rebuild its card; the current one's never.
    EXPECT_EQ(songs.setsParsed(), 5);
    EXPECT_EQ(unconvertedBannerText(songs.unconvertedCount()), "1 MultiTracks download here isn't converted yet.");
}

// While the library is working, a change in a watched folder is noticed but starts no pass; once
// the work is over, the next change does.
TEST_F(SongLibraryFlow, AFolderChangeWhileWorkingStartsNoPass)
{
    const fs::path set = addSong("Alpha", card());
    SongLibraryModel& songs = library(true);
    songs.showScreen();
    // Waits until something is really watched, as a file written before that would go unheard.
    ASSERT_TRUE(waitUntil([&] { return !songs.scanning() && !songs.pass().refreshing() && songs.watchCount() > 0; }));
    int passes = 0;
    QObject::connect(&songs.pass(), &LibraryCardPass::refreshingChanged, [&](bool on) { passes += on ? 1 : 0; });

    songs.setWorking(true);
    // Read before the write. Waiting for the count to rise proves that the change was heard, so
    // zero passes means it was held back and not merely late.
    const int64_t heard = songs.folderChangesHeard();
    writeFileBytes(set.parent_path() / "notes.txt", "one");
    ASSERT_TRUE(waitUntil([&] { return songs.folderChangesHeard() > heard; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, 0);

    songs.setWorking(false);
    writeFileBytes(set.parent_path() / "notes.txt", "two");
    EXPECT_TRUE(waitUntil([&] { return passes > 0; }));
}

/// Core calls of a batch that only answer the runner's checks; the steps under test write.
class CheckOnlyOps : public LibraryCoreOps {
public:
    // Answers 12 so that the song counts as saved by a version that may be converted; songs from
    // Live 11 are locked.
    int64_t savedByLiveMajor(const fs::path&) override { return 12; }
    void backUp(const fs::path&) override {}
    selvy::cards::CueRecordingReport convertToCues(const fs::path&, const selvy::cards::AbleSetCuesLanes&) override { return {}; }
    void convertToDrumRack(const fs::path&, const selvy::cards::DrumRackLanes&) override {}
    ConsistentStep makeConsistent(const fs::path&, const ConsistentInputs&) override { return {}; }
    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    selvy::SongBackup::RestoreReport restore(const fs::path&) override { return {}; }
    // Reports no card. What the model learns after the batch comes from the card the step writes
    // to disk.
    std::optional<selvy::songcard::SongCard> currentCard(const fs::path&) override { return std::nullopt; }
    int rematchInstruments(const fs::path&, const ConsistentInputs&) override { return 0; }
};

// Guards the order of answers: a pass that read the old cards must not put its facts over what the
// batch wrote afterwards.
TEST_F(SongLibraryFlow, APassBegunBeforeABatchNeverPublishesOverItAndTheBatchsSongsAreReadAgain)
{
    const fs::path converted = addSong("Alpha", card(12, "drumRack"));
    const fs::path other = addSong("Beta", card(12, "drumRack"));
    batchOps = std::make_shared<CheckOnlyOps>();
    SongLibraryModel& songs = library();
    scanAndPass(songs);
    ASSERT_FALSE(songs.pass().facts(converted)->cues);

    // A pass reads the old cards; its answer waits in the queue while a batch starts.
    songs.refreshSelectedSong();
    // Sleeping without running the event loop lets the pass finish its reading while its answer
    // stays undelivered.
    QThread::msleep(300);
    std::vector<bool> published;
    // Records what each publication says about Alpha, so even a brief return to the old state is
    // caught. Connected after the first pass, whose facts were rightly false.
    QObject::connect(&songs.pass(), &LibraryCardPass::factsChanged, [&] { published.push_back(songs.pass().facts(converted)->cues); });
    BatchRequest request;
    request.title = "Writing";
    request.songs = {batchSong(*songs.song(converted))};
    // Stands in for a conversion by writing a card whose guide is "ableSetCues", which turns the
    // song's fact from false to true.
    request.step = [this](const BatchSong& song, LibraryCoreOps&) {
        writeCard(song.set, card(12, "ableSetCues"));
        return BatchSongResult{};
    };
    ASSERT_TRUE(songs.batchRunner().run(request));
    EXPECT_TRUE(songs.working());
    // One rewrite at a time.
    EXPECT_FALSE(songs.batchRunner().run(request));
    ASSERT_TRUE(waitUntil([&] { return !songs.working() && !songs.pass().refreshing() && !songs.pass().refreshPending(); }));

    // Checked first, since an empty list would satisfy the count of false entries without proving
    // anything.
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(std::count(published.begin(), published.end(), false), 0) << "an older state was published over the batch's";
    EXPECT_TRUE(songs.pass().facts(converted)->cues);
    ASSERT_NE(songs.pass().facts(other), nullptr) << "re-reading the batch's songs keeps the others' facts";
    EXPECT_FALSE(songs.pass().facts(other)->cues);

    // A launch while the library is busy otherwise starts nothing.
    songs.setWorking(true);
    EXPECT_FALSE(songs.batchRunner().run(request));
    songs.setWorking(false);
}

// Opening the same song twice must reuse its job. The second call comes at once, while the first
// may still be loading.
TEST_F(SongLibraryFlow, EditTwiceAddsOneJobAndWarmsTheSongsOwnStems)
{
    const fs::path set = addSong("Alpha", card());
    SongLibraryModel& songs = library();
    scanAndPass(songs);

    songs.editing().openInSongEditor(set);
    songs.editing().openInSongEditor(set);
    ASSERT_EQ(model->jobs().list().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return model->jobs().list()[0].loaded && !model->jobs().list()[0].libraryLoading; }));
    EXPECT_EQ(model->jobs().list()[0].meta.title, "Alpha");
    // A job just read from its song holds no edits of the user's.
    EXPECT_FALSE(songs.editing().hasUnappliedEdits(set));
    ASSERT_TRUE(waitUntil([&] {
        // The lock is taken afresh for each check, so the warming call can get in between them.
        std::lock_guard lock(warmedMutex);
        return !warmed.empty();
    }));
    std::lock_guard lock(warmedMutex);
    EXPECT_EQ(warmed[0], selvy::SongLayout::stemsDir(set));
}

// Opening a locked song sets upgradeSong() and adds no job. The message has to name the version
// from the card, here 11.
TEST_F(SongLibraryFlow, ALiveElevenSongRaisesTheUpgradeAlertInsteadOfOpening)
{
    const fs::path set = addSong("Old Live", card(11));
    SongLibraryModel& songs = library();
    scanAndPass(songs);

    songs.editing().openInSongEditor(set);
    ASSERT_TRUE(songs.editing().upgradeSong().has_value());
    EXPECT_EQ(songs.editing().upgradeSong()->als, set);
    EXPECT_EQ(lockAlertTitle(), "Saved in an older Ableton version");
    const LibrarySong& shown = *songs.editing().upgradeSong();
    EXPECT_NE(lockAlertMessage(shown.title, shown.displayName, songs.pass().liveMajor(set)).find("Ableton Live 11."), std::string::npos);
    EXPECT_TRUE(model->jobs().list().empty());
}

// A job remembers the state of its set when it was read. If the set has changed since, a job
// without edits is read again, but one with edits is refused, as applying them would overwrite the
// newer set.
TEST_F(SongLibraryFlow, ASetRewrittenSinceItsJobWasReadIsReadAgainOrRefusedWithEdits)
{
    const fs::path set = addSong("Alpha", card());
    SongLibraryModel& songs = library();
    scanAndPass(songs);
    songs.editing().openInSongEditor(set);
    ASSERT_TRUE(waitUntil([&] { return !model->jobs().list()[0].libraryLoading; }));

    // Rewritten without edits in the job: opening again reads it again.
    fs::last_write_time(set, fs::last_write_time(set) + std::chrono::seconds(5));
    bool reloaded = false;
    // The loading state may be over before a wait could see it, so it is caught in the signal.
    QObject::connect(&model->jobs(), &JobListService::jobsChanged, [&](const std::vector<ConvertJob>& jobs) {
        if (!jobs.empty() && jobs[0].libraryLoading) reloaded = true;
    });
    songs.editing().openInSongEditor(set);
    ASSERT_TRUE(waitUntil([&] { return reloaded && !model->jobs().list()[0].libraryLoading; }));
    EXPECT_EQ(model->jobs().list().size(), 1u);

    // Rewritten while the job holds edits: Apply refuses, naming the song.
    const selvy::Uuid id = model->jobs().list()[0].id;
    // Changing the sections makes the job differ from what was last applied, and so gives it
    // edits.
    model->jobs().updateJob(id, [](ConvertJob& job) {
        job.sectionNames = {"INTRO"};
        job.sectionBeats = {0};
    });
    fs::last_write_time(set, fs::last_write_time(set) + std::chrono::seconds(5));
    songs.editing().applySongEdits(set);
    ASSERT_TRUE(waitUntil([&] { return songs.editing().applyMessage().has_value(); }));
    // The message quotes the whole folder name in curly quotes, not just the title.
    EXPECT_NE(songs.editing().applyMessage()->find("\u201cAlpha | | 120 BPM | 4:4\u201d"), std::string::npos) << *songs.editing().applyMessage();
    // The refusal comes before any writing begins, so no job is listed as being applied.
    EXPECT_TRUE(model->edits().applyingJobIDs().empty());
}

}  // namespace
}  // namespace kestrova
