// The Song Editor's rules over the real model: the build bar's states, the header, which tabs
// show, when a draft is written (tab changes, the editor going, the five-minute autosave on a
// clock moved by hand), the timing banner read off the window's thread, the write-back's failure
// sentence and the preview stems the pre-render asks for.
#include "model/ModelHarness.h"
#include "editor/SongEditorModel.h"
#include "support/PackTestFiles.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>

namespace kestrova {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::waitUntil;

namespace {

/// A clock moved by hand: timers fire as the test lets time pass.
class ManualClock {
public:
    // The function handed out keeps a pointer to this clock, and so does each timer it makes, so
    // the clock must outlive the editors that use it.
    RepeatingTimerFactory factory()
    {
        return [this](std::chrono::seconds interval, std::function<void()> tick) -> std::unique_ptr<RepeatingTimer> {
            auto timer = std::make_unique<Timer>(*this, interval, std::move(tick));
            return timer;
        };
    }
    /// Lets `seconds` pass, firing each live timer every time its interval is reached.
    void advance(std::chrono::seconds seconds)
    {
        // The end is fixed before any tick runs, so the span stays the same however many timers
        // fire within it.
        const std::chrono::seconds end = m_now + seconds;
        while (true) {
            Timer* next = nullptr;
            // Picks the earliest timer due by the end, with the end itself included. Of two due at
            // the same second, the one made first wins, because only a strictly earlier time
            // replaces the pick.
            for (Timer* timer : m_timers)
                if (timer->due <= end && (!next || timer->due < next->due)) next = timer;
            if (!next) break;
            // The clock stands at the due time while the tick runs, so a timer started by the tick
            // counts from that moment and not from the end of the span.
            m_now = next->due;
            // The next due time is set before the tick, so `next` is not touched afterwards; the
            // loop then searches the list afresh, as a tick may add or drop timers. An interval of
            // 300 due at 700 moves to 1000. Intervals must be above zero, or the loop would not
            // end.
            next->due += next->interval;
            next->tick();
        }
        // Time left after the last tick still passes, so two steps of 299 and 1 seconds add up to
        // a full 300.
        m_now = end;
    }
    // A timer leaves the list when it is destroyed, so zero here means that the editor has let go
    // of its timer and not merely stopped listening to it.
    size_t liveTimers() const { return m_timers.size(); }

private:
    // Enters itself in the clock's list when made and takes itself out when destroyed. The caller
    // owns the timer through the pointer from the factory; the clock just points at it.
    struct Timer : RepeatingTimer {
        // The first tick is due one whole interval after the clock's present time, not at once.
        Timer(ManualClock& clock, std::chrono::seconds every, std::function<void()> fire)
            : owner(clock), interval(every), due(clock.m_now + every), tick(std::move(fire))
        {
            owner.m_timers.push_back(this);
        }
        ~Timer() override { std::erase(owner.m_timers, this); }
        ManualClock& owner;
        std::chrono::seconds interval;
        std::chrono::seconds due;
        std::function<void()> tick;
    };
    std::chrono::seconds m_now{0};
    // Pointers the clock does not own, in the order the timers were made. Each is valid because
    // the timer's destructor removes it.
    std::vector<Timer*> m_timers;
};

// One row of the table: a job's status and whether any run is under way, with the whole bar
// expected for the pair.
struct BuildBarCase {
    std::string name;
    ConvertJob::Status status;
    bool converting;
    BuildBarState expected;
};
// googletest uses this to show a failing row by its name instead of its raw bytes.
void PrintTo(const BuildBarCase& c, std::ostream* out) { *out << c.name; }

const std::string checkEachTab = "Check each tab, then build the song into Live 12.";

std::string buildBarCaseName(const ::testing::TestParamInfo<BuildBarCase>& info) { return info.param.name; }

class BuildBarStates : public ::testing::TestWithParam<BuildBarCase> {};

TEST_P(BuildBarStates, FollowTheJobsStatusAndAnyRunUnderWay)
{
    // The state comes from the two arguments alone, so the table needs no model, job or running
    // build.
    EXPECT_EQ(SongEditorModel::buildBarState(GetParam().status, GetParam().converting), GetParam().expected);
}

// A failed job gets the same bar as a ready one, so it can be built again. For a job that is not
// working itself, a run under way turns off the flag after the button's label and changes the last
// text to say that another song is building.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildBarStates,
    ::testing::Values(
        BuildBarCase{"Ready", ConvertJob::Status::ready, false, {checkEachTab, false, "BUILD", true, true, "Build this song into Live 12"}},
        BuildBarCase{"ReadyWhileAnotherBuilds", ConvertJob::Status::ready, true,
                     {checkEachTab, false, "BUILD", false, false, "Another song is building\u2026"}},
        BuildBarCase{"Failed", ConvertJob::Status::failed, false, {checkEachTab, false, "BUILD", true, true, "Build this song into Live 12"}},
        BuildBarCase{"Working", ConvertJob::Status::working, true, {checkEachTab, true, "", false, false, ""}},
        BuildBarCase{"Done", ConvertJob::Status::done, false,
                     {"Built. Change anything and build it again.", false, "BUILD AGAIN", true, false, "Build this song into Live 12"}},
        BuildBarCase{"DoneWhileAnotherBuilds", ConvertJob::Status::done, true,
                     {"Built. Change anything and build it again.", false, "BUILD AGAIN", false, false, "Another song is building\u2026"}}),
    buildBarCaseName);

TEST(SongEditorTexts, HeaderAndLoadingTextsWithAndWithoutATitle)
{
    ConvertJob job;
    // Without a title the dash goes too, and the loading text falls back to a plain "song" without
    // quotes.
    EXPECT_EQ(SongEditorModel::headerTitle(job), "Song Editor");
    EXPECT_EQ(SongEditorModel::loadingText(job), "Loading song\u2026");
    job.meta.title = "Morning Light";
    EXPECT_EQ(SongEditorModel::headerTitle(job), "Song Editor \u2014 Morning Light");
    EXPECT_EQ(SongEditorModel::loadingText(job), "Loading \u201cMorning Light\u201d\u2026");
}

TEST(SongEditorTabs, LyricsShowWithLyricLanesOnOrForAReopenedSongThatHasThem)
{
    ConvertJob waiting;
    ConvertJob reopened;
    reopened.loadedFromLibrary = true;
    EXPECT_FALSE(SongEditorModel::lyricsTabPresent(waiting, false));
    EXPECT_TRUE(SongEditorModel::lyricsTabPresent(waiting, true));
    EXPECT_FALSE(SongEditorModel::lyricsTabPresent(reopened, false));
    // Both jobs now hold one text track and the switch is off in both calls, so the different
    // answers come from `loadedFromLibrary` alone.
    waiting.textTracks.push_back({});
    reopened.textTracks.push_back({});
    EXPECT_FALSE(SongEditorModel::lyricsTabPresent(waiting, false)) << "a song waiting to be built follows the switch alone";
    EXPECT_TRUE(SongEditorModel::lyricsTabPresent(reopened, false));
}

TEST(SongEditorPreview, TheStemsFolderIsTheOverrideElseTheStemFolderElseMultiTracksBesideTheSet)
{
    ConvertJob download;
    download.sourceFolder = "/Downloads/Song";
    download.alsURL = "/Downloads/Song/MultiTrack.als";
    // The folder is worked out from the job's fields: these paths need not exist to get an answer.
    EXPECT_EQ(SongEditorModel::previewStemsFolder(download), fs::path("/Downloads/Song/MultiTracks"));
    ConvertJob stems = download;
    // Each step adds one field and leaves the earlier ones set, so the new answer shows which
    // field wins and not merely which one is filled.
    stems.isManual = true;
    EXPECT_EQ(SongEditorModel::previewStemsFolder(stems), fs::path("/Downloads/Song"));
    stems.stemsDirOverride = fs::path("/Library/Song/_MultiTracks");
    EXPECT_EQ(SongEditorModel::previewStemsFolder(stems), fs::path("/Library/Song/_MultiTracks"));
}

TEST(SongEditorPreview, PreviewStemsAreTheFoldersOwnAudioLessHiddenAndSkippedNamesSorted)
{
    testing::ScratchFolder folder("preview-stems");
    // Each name tries one rule: "Guide Vox.aif" is skipped for a lower-case word that is only part
    // of it, ".Drums.wav" is hidden, "notes.txt" is not audio, and "Bass.MP3" stays although its
    // extension is in capitals.
    for (const char* name : {"Keys.wav", "Click.wav", "Guide Vox.aif", ".Drums.wav", "Bass.MP3", "notes.txt", "Pad.flac"})
        std::ofstream(folder.path() / name) << "x";
    // Holds a file that would pass by name, so its absence below shows that folders inside are not
    // searched.
    fs::create_directories(folder.path() / "Nested");
    std::ofstream(folder.path() / "Nested" / "Strings.wav") << "x";
    std::vector<std::string> names;
    for (const fs::path& file : previewStemFiles(folder.path(), {"click", "guide"})) names.push_back(file.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Bass.MP3", "Keys.wav", "Pad.flac"}));
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(previewStemFiles(folder.path() / "Missing", {"click"}).empty());
}

TEST(SongEditorPreview, PreviewStemsComeInFileManagerOrder)
{
    testing::ScratchFolder folder("preview-stems-order");
    // Plain byte order would put "Bass", "Keys 1" and "Keys 10" before "alto" and "keys 2", so the
    // expected list cannot come from a simple sort.
    for (const char* name : {"Keys 10.wav", "keys 2.wav", "Bass.wav", "Keys 1.wav", "alto.wav"}) std::ofstream(folder.path() / name) << "x";
    std::vector<std::string> names;
    for (const fs::path& file : previewStemFiles(folder.path(), {})) names.push_back(file.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"alto.wav", "Bass.wav", "Keys 1.wav", "keys 2.wav", "Keys 10.wav"}))
        << "numbers by value, case aside";
}

