// A song's guide voice change as a run of one: its texts, and a re-spelling that fails is told
// as a failure naming the song, never as "nothing to rename".
#include "model/LibrarySongOps.h"

#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kestrova::songops {
namespace {

namespace fs = std::filesystem;

/// Answers the runner's checks; counts backups.
class CheckOps : public LibraryCoreOps {
public:
    // Lets a test see whether a run got as far as the backup, which comes before the set is
    // rewritten.
    int backups = 0;
    int64_t savedByLiveMajor(const fs::path&) override { return 12; }
    void backUp(const fs::path&) override { ++backups; }
    selvy::cards::CueRecordingReport convertToCues(const fs::path&, const selvy::cards::AbleSetCuesLanes&) override { return {}; }
    void convertToDrumRack(const fs::path&, const selvy::cards::DrumRackLanes&) override {}
    ConsistentStep makeConsistent(const fs::path&, const ConsistentInputs&) override { return {}; }
    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    selvy::SongBackup::RestoreResult restore(const fs::path&) override { return selvy::SongBackup::RestoreResult::noBackup; }
    std::optional<selvy::songcard::SongCard> currentCard(const fs::path&) override { return std::nullopt; }
};

TEST(LibrarySongOps, VoiceTextsCountTheNamesChanged)
{
    // Only the part of the voice after the slash is spoken of, so "Stock/Anna" and "Anna" both
    // read as Anna. One change takes the singular, and a count of zero gives a different sentence
    // without the check mark.
    EXPECT_EQ(voiceChangedText("A | B", "Stock/Anna", 1), "\u2705 \u201CA | B\u201D now speaks Anna \u00B7 1 name changed");
    EXPECT_EQ(voiceChangedText("A | B", "Anna", 2), "\u2705 \u201CA | B\u201D now speaks Anna \u00B7 2 names changed");
    EXPECT_EQ(voiceChangedText("A | B", "Stock/Anna", 0), "\u201CA | B\u201D had nothing to rename for Anna");
}

// Sets up a pack holding one recording for Anna and a library holding one song. The song's set is
// plain text that no reader can take for a real one, so an attempt to rewrite it fails. Both
// folders are made anew for each test.
class VoiceChangeRun : public ::testing::Test {
protected:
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

    BatchSongResult run(VoiceChange change)
    {
        // The cases leave the pack empty because its path exists only once the fixture does; it
        // has to be filled in before the request is built.
        change.guidePack = pack.path();
        const BatchRequest request = voiceChangeRequest(song, change);
        return runLibraryBatchStep(library.path(), song, request.guard, request.step, ops);
    }

    testing::ScratchFolder pack{"voice-pack"};
    testing::ScratchFolder library{"voice-library"};
    BatchSong song;
    CheckOps ops;
};

TEST_F(VoiceChangeRun, AFailedRespellingFailsTheSongNamingIt)
{
    const BatchSongResult result = run({"Stock/Bob", "Anna", std::nullopt, {}});
    EXPECT_EQ(result.status, BatchSongResult::Status::failed);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // sentence opens with the song's name.
    EXPECT_EQ(result.sentence.rfind("\u201CSong | Artist\u201D: ", 0), 0u) << result.sentence;
    EXPECT_EQ(result.sentence.find("nothing to rename"), std::string::npos);
    // The backup was already made when the step failed, so a failed run still leaves one behind.
    EXPECT_EQ(ops.backups, 1);
}

// Equal voices, or an empty one on either side, end as done with no sentence. The set cannot be
// read, so success also shows that no rewrite was tried.
TEST_F(VoiceChangeRun, TheSameVoiceOrNoVoiceRewritesNothing)
{
    for (const VoiceChange& change : {VoiceChange{"Anna", "Anna", std::nullopt, {}}, VoiceChange{"", "Anna", std::nullopt, {}},
                                      VoiceChange{"Anna", "", std::nullopt, {}}}) {
        const BatchSongResult result = run(change);
        EXPECT_EQ(result.status, BatchSongResult::Status::done) << change.oldVoice << " to " << change.newVoice << ": " << result.sentence;
        EXPECT_TRUE(result.sentence.empty());
    }
    // All three runs share one counter, so zero covers each of them.
    EXPECT_EQ(ops.backups, 0);
}

}  // namespace
}  // namespace kestrova::songops
