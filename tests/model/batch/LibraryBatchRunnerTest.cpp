/*
 * Runs batch conversions, restores and consistency passes against a fake set of core calls, then
 * checks the order of those calls, the result of each song and the signals sent on the way. A test
 * sets up failures by set name, launches the run through RunnerHarness and waits until the
 * finished signal has filled the outcome. The core calls run on a worker while the test thread
 * polls, so the fake guards its call log and its hold flags with one mutex. The last tests check
 * on paths alone which songs a run may rewrite.
 */
#include "batch/LibraryBatchRunner.h"
#include "batch/LibraryBatchTexts.h"

#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Status = BatchSongResult::Status;

/// Core calls recorded as "call name", with failures and Live majors chosen per set name.
class RecordingOps : public LibraryCoreOps {
public:
    // Appended to by the worker under m_mutex. Tests read it through recorded(), which hands out a
    // copy.
    std::vector<std::string> calls;
    // Keyed by the stem of the set file, like the other maps and sets here. A name without an
    // entry counts as saved by Live 12.
    std::map<std::string, int64_t> majors;
    std::set<std::string> backupFails;
    // Applies to the calls that go through step(): both conversions, makeConsistent and
    // rematchInstruments. A restore or a card refresh never fails this way.
    std::set<std::string> stepFails;
    std::map<std::string, selvy::cards::CueRecordingReport> reports;
    // The text comes back inside the returned step, whereas stepFails throws. The runner has to
    // turn both into a failed song.
    std::map<std::string, std::string> consistentFailures;
    std::map<std::string, selvy::SongBackup::RestoreReport> restores;
    std::map<std::string, std::string> unreadable;
    /// When set, the first step waits until `release` is called.
    bool holdFirst = false;

    // The flag is set under the lock and checked by the wait's predicate, so a release that comes
    // before the wait is not lost: the step then passes straight through.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // True only while the first step is parked. A test polls this to know that the run is in the
    // middle of a song.
    bool waitingForRelease()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    std::vector<std::string> recorded()
    {
        std::lock_guard lock(m_mutex);
        return calls;
    }

    int64_t savedByLiveMajor(const fs::path& set) override
    {
        record("major", set);
        const auto found = majors.find(name(set));
        return found == majors.end() ? 12 : found->second;
    }
    void backUp(const fs::path& set) override
    {
        // Recorded before the throw, so a backup that fails still shows in the call log.
        record("backUp", set);
        if (backupFails.contains(name(set))) throw selvy::SongBackup::BackupError(set, "The disk is full.");
    }
    selvy::cards::CueRecordingReport convertToCues(const fs::path& set, const selvy::cards::AbleSetCuesLanes&) override
    {
        step("toCues", set);
        return reports[name(set)];
    }
    void convertToDrumRack(const fs::path& set, const selvy::cards::DrumRackLanes&) override { step("toDrumRack", set); }
    ConsistentStep makeConsistent(const fs::path& set, const ConsistentInputs& inputs) override
    {
        // The voice becomes part of the recorded call, as in "consistent:Own R3", which lets a
        // test see which voice each song was given.
        step("consistent:" + inputs.voice, set);
        ConsistentStep out;
        out.card = selvy::songcard::SongCard{};
        if (const auto found = consistentFailures.find(name(set)); found != consistentFailures.end()) out.failure = found->second;
        return out;
    }
    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path& set, const std::string&, const std::string&) override
    {
        record("card", set);
        return selvy::songcard::SongCard{};
    }
    selvy::SongBackup::RestoreReport restore(const fs::path& set) override
    {
        record("restore", set);
        const auto found = restores.find(name(set));
        // A set without an entry counts as restored, with no message.
        return found == restores.end() ? selvy::SongBackup::RestoreReport{selvy::SongBackup::RestoreResult::restored, {}} : found->second;
    }
    std::optional<selvy::songcard::SongCard> currentCard(const fs::path&) override { return std::nullopt; }
    int rematchInstruments(const fs::path& set, const ConsistentInputs&) override
    {
        step("rematch", set);
        return 0;
    }
    // Leaves no entry in the call log, so the expected logs list only the calls that come after
    // this check.
    std::optional<std::string> setProblem(const fs::path& set) override
    {
        const auto found = unreadable.find(name(set));
        if (found == unreadable.end()) return std::nullopt;
        return found->second;
    }