/// A folder name and a card beside a set in it.
struct BannerCase {
    std::string name;
    std::string folder;
    // Puts the set one folder deeper, in "Song Project", whose own name gives no tempo or meter.
    bool nested;
    std::string card;  ///< empty: no card
    // The sentences expected, in order; empty when the card and the folder agree or there is
    // nothing to compare.
    std::vector<std::string> lines;
};
void PrintTo(const BannerCase& c, std::ostream* out) { *out << c.name; }

std::string bannerCaseName(const ::testing::TestParamInfo<BannerCase>& info) { return info.param.name; }

class TimingBanner : public ::testing::TestWithParam<BannerCase> {};

TEST_P(TimingBanner, ComparesTheCardWithTheSongFoldersName)
{
    const BannerCase& c = GetParam();
    testing::ScratchFolder root("banner");
    fs::path setFolder = root.path() / c.folder;
    if (c.nested) setFolder /= "Song Project";
    fs::create_directories(setFolder);
    const fs::path set = setFolder / "Song.als";
    // The set holds no real song, so the timing can come only from the card and the folder's name.
    std::ofstream(set) << "not read";
    // The card takes the set's name without its extension and lies beside the set, in the nested
    // case too.
    if (!c.card.empty()) std::ofstream(setFolder / "Song.selvycore.json") << c.card;
    std::vector<std::string> lines;
    for (const auto& mismatch : SongEditorModel::readTimingMismatches(set, {})) lines.push_back(mismatch.description());
    EXPECT_EQ(lines, c.lines);
}

