// A song's guide voice change as a run of one: its texts, and a re-spelling that fails is told
// as a failure naming the song, never as "nothing to rename". The "Guide Family" entries, and one
// song's "Make consistent": backed up first, a locked or unbackable song left alone, a failed
// rebuild told with the song's name.
#include "batch/LibrarySongOps.h"

#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <type_traits>

namespace kestrova::songops {
namespace {

namespace fs = std::filesystem;

/// Answers the runner's checks; counts backups.
class CheckOps : public LibraryCoreOps {
public:
    // Lets a test tell a refusal, which leaves this at 0, from a step that failed after its backup
    // was made.
    int backups = 0;
    // 12 keeps every song unlocked, so the lock check does not stop a voice change run on these
    // ops.
    int64_t savedByLiveMajor(const fs::path&) override { return 12; }
    void backUp(const fs::path&) override { ++backups; }
    selvy::cards::CueRecordingReport convertToCues(const fs::path&, const selvy::cards::AbleSetCuesLanes&) override { return {}; }
    void convertToDrumRack(const fs::path&, const selvy::cards::DrumRackLanes&) override {}
    ConsistentStep makeConsistent(const fs::path&, const ConsistentInputs&) override { return {}; }
    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    selvy::SongBackup::RestoreReport restore(const fs::path&) override { return {}; }
    std::optional<selvy::songcard::SongCard> currentCard(const fs::path&) override { return std::nullopt; }
    int rematchInstruments(const fs::path&, const ConsistentInputs&) override { return 0; }
};

// Just the last part of the family's path is spoken of: "Stock/Anna" reads "Anna". Zero changes is
// a different sentence without the check mark, so a run that renamed nothing does not look like a
// success.
TEST(LibrarySongOps, VoiceTextsCountTheNamesChanged)
{
    EXPECT_EQ(voiceChangedText("A | B", "Stock/Anna", 1), "\u2705 \u201CA | B\u201D now speaks Anna \u00B7 1 name changed");
    EXPECT_EQ(voiceChangedText("A | B", "Anna", 2), "\u2705 \u201CA | B\u201D now speaks Anna \u00B7 2 names changed");
    EXPECT_EQ(voiceChangedText("A | B", "Stock/Anna", 0), "\u201CA | B\u201D had nothing to rename for Anna");
}

// Families are named as their menus elsewhere name them ("Stock ▸ Bob"); each entry still
// chooses the family's own path.
struct EntriesCase {
    const char* name;
    std::vector<std::string> voices;
    // The voice chosen for the song itself. An absent value and an empty string both mean that it
    // follows the default.
    std::optional<std::string> own;
    std::vector<std::string> labels;
    // Stands last so that cases which do not care about the default can leave it out.
    std::string defaultVoice = "Nora";
};

// Makes GoogleTest print the case's name when it fails, in place of the struct's bytes.
void PrintTo(const EntriesCase& each, std::ostream* out) { *out << each.name; }

class GuideFamilyEntries : public ::testing::TestWithParam<EntriesCase> {};

// The menu has one entry more than there are voices: the default comes first, then the voices in
// the order given. Labels are for reading, while each entry's voice keeps the original path, so
// "Stock ▸ Bob" still chooses "Stock/Bob".
TEST_P(GuideFamilyEntries, ListTheDefaultFirstThenTheVoicesTickingTheSongsChoice)
{
    const EntriesCase& each = GetParam();
    const std::vector<GuideFamilyEntry> entries = guideFamilyEntries(each.defaultVoice, each.voices, each.own);
    std::vector<std::string> labels;
    for (const GuideFamilyEntry& entry : entries) labels.push_back(entry.label);
    EXPECT_EQ(labels, each.labels);
    // Has to be an ASSERT: the loop below reads entries[index + 1] and would run past the end of a
    // shorter list.
    ASSERT_EQ(entries.size(), each.voices.size() + 1);
    EXPECT_FALSE(entries.front().voice) << "the default entry chooses no voice of its own";
    for (size_t index = 0; index < each.voices.size(); ++index) EXPECT_EQ(entries[index + 1].voice, each.voices[index]);
}

// At most one entry is ticked. An own voice is compared exactly, so "Anna" does not tick "anna".
// "Gone" is no longer offered and ticks nothing, not even the default, because the song has still
// made a choice. An own voice equal to the default ticks its listed entry, not the first one. An
// empty default is shown as a dash.
INSTANTIATE_TEST_SUITE_P(
    Menus, GuideFamilyEntries,
    ::testing::Values(EntriesCase{"NoOwnVoice", {"Anna", "Stock/Bob"}, std::nullopt, {"\u2713 Default (Nora)", "Anna", "Stock \u25B8 Bob"}},
                      EntriesCase{"EmptyOwnVoice", {"Anna"}, std::string(), {"\u2713 Default (Nora)", "Anna"}},
                      EntriesCase{"OwnVoiceListed", {"Anna", "Stock/Bob"}, std::string("Stock/Bob"), {"Default (Nora)", "Anna", "\u2713 Stock \u25B8 Bob"}},
                      EntriesCase{"OwnVoiceMatchesExactlyOnly", {"anna", "Anna"}, std::string("Anna"), {"Default (Nora)", "anna", "\u2713 Anna"}},
                      EntriesCase{"OwnVoiceNoLongerOffered", {"Anna"}, std::string("Gone"), {"Default (Nora)", "Anna"}},
                      EntriesCase{"NoVoicesOffered", {}, std::nullopt, {"\u2713 Default (Nora)"}},
                      EntriesCase{"ANestedDefault", {"Stock/English"}, std::string("Stock/English"), {"Default (Stock \u25B8 English)", "\u2713 Stock \u25B8 English"}, "Stock/English"},
                      EntriesCase{"NoDefaultVoice", {"Anna"}, std::nullopt, {"\u2713 Default (\u2014)", "Anna"}, ""}),
    [](const ::testing::TestParamInfo<EntriesCase>& named) { return std::string(named.param.name); });

/// Answers the runner's checks and records the calls; the rebuild throws when told to.
class RematchOps : public LibraryCoreOps {
public:
    // The Live version each set claims to be saved by. 12 lets the run go ahead; 11 makes the song
    // locked.
    int64_t major = 12;
    bool backupFails = false;
    bool rebuildFails = false;
    // Names of the calls in the order they came. savedByLiveMajor is not recorded, so an empty
    // list means that the run asked for the version at most and changed nothing.
    std::vector<std::string> calls;
    // A copy of what the last rematch received, kept so that a test can check the inputs after the
    // run has ended.
    ConsistentInputs seen;