private:
    // "/library/Old | Artist/Old.als" gives "Old", the key that the tests use.
    static std::string name(const fs::path& set) { return set.stem().string(); }
    void record(const std::string& call, const fs::path& set)
    {
        std::lock_guard lock(m_mutex);
        calls.push_back(call + " " + name(set));
    }
    // Records first, then holds, then fails. A parked or failing step is therefore already in the
    // log when a test looks at it.
    void step(const std::string& call, const fs::path& set)
    {
        record(call, set);
        {
            // Taken only after record() has let go of the same mutex, which is not recursive. The
            // wait gives the lock up while parked, so release(), recorded() and
            // waitingForRelease() can still get in.
            std::unique_lock lock(m_mutex);
            // m_heldOnce lets just one step park. Later steps run through although holdFirst stays
            // set.
            if (holdFirst && !m_heldOnce) {
                m_heldOnce = true;
                m_waiting = true;
                m_changed.wait(lock, [this] { return m_released; });
                m_waiting = false;
            }
        }
        if (stepFails.contains(name(set))) throw std::runtime_error("The set could not be read.");
    }

    // Guards the call log and the three flags below it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    bool m_waiting = false;
    bool m_heldOnce = false;
};

// The fake opens none of the paths under this root, so the folder need not exist.
const fs::path kRoot = "/library";

// song("Old") has the folder "/library/Old | Artist", the set "Old.als" inside it and the display
// name "Old | Artist".
BatchSong song(const std::string& name)
{
    const fs::path folder = kRoot / (name + " | Artist");
    return {folder, folder / (name + ".als"), name + " | Artist"};
}

// The runner with its fake and everything it signals. ops is declared before runner because
// members are initialised in that order and the runner is built from it.
struct RunnerHarness {
    std::shared_ptr<RecordingOps> ops = std::make_shared<RecordingOps>();
    LibraryBatchRunner runner{kRoot, ops};
    // All three signals write to this one list, so it also shows how they interleave.
    std::vector<std::string> events;
    // Empty until the run has finished, and waitForEnd() waits for exactly that. Reset it before a
    // second run, or the wait ends at once with the old outcome.
    std::optional<BatchOutcome> outcome;

    RunnerHarness()
    {
        QObject::connect(&runner, &LibraryBatchRunner::progressed,
                         [this](const BatchProgress& progress) { events.push_back(librarytexts::progressLine(progress)); });
        QObject::connect(&runner, &LibraryBatchRunner::songFinished,
                         [this](const BatchSongResult& result) { events.push_back("result " + result.song.displayName); });
        QObject::connect(&runner, &LibraryBatchRunner::finished, [this](const BatchOutcome& done) {
            events.push_back("finished");
            outcome = done;
        });
    }
    bool waitForEnd() { return testing::waitUntil([this] { return outcome.has_value(); }); }
};