// The version 12 card has a tempo of 120 against the folder's 72 and still gives no line, as a
// card that old is not taken as a record of timing. In the nested row the 72 must come from the
// folder above "Song Project".
INSTANTIATE_TEST_SUITE_P(
    Cards, TimingBanner,
    ::testing::Values(
        BannerCase{"NoCard", "Song - Band | G | 72 BPM | 4:4", false, "", {}},
        BannerCase{"TempoDiffers", "Song - Band | G | 72 BPM | 4:4", false, R"({"version":18,"alsTempo":120,"alsTimeSig":"4:4"})",
                   {"Tempo: the folder says 72 BPM, the session plays 120 BPM"}},
        BannerCase{"Agrees", "Song - Band | G | 72 BPM | 4:4", false, R"({"version":18,"alsTempo":72,"alsTimeSig":"4:4"})", {}},
        BannerCase{"OldCardRecordsNoTiming", "Song - Band | G | 72 BPM | 4:4", false, R"({"version":12,"alsTempo":120})", {}},
        BannerCase{"NestedSetIsComparedWithTheSongFolder", "Song - Band | G | 72 BPM | 4:4", true,
                   R"({"version":18,"alsTempo":96,"alsTimeSig":"4:4"})", {"Tempo: the folder says 72 BPM, the session plays 96 BPM"}}),
    bannerCaseName);