    int64_t savedByLiveMajor(const fs::path&) override { return major; }
    void backUp(const fs::path&) override
    {
        // Recorded before the throw, so a backup that fails still shows up as attempted.
        calls.push_back("backUp");
        if (backupFails) throw std::runtime_error("The disk is full.");
    }
    selvy::cards::CueRecordingReport convertToCues(const fs::path&, const selvy::cards::AbleSetCuesLanes&) override { return {}; }
    void convertToDrumRack(const fs::path&, const selvy::cards::DrumRackLanes&) override {}
    ConsistentStep makeConsistent(const fs::path&, const ConsistentInputs&) override
    {
        calls.push_back("makeConsistent");
        return {};
    }
    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path&, const std::string&, const std::string&) override
    {
        calls.push_back("refreshCard");
        return std::nullopt;
    }
    selvy::SongBackup::RestoreReport restore(const fs::path&) override { return {}; }
    std::optional<selvy::songcard::SongCard> currentCard(const fs::path&) override
    {
        calls.push_back("currentCard");
        return std::nullopt;
    }
    int rematchInstruments(const fs::path&, const ConsistentInputs& inputs) override
    {
        calls.push_back("rematch");
        seen = inputs;
        if (rebuildFails) throw std::runtime_error("The set could not be read.");
        return 2;
    }
};

class RematchRun : public ::testing::Test {
protected:
    // The folder and the set really exist under the scratch library. The set's content is a
    // placeholder, as these ops never read it.
    void SetUp() override
    {
        song.folder = library.path() / "Song | Artist";
        song.set = song.folder / "Song.als";
        song.displayName = "Song | Artist";
        fs::create_directories(song.folder);
        std::ofstream(song.set, std::ios::binary) << "a set";
    }

    // Takes the request apart as a runner would: its guard and step go to runLibraryBatchStep
    // together with the fake ops. The two expectations in between apply to every test that calls
    // this: the request covers exactly this song, and its guard is the one for rewriting a set.
    BatchSongResult run()
    {
        ConsistentInputs inputs;
        inputs.voice = "Anna";
        inputs.clickPadFamilies = {{"KICK", "Wood"}};
        const BatchRequest request = rematchRequest(song, inputs);
        EXPECT_EQ(request.guard, BatchGuard::rewrite);
        EXPECT_EQ(request.songs, std::vector<BatchSong>{song});
        return runLibraryBatchStep(library.path(), song, request.guard, request.step, ops);
    }