// Five songs leave the run at five different points, and none of them keeps the next from being
// handled.
TEST(LibraryBatchRunner, ChecksLockAndBacksUpBeforeEachRewriteAndReportsEverySong)
{
    RunnerHarness h;
    h.ops->majors["Old"] = 11;
    // A major of 0 does not hold a song back: it is backed up and converted like one saved by Live
    // 12.
    h.ops->majors["Unknown"] = 0;
    h.ops->backupFails.insert("Full");
    h.ops->stepFails.insert("Broken");
    // Lies outside the root, so it is skipped before even its Live major is asked for.
    BatchSong outside{"/elsewhere/Stray | X", "/elsewhere/Stray | X/Stray.als", "Stray | X"};
    ASSERT_TRUE(h.runner.convertToCues({song("Old"), song("Full"), song("Broken"), outside, song("Unknown")}, {}));
    ASSERT_TRUE(h.waitForEnd());

    // The log shows how far each song came: Old ends after the version check, Full at the backup,
    // Broken at the rewrite, and the stray song does not appear.
    EXPECT_EQ(h.ops->recorded(), (std::vector<std::string>{"major Old", "major Full", "backUp Full", "major Broken", "backUp Broken",
                                                           "toCues Broken", "major Unknown", "backUp Unknown", "toCues Unknown"}));
    const auto& results = h.outcome->results;
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].status, Status::skipped);
    EXPECT_EQ(results[0].sentence, "\u201COld | Artist\u201D was saved by Live 11, so it was left alone.");
    // Both Old and the stray song are skipped, but only the version rule sets leftByRule.
    EXPECT_TRUE(results[0].leftByRule);
    // A song that was to change and could not be backed up failed: it is not passed over.
    EXPECT_EQ(results[1].status, Status::failed);
    EXPECT_NE(results[1].sentence.find("\u201CFull | Artist\u201D was left as it is: no backup could be made."), std::string::npos);
    EXPECT_NE(results[1].sentence.find("The disk is full."), std::string::npos);
    EXPECT_FALSE(results[1].leftByRule);
    EXPECT_EQ(results[2].status, Status::failed);
    EXPECT_EQ(results[2].sentence, "\u201CBroken | Artist\u201D: The set could not be read.");
    EXPECT_EQ(results[3].status, Status::skipped);
    EXPECT_FALSE(results[3].leftByRule);
    EXPECT_EQ(results[4].status, Status::done);
    // Unknown is the one converted, Old and the stray song are the two skipped, Full and Broken
    // the two failed.
    EXPECT_EQ(librarytexts::runSummary(*h.outcome), "Converted 1 song to AbleSet Cues; 2 skipped, 2 failed");
}

TEST(LibraryBatchRunner, ASetThatCannotBeReadFailsBeforeItIsBackedUpOrRewritten)
{
    RunnerHarness h;
    h.ops->unreadable["Garbage"] = "\"/library/Garbage | Artist/Garbage.als\" is not gzip.";
    ASSERT_TRUE(h.runner.convertToDrumRack({song("Garbage"), song("Good")}, {}));
    ASSERT_TRUE(h.waitForEnd());
    // Garbage has no entry at all: its set is found unreadable before the Live major is read, and
    // the run goes on with Good.
    EXPECT_EQ(h.ops->recorded(), (std::vector<std::string>{"major Good", "backUp Good", "toDrumRack Good"}));
    ASSERT_EQ(h.outcome->results.size(), 2u);
    EXPECT_EQ(h.outcome->results[0].status, Status::failed);
    EXPECT_EQ(h.outcome->results[0].sentence,
              "\u201CGarbage | Artist\u201D was left as it is: its set cannot be read. \"/library/Garbage | Artist/Garbage.als\" is not gzip. "
              "Restore it from its backup or build the song again.");
    EXPECT_EQ(h.outcome->results[1].status, Status::done);
}

// Three restore results map to three statuses: refused fails and carries the core's reason, a
// missing backup is a skip by rule, and restored is done.
TEST(LibraryBatchRunner, ARefusedRestoreFailsTheSongWithTheCoresReason)
{
    RunnerHarness h;
    h.ops->restores["Random"] = {selvy::SongBackup::RestoreResult::refused, "The backup is not a readable Live set, so the set was left as it is."};
    h.ops->restores["None"] = {selvy::SongBackup::RestoreResult::noBackup, {}};
    ASSERT_TRUE(h.runner.restore({song("Random"), song("None"), song("Good")}));
    ASSERT_TRUE(h.waitForEnd());
    const auto& results = h.outcome->results;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].status, Status::failed);
    EXPECT_EQ(results[0].sentence, "\u201CRandom | Artist\u201D was not put back from its backup. The backup is not a readable Live set, so the set "
                                   "was left as it is.");
    EXPECT_EQ(results[1].status, Status::skipped);
    EXPECT_TRUE(results[1].leftByRule);
    EXPECT_EQ(results[2].status, Status::done);
    EXPECT_EQ(librarytexts::runSummary(*h.outcome), "Restored 1 song from its backup; 1 skipped, 1 failed");
}