// Starts the real model with three loaded jobs: one ready, one built and one reopened from the
// library. Tests watch for draft files on disk, and editors run on the hand-moved clock, so an
// autosave comes only when a test advances it.
class SongEditorDrafts : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.start();
        model().settings().setDestination(harness.root() / "Library");
        waiting = addJob("Waiting", false, ConvertJob::Status::ready);
        done = addJob("Built", false, ConvertJob::Status::done);
        reopened = addJob("Reopened", true, ConvertJob::Status::ready);
    }

    ConverterModel& model() { return harness.model(); }

    // Adds to a copy of the list and puts the whole list back, so earlier jobs stay. Titles must
    // differ: the title names the job's folder, and two jobs in one folder would share a draft
    // file.
    selvy::Uuid addJob(const std::string& title, bool fromLibrary, ConvertJob::Status status)
    {
        ConvertJob job;
        job.sourceFolder = harness.root() / title;
        fs::create_directories(job.sourceFolder);
        job.alsURL = job.sourceFolder / "Song.als";
        job.meta.title = title;
        job.meta.bpm = 120;  // a song the converter lists has a tempo: unknown ones are read as 120
        job.loaded = true;
        job.loadedFromLibrary = fromLibrary;
        job.status = status;
        std::vector<ConvertJob> jobs = model().jobs().list();
        jobs.push_back(job);
        model().jobs().setJobs(std::move(jobs));
        return job.id;
    }
    // The id must be in the model's list, since the job found is used without a check.
    fs::path draftOf(const selvy::Uuid& id) { return model().jobs().job(id)->sourceFolder / ".kestrova-draft.json"; }
    /// Whether a draft of the job was written since the last look; the file is removed to see the next.
    bool takeDraft(const selvy::Uuid& id)
    {
        // Drafts are written on the file pool, so the pool is emptied and pending events are run
        // before looking; a check made sooner could miss a draft still on its way.
        model().fileWork().waitForDone();
        QCoreApplication::processEvents();
        std::error_code error;
        // Removing answers both questions at once: it is true only if the file was there, and the
        // next look starts clean. With the error code given, a missing file is false and not an
        // exception.
        return fs::remove(draftOf(id), error);
    }
    std::unique_ptr<SongEditorModel> editor(const selvy::Uuid& id)
    {
        SongEditorHooks hooks;
        hooks.timer = clock.factory();
        return std::make_unique<SongEditorModel>(harness.editorServices(), id, std::move(hooks));
    }

    ModelHarness harness;
    ManualClock clock;
    selvy::Uuid waiting, done, reopened;
};

TEST_F(SongEditorDrafts, TabChangesWriteAReadyJobsDraftButNotAReopenedOrBuiltOnes)
{
    for (const selvy::Uuid& id : {waiting, done, reopened}) {
        auto shown = editor(id);
        shown->appeared();
        // Only the ready job that did not come from the library writes drafts. The other two take
        // the same steps and must leave no file.
        const bool writes = id == waiting;
        shown->setEditorTab(SongEditorTag::tracks);
        EXPECT_EQ(takeDraft(id), writes) << model().jobs().job(id)->meta.title;
        EXPECT_EQ(shown->editorTab(), SongEditorTag::tracks);
        shown->setEditorTab(SongEditorTag::tracks);
        EXPECT_FALSE(takeDraft(id)) << "the same tab again is no change";
        shown->setEditorTab(SongEditorTag::sections);
        EXPECT_EQ(takeDraft(id), writes);
        shown->disappeared();
        EXPECT_EQ(takeDraft(id), writes) << "closing the editor saves too";
    }
}

TEST_F(SongEditorDrafts, TheAutosaveWritesAt300And600SecondsAndStopsWhenTheEditorGoes)
{
    auto shown = editor(waiting);
    // The clock reaches 400 before the editor shows, so the timer started by `appeared` is due at
    // 700 and 1000. A timer counted from the editor's making would have fired in this step.
    clock.advance(std::chrono::seconds(400));
    EXPECT_FALSE(takeDraft(waiting)) << "no autosave before the editor shows";
    shown->appeared();
    clock.advance(std::chrono::seconds(299));
    EXPECT_FALSE(takeDraft(waiting));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(takeDraft(waiting)) << "300 s";
    clock.advance(std::chrono::seconds(299));
    EXPECT_FALSE(takeDraft(waiting));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(takeDraft(waiting)) << "600 s";
    shown->disappeared();
    EXPECT_TRUE(takeDraft(waiting)) << "the save of the editor going";
    // Checked while the editor still exists: its disappearing, not its destruction, has to end the
    // timer.
    EXPECT_EQ(clock.liveTimers(), 0u);
    clock.advance(std::chrono::seconds(900));
    EXPECT_FALSE(takeDraft(waiting));
    shown.reset();
    EXPECT_FALSE(takeDraft(waiting)) << "an editor gone saves once";
}