    testing::ScratchFolder library{"rematch-library"};
    BatchSong song;
    // Shared by all runs within one test, so recorded calls pile up until the test clears them.
    RematchOps ops;
};

// The exact list proves the order, backup before refill, and also what does not happen: neither
// refreshCard nor currentCard is called, and the result carries no card. The voice and the pad
// families reach the ops as they were put into the request.
TEST_F(RematchRun, BacksUpThenRefillsTheRacksAndLeavesTheCardToTheLibrarysNextRead)
{
    const BatchSongResult result = run();
    EXPECT_EQ(result.status, BatchSongResult::Status::done) << result.sentence;
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"backUp", "rematch"}));
    EXPECT_EQ(ops.seen.voice, "Anna");
    EXPECT_EQ(ops.seen.clickPadFamilies.at("KICK"), "Wood");
    EXPECT_FALSE(result.card);
}

// Three runs on one fixture, each stopped at a later point: the version check, the backup, then
// the refill. A locked song is skipped before its backup. The other two count as failed, since the
// song was meant to change and did not.
TEST_F(RematchRun, ALockedSongOrOneThatCannotBeBackedUpIsLeftAloneAndAFailedRebuildNamesTheSong)
{
    ops.major = 11;
    BatchSongResult result = run();
    EXPECT_EQ(result.status, BatchSongResult::Status::skipped);
    EXPECT_TRUE(ops.calls.empty());

    // Asked to change and left as it was for want of a backup: the song failed.
    ops.major = 12;
    ops.backupFails = true;
    result = run();
    EXPECT_EQ(result.status, BatchSongResult::Status::failed);
    EXPECT_NE(result.sentence.find("no backup could be made"), std::string::npos) << result.sentence;
    EXPECT_EQ(ops.calls, std::vector<std::string>{"backUp"}) << "never rewritten without its backup";

    ops.calls.clear();
    ops.backupFails = false;
    ops.rebuildFails = true;
    result = run();
    EXPECT_EQ(result.status, BatchSongResult::Status::failed);
    // The exception's own text becomes the sentence, with the quoted display name put in front so
    // that the reader knows which song it concerns.
    EXPECT_EQ(result.sentence, "\u201CSong | Artist\u201D: The set could not be read.");
}

/// Every core call but the rack refill, as a fake that forgot it would be.
class AllButRematch : public LibraryCoreOps {
    int64_t savedByLiveMajor(const fs::path&) override { return 0; }
    void backUp(const fs::path&) override {}
    selvy::cards::CueRecordingReport convertToCues(const fs::path&, const selvy::cards::AbleSetCuesLanes&) override { return {}; }
    void convertToDrumRack(const fs::path&, const selvy::cards::DrumRackLanes&) override {}
    ConsistentStep makeConsistent(const fs::path&, const ConsistentInputs&) override { return {}; }
    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path&, const std::string&, const std::string&) override { return {}; }
    selvy::SongBackup::RestoreReport restore(const fs::path&) override { return {}; }
    std::optional<selvy::songcard::SongCard> currentCard(const fs::path&) override { return {}; }
};

// Holds as long as one pure virtual call is left without an override in AllButRematch. When
// LibraryCoreOps gains another pure virtual call, it must be overridden there too; otherwise this
// stays true for the new call's sake and no longer says anything about rematchInstruments.
TEST(LibraryCoreOpsBase, LeavesRefillingRacksToEveryImplementation)
{
    // Forgetting the refill is a compile error, not a throw in the middle of a batch.
    EXPECT_TRUE(std::is_abstract_v<AllButRematch>);
}

class VoiceChangeRun : public ::testing::Test {
protected:
    // A family is installed by having a recording in the pack, here "Anna/MAIN/CHORUS.wav". The
    // set holds plain text, so a re-spelling that gets as far as reading it must fail, which the
    // tests rely on to tell a refused voice from an attempted one.
    void SetUp() override
    {
        const fs::path recording = pack.path() / "Anna" / "MAIN" / "CHORUS.wav";
        fs::create_directories(recording.parent_path());
        std::ofstream(recording, std::ios::binary) << "RIFF";
        song.folder = library.path() / "Song | Artist";
        song.set = song.folder / "Song.als";
        song.displayName = "Song | Artist";
        fs::create_directories(song.folder);
        std::ofstream(song.set, std::ios::binary) << "not a set";
    }