TEST(LibraryBatchRunner, ReportsAFailedConversionBackToDrumRacks)
{
    RunnerHarness h;
    h.ops->stepFails.insert("B");
    ASSERT_TRUE(h.runner.convertToDrumRack({song("A"), song("B")}, {}));
    ASSERT_TRUE(h.waitForEnd());
    ASSERT_EQ(h.outcome->results.size(), 2u);
    EXPECT_EQ(h.outcome->results[1].status, Status::failed);
    // Nothing was skipped, so the summary has no skipped part instead of a zero.
    EXPECT_EQ(librarytexts::runSummary(*h.outcome), "Converted 1 song to the drum-rack guide; 1 failed");
}

// R1 stands in both lists and is handled once, as a rematch. The total is therefore 3 + 2 = 5
// songs, not 6.
TEST(LibraryBatchRunner, MakeConsistentCountsRematchedThenCardOnlySongsInOrder)
{
    RunnerHarness h;
    h.ops->consistentFailures["R2"] = "The set could not be written.";
    ConsistentRun run;
    run.rematch = {song("R1"), song("R2"), song("R3")};
    run.cardOnly = {song("C1"), song("C2"), song("R1")};
    run.inputs.voice = "Fallback";
    // Voices are keyed by set path and override the voice of the inputs. R3 gets "Own", and R1,
    // which has no entry, gets "Fallback".
    run.voices[song("R3").set] = "Own";
    ASSERT_TRUE(h.runner.makeConsistent(std::move(run)));
    ASSERT_TRUE(h.waitForEnd());

    // Each progress line comes before the result of its song, and the count runs on from the
    // rematched songs into the card-only ones.
    EXPECT_EQ(h.events, (std::vector<std::string>{
                            "Making consistent\u2026 1 of 5", "result R1 | Artist", "Making consistent\u2026 2 of 5", "result R2 | Artist",
                            "Making consistent\u2026 3 of 5", "result R3 | Artist", "Making consistent\u2026 4 of 5", "result C1 | Artist",
                            "Making consistent\u2026 5 of 5", "result C2 | Artist", "finished"}));
    const auto calls = h.ops->recorded();
    // Card-only songs are neither lock-checked nor backed up: their sets are not written.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "backUp C1"), 0);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "consistent:Own R3"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "consistent:Fallback R1"), calls.end());
    // A song with a failed step is not reported as made consistent.
    EXPECT_EQ(h.outcome->results[1].status, Status::failed);
    EXPECT_EQ(h.outcome->results[1].sentence, "\u201CR2 | Artist\u201D: The set could not be written.");
    // Index 3 is C1, the first song after the three rematches.
    EXPECT_TRUE(h.outcome->results[3].cardOnly);
}

TEST(LibraryBatchRunner, StopEndsAfterTheSongInHandAndListsTheRest)
{
    RunnerHarness h;
    // Has to be set before the launch, since the worker may reach its first step at once.
    h.ops->holdFirst = true;
    ASSERT_TRUE(h.runner.convertToCues({song("A"), song("B"), song("C")}, {}));
    // Makes sure that A is in hand when stop() is called. Without this wait the stop could come
    // before A has begun, and the results would depend on timing.
    ASSERT_TRUE(testing::waitUntil([&] { return h.ops->waitingForRelease(); }));
    // One run at a time: a second launch is refused while the first works.
    EXPECT_FALSE(h.runner.restore({song("A")}));
    // stop() only asks and must return while A is still parked, because the release comes after it
    // on this same thread.
    h.runner.stop();
    h.ops->release();
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_TRUE(h.outcome->stopped);
    ASSERT_EQ(h.outcome->results.size(), 1u);
    // A was in the middle of its step when the stop came, yet it is completed and counted as done.
    // B and C are listed as not reached, in their original order.
    EXPECT_EQ(h.outcome->results[0].status, Status::done);
    EXPECT_EQ(h.outcome->notReached, (std::vector<BatchSong>{song("B"), song("C")}));
    EXPECT_EQ(librarytexts::runSummary(*h.outcome), "Converted 1 song to AbleSet Cues; stopped before 2 songs");
    EXPECT_FALSE(h.runner.working());

    // The next run starts afresh.
    h.outcome.reset();
    // The earlier stop request must not carry over, or this run would end as stopped too.
    ASSERT_TRUE(h.runner.restore({song("A")}));
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_FALSE(h.outcome->stopped);
}