TEST_F(SongEditorDrafts, BuildAgainMakesADoneJobReadyWithoutItsDraftThenBuildsOnlyIt)
{
    bool dismissed = false;
    // The last argument is called when the editor wants to close.
    SongEditorModel shown(harness.editorServices(), done, {.timer = clock.factory()}, [&] { dismissed = true; });
    // A stem folder with no stems: the run fails quickly, and only this job takes part.
    std::optional<ConvertJob::Status> statusAtConvert;
    // Notes the job's status as the run begins, since by the end the run has changed it. The
    // connection has no context object and the lambda uses locals of this test, so it is cut by
    // hand below.
    const auto watch = QObject::connect(&model().convertRun(), &ConvertRunService::convertingChanged, [&](bool converting) {
        if (converting && !statusAtConvert)
            statusAtConvert = model().jobs().job(done)->status;
    });
    // The run starts before this call returns; the watch is cut right after it, so a later start
    // would leave the status unset.
    shown.buildSong();
    QObject::disconnect(watch);
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(takeDraft(done)) << "a built song's draft is not written";
    ASSERT_TRUE(statusAtConvert.has_value());
    EXPECT_NE(*statusAtConvert, ConvertJob::Status::done) << "ready before the run starts, else the run skips it";
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }));
    EXPECT_EQ(model().jobs().job(waiting)->status, ConvertJob::Status::ready) << "the other ready song is not built";
    // The job was made ready for the run, so any other status at the end shows that the run took
    // it up.
    EXPECT_NE(model().jobs().job(done)->status, ConvertJob::Status::ready);
}

TEST_F(SongEditorDrafts, TrackNameDefaultsOpenOnlyForASongWaitingToBeBuilt)
{
    std::vector<std::string> opened;
    for (const selvy::Uuid& id : {waiting, reopened}) {
        SongEditorModel shown(harness.editorServices(), id, {.timer = clock.factory(), .openWindow = [&](const std::string& window) { opened.push_back(window); }});
        EXPECT_EQ(shown.offersRenameDefaults(), id == waiting);
        // For the reopened song the request is ignored: the flag stays false and no window is
        // asked for, which leaves one entry in `opened` after both rounds.
        shown.setDefaultsOpen(true);
        EXPECT_EQ(shown.defaultsOpen(), id == waiting);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"trackNameDefaults"});
}

TEST_F(SongEditorDrafts, BuildWritesTheDraftThenBuildsOnlyThisSongAndCloses)
{
    // A second ready song, which a run over all ready jobs would also build.
    const selvy::Uuid other = addJob("Other", false, ConvertJob::Status::ready);
    bool dismissed = false;
    SongEditorModel shown(harness.editorServices(), waiting, {.timer = clock.factory()}, [&] { dismissed = true; });
    shown.buildSong();
    EXPECT_TRUE(dismissed);
    // Already true when `buildSong` returns, so the wait below cannot end before the run has
    // begun.
    EXPECT_TRUE(model().convertRun().converting());
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }));
    // This song has no stems, so its build fails and its draft stays.
    EXPECT_EQ(model().jobs().job(waiting)->status, ConvertJob::Status::failed);
    EXPECT_TRUE(takeDraft(waiting)) << "the draft is written before the build";
    EXPECT_EQ(model().jobs().job(other)->status, ConvertJob::Status::ready) << "only this song is built";
}