    // Takes the change by value because it fills in the guide pack, so callers need not know the
    // scratch path.
    BatchSongResult run(VoiceChange change)
    {
        change.guidePack = pack.path();
        const BatchRequest request = voiceChangeRequest(song, change);
        // As the runner takes it: the guard is chosen on the worker, just before the step.
        return runLibraryBatchStep(library.path(), song, request.guardOf ? request.guardOf(song) : request.guard, request.step, ops);
    }

    testing::ScratchFolder pack{"voice-pack"};
    testing::ScratchFolder library{"voice-library"};
    BatchSong song;
    CheckOps ops;
};

// Anna is installed, so the voice is accepted, one backup is made and the step then fails on the
// placeholder set. The song's name must open the sentence, and the failure must not be passed off
// as a run that found nothing to rename.
TEST_F(VoiceChangeRun, AFailedRespellingFailsTheSongNamingIt)
{
    const BatchSongResult result = run({"Stock/Bob", "Anna", std::nullopt, {}, true});
    EXPECT_EQ(result.status, BatchSongResult::Status::failed);
    EXPECT_EQ(result.sentence.rfind("\u201CSong | Artist\u201D: ", 0), 0u) << result.sentence;
    EXPECT_EQ(result.sentence.find("nothing to rename"), std::string::npos);
    EXPECT_EQ(ops.backups, 1);
}

TEST_F(VoiceChangeRun, AVoiceThatIsNoInstalledFamilyIsRefusedNamingTheFamiliesWithNothingTouched)
{
    // Adds a nested family next to Anna, so the refusal has two names to list and one of them
    // shows how a path is written for the reader.
    const fs::path second = pack.path() / "Stock" / "Bob" / "MAIN" / "VERSE.wav";
    fs::create_directories(second.parent_path());
    std::ofstream(second, std::ios::binary) << "RIFF";
    const BatchSongResult result = run({"Anna", "No/Such Family", std::nullopt, {}, true});
    EXPECT_EQ(result.status, BatchSongResult::Status::failed);
    EXPECT_EQ(result.sentence, "\u201CSong | Artist\u201D keeps its voice: no guide family \u201CNo \u25B8 Such Family\u201D is installed. "
                               "Choose one of the installed families: \u201CAnna\u201D, \u201CStock \u25B8 Bob\u201D.");
    EXPECT_EQ(ops.backups, 0) << "a refused voice makes no backup";
    // The command line names the families by the paths it takes, which the user types back.
    EXPECT_EQ(run({"Anna", "No/Such Family", std::nullopt, {}, true, true}).sentence,
              "\u201CSong | Artist\u201D keeps its voice: no guide family \u201CNo/Such Family\u201D is installed. Choose one of the "
              "installed families: \u201CAnna\u201D, \u201CStock/Bob\u201D.");
    EXPECT_EQ(run({"Nora", "Nora", std::nullopt, {}, false}).status, BatchSongResult::Status::done)
        << "going back to the default voice is never refused, installed or not";
    // Letter case aside, an installed family is one: the set is backed up and re-spelled (which
    // fails here only because the set is no set).
    const BatchSongResult differentCase = run({"Anna", "stock/bob", std::nullopt, {}, true});
    EXPECT_EQ(differentCase.sentence.find("keeps its voice"), std::string::npos) << differentCase.sentence;
    // Covers all four runs of this test. The two refusals and the return to the default made no
    // backup, so the single one belongs to "stock/bob".
    EXPECT_EQ(ops.backups, 1);
}

// An unchanged voice, an empty old voice and an empty new voice each end as done with no sentence.
// No backup is made either, although the set could not have been re-spelled, which shows that the
// run stops before touching it.
TEST_F(VoiceChangeRun, TheSameVoiceOrNoVoiceRewritesNothing)
{
    for (const VoiceChange& change : {VoiceChange{"Anna", "Anna", std::nullopt, {}, true}, VoiceChange{"", "Anna", std::nullopt, {}, true},
                                      VoiceChange{"Anna", "", std::nullopt, {}, true}}) {
        const BatchSongResult result = run(change);
        EXPECT_EQ(result.status, BatchSongResult::Status::done) << change.oldVoice << " to " << change.newVoice << ": " << result.sentence;
        EXPECT_TRUE(result.sentence.empty());
    }
    EXPECT_EQ(ops.backups, 0);
}

}  // namespace
}  // namespace kestrova::songops