TEST(LibraryBatchRunner, PostsNothingAfterTheEndAndRefusesAnEmptyRun)
{
    RunnerHarness h;
    std::vector<bool> working;
    // Connected before any launch, so the list would also show a change signalled by the refused
    // run.
    QObject::connect(&h.runner, &LibraryBatchRunner::workingChanged, [&](bool now) { working.push_back(now); });
    // An empty run is refused by the return value alone, without a switch to working and back.
    EXPECT_FALSE(h.runner.convertToCues({}, {}));
    EXPECT_TRUE(working.empty());
    ASSERT_TRUE(h.runner.convertToCues({song("A"), song("B")}, {}));
    ASSERT_TRUE(h.waitForEnd());
    // Once the worker has ended, processing events delivers whatever is still queued. A late
    // progress or result signal would then land behind "finished" and fail the check on the last
    // event.
    h.runner.waitForWorker();
    QCoreApplication::processEvents();
    ASSERT_FALSE(h.events.empty());
    EXPECT_EQ(h.events.back(), "finished");
    EXPECT_EQ(h.events.front(), "Converting to AbleSet Cues\u2026 1 of 2");
    // One change on and one off for the whole run, not a pair for each of its two songs.
    EXPECT_EQ(working, (std::vector<bool>{true, false}));
}

// One pair of song folder and set path, with whether a run may rewrite it. The name becomes part
// of the test's name, so it holds no spaces.
struct RootCase {
    std::string name;
    fs::path folder;
    fs::path set;
    bool rewritable;
};

void PrintTo(const RootCase& c, std::ostream* out)
{
    *out << c.name;
}

class LibraryRootRule : public ::testing::TestWithParam<RootCase> {};

// Two conditions must hold: the folder is a direct child of the root, and the set lies somewhere
// inside that folder. A project folder in between is allowed, as in "/library/A | B/A
// Project/A.als".
TEST_P(LibraryRootRule, RewritesOnlySongFoldersDirectlyInTheRoot)
{
    const RootCase& c = GetParam();
    EXPECT_EQ(isRewritableLibrarySong(kRoot, {c.folder, c.set, "x"}), c.rewritable);
}

// "/library/../other" starts with the root as text but leads to "/other", so a plain prefix
// comparison would wrongly accept it. The root itself is refused as well, since it is not a song
// folder inside the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryRootRule,
    ::testing::Values(RootCase{"SetInSongFolder", "/library/A | B", "/library/A | B/A.als", true},
                      RootCase{"SetInProjectFolder", "/library/A | B", "/library/A | B/A Project/A.als", true},
                      RootCase{"FolderTwoLevelsDown", "/library/x/A | B", "/library/x/A | B/A.als", false},
                      RootCase{"FolderOutsideRoot", "/other/A | B", "/other/A | B/A.als", false},
                      RootCase{"DotDotEscape", "/library/../other", "/library/../other/A.als", false},
                      RootCase{"RootItself", "/library", "/library/A.als", false},
                      RootCase{"SetOutsideItsFolder", "/library/A | B", "/elsewhere/A.als", false}),
    [](const ::testing::TestParamInfo<RootCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kestrova