TEST_F(SongEditorDrafts, ThePreRenderAsksForTheStemsFolderPreviewStemsOffTheWindowsThread)
{
    const fs::path stems = harness.root() / "Stems" / "MultiTracks";
    fs::create_directories(stems);
    for (const char* name : {"Click.wav", "Keys.wav", "Bass.wav"}) std::ofstream(stems / name) << "x";
    // Points the job at a set beside the new folder. The set itself is not made, as its path alone
    // leads to "MultiTracks".
    model().jobs().updateJob(waiting, [&](ConvertJob& job) { job.alsURL = stems.parent_path() / "MultiTrack.als"; });
    std::mutex mutex;
    std::vector<fs::path> asked;
    std::atomic<bool> onWindowThread = false;
    std::atomic<int> calls = 0;
    // Runs on a worker, so it writes the list under the lock and uses only variables that outlive
    // the inner block below.
    const auto render = [&](const std::vector<fs::path>& files) {
        std::lock_guard lock(mutex);
        asked = files;
        onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++calls;
    };
    {
        // The editor is destroyed at the end of this block, possibly before the render has run, so
        // the work must not depend on it.
        SongEditorModel shown(harness.editorServices(), waiting, {.timer = clock.factory(), .preRender = render});
        shown.preRenderPreview();
    }
    model().backgroundWork().waitForDone();
    EXPECT_EQ(calls.load(), 1) << "the render runs on though the editor is gone";
    EXPECT_FALSE(onWindowThread.load());
    {
        // The pool's wait is Qt's own; the render's lock is what orders its notes before these reads.
        std::lock_guard lock(mutex);
        // "Click.wav" is left out as a control stem, and the rest come sorted: Bass before Keys,
        // although Keys was written first.
        EXPECT_EQ(asked, (std::vector<fs::path>{stems / "Bass.wav", stems / "Keys.wav"}));
    }

    // No stems: nothing is asked for.
    fs::remove_all(stems);
    SongEditorModel empty(harness.editorServices(), waiting, {.timer = clock.factory(), .preRender = render});
    empty.preRenderPreview();
    model().backgroundWork().waitForDone();
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(SongEditorDrafts, AFailedWriteBackLeavesItsSentenceForTheAlert)
{
    // The reopened song's set is no set: the write-back cannot read it.
    std::ofstream(model().jobs().job(reopened)->alsURL) << "not a set";
    model().jobs().updateJob(reopened, [](ConvertJob& job) {
        job.sectionNames = {"Intro"};
        job.sectionBeats = {0};
    });
    SongEditorModel shown(harness.editorServices(), reopened, {.timer = clock.factory()});
    shown.applyChanges();
    // Checked before any wait: the header shows the write-back as under way from the moment it is
    // asked for.
    EXPECT_TRUE(shown.header().applying);
    ASSERT_TRUE(waitUntil([&] { return model().edits().applyingJobIDs().empty(); }));
    const std::optional<std::string> warning = shown.applyWarning();
    ASSERT_TRUE(warning.has_value()) << "a failure is said, not hidden";
    // The sentence must name the full path of the set, so the user can tell which file failed.
    EXPECT_NE(warning->find(model().jobs().job(reopened)->alsURL.string()), std::string::npos) << *warning;
    shown.acknowledgeApplyWarning();
    // Read from the edits service and not from the editor: acknowledging clears the warning where
    // it is kept.
    EXPECT_FALSE(model().edits().lastApplyWarning().has_value());
}

TEST_F(SongEditorDrafts, TheBannerIsReadOnOpenAndAfterAWriteBackNotOnEveryLook)
{
    // A reopened song whose folder says 72 BPM; its card says otherwise.
    const fs::path folder = harness.root() / "Lantern - Band | E | 72 BPM | 4:4";
    fs::create_directories(folder);
    const fs::path set = folder / "Lantern.als";
    std::ofstream(set) << "not read";
    std::ofstream(folder / "Lantern.selvycore.json") << R"({"version":18,"alsTempo":120,"alsTimeSig":"4:4"})";
    ConvertJob job = ConvertJob::forLibrarySong(folder, set);
    job.loaded = true;
    // Replaces the three jobs of the fixture, so their ids no longer lead to a job in this test.
    model().jobs().setJobs({job});
    SongEditorModel shown(harness.editorServices(), job.id, {.timer = clock.factory()});
    EXPECT_TRUE(shown.timingMismatches().empty()) << "nothing is read before the editor shows";
    shown.appeared();
    EXPECT_TRUE(shown.timingMismatches().empty()) << "the card is read on a worker, not now";
    ASSERT_TRUE(waitUntil([&] { return !shown.timingMismatches().empty(); }));
    EXPECT_EQ(shown.timingMismatches().front().session, "120 BPM");

    // The card changes on disk: the banner stays as read until a write-back of the song ends.
    std::ofstream(folder / "Lantern.selvycore.json") << R"({"version":18,"alsTempo":72,"alsTimeSig":"4:4"})";
    // A change to the job that is no write-back. Running events, emptying the pool and running
    // events again gives a wrongly started reading time to finish and show itself.
    model().jobs().updateJob(job.id, [](ConvertJob& edited) { edited.meta.title = "Lantern!"; });
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.timingMismatches().empty());
    shown.applyChanges();
    // Waits for both the end of the write-back and the new reading, which comes after it. The card
    // now says 72 BPM like the folder, so an empty list means it was read again.
    ASSERT_TRUE(waitUntil([&] { return model().edits().applyingJobIDs().empty() && shown.timingMismatches().empty(); }));
}

}  // namespace

}  // namespace kestrova
