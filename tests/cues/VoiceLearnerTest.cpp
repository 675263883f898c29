/*
 * Teaches a voice family new reference recordings from a guide stem and checks what gets stored,
 * counted or skipped. The fixture writes a small sample library and a stem with three cues, cuts
 * the stem into phrases and indexes the samples; teach() then passes labelled beats to
 * VoiceLearner, and the tests compare the returned counts with the files on disk. The later tests
 * move the song into a songs folder, add a set file and run the whole pass through learn and
 * learnSong. Stored takes stay on disk within a test, so a second call meets what the first one
 * left.
 */
#include "cues/CueAudioFixtures.h"
#include "cues/VoiceLearner.h"
#include "liveset/SetFixtures.h"
#include "cues/AltReferences.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace selvy {
namespace {

namespace fs = std::filesystem;
using VoiceLearner::LaneCue;
using VoiceLearner::TeachOptions;

using test::kCueRate;
// Has to agree with the Test/Voice folders that SetUp creates, since the pack and the alternative
// references are looked up by it.
const std::string family = "Test/Voice";

// A family whose voice says VERSE and CHORUS one way, and a guide stem at 120 BPM in which
// another voice says them at beats 8 (4 s) and 24 (12 s), and BRIDGE at beat 40 (20 s).
class VoiceLearnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The samples use seeds 1 and 2 and the stem 11 to 13, so the stem's takes differ from
        // what the pack already holds.
        const fs::path main = GuidePack::guideSamplesFolderURL(library()) / "Test" / "Voice" / "MAIN";
        test::writeWav(main / "Voice - VERSE.wav", test::syntheticCue(1, kCueRate), kCueRate);
        test::writeWav(main / "Voice - CHORUS.wav", test::syntheticCue(2, kCueRate), kCueRate);
        // 26 seconds leave 6 after the last cue starts at 20 s. The mixing loop below has no
        // bounds check, so a cue must fit in that rest.
        std::vector<float> stem(static_cast<size_t>(kCueRate * 26), 0.0f);
        for (const auto& [seed, at] : std::vector<std::pair<int, double>>{{11, 4.0}, {12, 12.0}, {13, 20.0}}) {
            const auto sound = test::syntheticCue(seed, kCueRate);
            for (size_t i = 0; i < sound.size(); ++i) stem[static_cast<size_t>(at * kCueRate) + i] += sound[i];
        }
        test::writeWav(guide(), stem, kCueRate);
        phrases = GuideSlicer::phrases(guide());
        // A fatal failure here keeps the test body from running, so no test works on a stem that
        // was cut differently.
        ASSERT_EQ(phrases.size(), 3u);
        // Comes after the samples are written, because the index is built from the folder's
        // contents.
        rebuildPack();
    }

    void rebuildPack() { pack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(library())); }
    fs::path library() const { return dir.path() / "User Library"; }
    fs::path guide() const { return dir.path() / "Song" / "_MultiTracks" / "Guide.wav"; }
    fs::path altRefs() const { return GuidePack::altReferencesFolder(family, library()); }

    VoiceLearner::TeachResult teach(const std::vector<LaneCue>& cues, TeachOptions options = {})
    {
        // 120 BPM is two beats a second, so the phrase at 4 s lies at beat 8 and the one at 12 s
        // at beat 24.
        const auto beatOf = [](double seconds) { return seconds * 2; };
        return VoiceLearner::teach(guide(), phrases, beatOf, cues, family, *pack, library(), options);
    }

    size_t filesIn(const fs::path& folder) const
    {
        std::error_code ec;
        size_t count = 0;
        // A folder that doesn't exist sets ec and ends the loop at once, giving 0 instead of an
        // exception. Subfolders are counted too.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file()) ++count;
        }
        return count;
    }

    test::TempDir dir;
    std::vector<GuideSlicer::Phrase> phrases;
    std::optional<GuidePackIndex> pack;
};

TEST_F(VoiceLearnerTest, StoresAnUnconfirmedCueOnceThenKnowsIt)
{
    const auto first = teach({{8, "Verse", 0.5f}});
    EXPECT_EQ(first.learned, 1);
    EXPECT_EQ(first.perCue, (std::map<std::string, int>{{"VERSE", 1}}));
    EXPECT_EQ(filesIn(altRefs() / "VERSE"), 1u);
    EXPECT_EQ(GuidePack::altReferences(family, library()).size(), 1u);

    // The pack index is not rebuilt between the two calls, so the repeat has to be recognised from
    // the take stored by the first.
    const auto second = teach({{8, "Verse", 0.5f}});
    EXPECT_EQ(second.learned, 0);
    EXPECT_EQ(second.alreadyKnown, 1);
    EXPECT_EQ(filesIn(altRefs()), 1u);
}

TEST_F(VoiceLearnerTest, ASecondCueOfTheSameNameHearsWhatTheFirstStored)
{
    // Beats 24 and 24.5 are 12 s and 12.25 s, both close to the same phrase. The labels differ in
    // case but count as one cue, so the second finds its sound already stored.
    const auto result = teach({{24, "CHORUS", 0.2f}, {24.5, "Chorus", 0.2f}});
    EXPECT_EQ(result.learned, 1);
    EXPECT_EQ(result.alreadyKnown, 1);
    EXPECT_EQ(filesIn(altRefs() / "CHORUS"), 1u);
}

TEST_F(VoiceLearnerTest, ConfirmedCuesAreNotTaughtAndKeepTheirPhrases)
{
    // The confirmed VERSE claims the phrase at beat 8, so the CHORUS label there learns nothing.
    auto result = teach({{8, "VERSE", 0.93f}, {8.5, "CHORUS", 0.1f}});
    // Equality with an empty result means the cues are not counted as known or capped either.
    EXPECT_EQ(result, VoiceLearner::TeachResult{});
    // The limit is inclusive: 0.93 above counts as confirmed, while 0.929 is still taught.
    result = teach({{8, "VERSE", 0.929f}});
    EXPECT_EQ(result.learned, 1);
}

TEST_F(VoiceLearnerTest, CuesWithoutANearbyPhraseOrOutsideOnlyAreSkipped)
{
    // Beat 10 is 5 s, a full second after the nearest phrase begins, which is too far to be
    // matched.
    EXPECT_EQ(teach({{10, "VERSE", 0.1f}}), VoiceLearner::TeachResult{});
    TeachOptions options;
    // Holds indices into the cue list, so 1 picks CHORUS and leaves out VERSE.
    options.only = std::set<size_t>{1};
    const auto result = teach({{8, "VERSE", 0.1f}, {24, "CHORUS", 0.1f}}, options);
    EXPECT_EQ(result.perCue, (std::map<std::string, int>{{"CHORUS", 1}}));
}

TEST_F(VoiceLearnerTest, ACueWithItsLimitOfReferencesIsCapped)
{
    // Seeds 40 to 45 differ from the stem's 11, so the new take is turned down for the limit and
    // not as already known.
    for (int i = 0; i < 6; ++i) test::writeWav(altRefs() / "VERSE" / ("old" + std::to_string(i) + ".wav"), test::syntheticCue(40 + i, kCueRate), kCueRate);
    TeachOptions options;
    options.maxPerCue = 6;
    const auto result = teach({{8, "VERSE", 0.1f}}, options);
    EXPECT_EQ(result.capped, 1);
    EXPECT_EQ(result.learned, 0);
    // A full folder keeps its old takes; none is replaced by the new one.
    EXPECT_EQ(filesIn(altRefs() / "VERSE"), 6u);
}

TEST_F(VoiceLearnerTest, WithoutApplyNothingIsWrittenButCountsAreGiven)
{
    TeachOptions options;
    options.apply = false;
    const auto result = teach({{8, "VERSE", 0.1f}, {40, "BRIDGE", 0.0f}}, options);
    // BRIDGE counts although the pack has no sample of that name, so a cue needs no earlier
    // recording to be learned.
    EXPECT_EQ(result.learned, 2);
    EXPECT_FALSE(fs::exists(altRefs()));
}

TEST_F(VoiceLearnerTest, LabelsNeverWriteOutsideTheirCueFolder)
{
    // The label ".." would name a parent folder and "a\tb" holds a control character, so both are
    // refused. The slash is kept in the reported name but becomes an underscore in the folder
    // name.
    const auto result = teach({{8, "..", 0.1f}, {24, "Verse/Chorus", 0.1f}, {40, "a\tb", 0.0f}});
    EXPECT_EQ(result.learned, 1);
    EXPECT_EQ(result.perCue, (std::map<std::string, int>{{"VERSE/CHORUS", 1}}));
    EXPECT_EQ(filesIn(altRefs() / "VERSE_CHORUS"), 1u);
    // Counting the whole samples folder would also reveal a take stored beside its cue folder.
    EXPECT_EQ(filesIn(GuidePack::guideSamplesFolderURL(library())), 2u + 1u);  // two samples, one learned take
}

TEST_F(VoiceLearnerTest, ARecordingThatCannotBeWrittenIsNotLearned)
{
    // A file where the cue folder should be makes the folder impossible.
    test::writeBytes(altRefs() / "VERSE", "in the way");
    const auto result = teach({{8, "VERSE", 0.1f}});
    // A take counts as learned after its file is written, so a failed write leaves no entry in
    // perCue either.
    EXPECT_EQ(result.learned, 0);
    EXPECT_TRUE(result.perCue.empty());
}

TEST_F(VoiceLearnerTest, SectionsOnlySkipsCountInsAndNonSections)
{
    TeachOptions options;
    options.sectionsOnly = true;
    // The three beats each have a phrase, so the first two are left out because of their labels
    // alone.
    const auto result = teach({{8, "Count In", 0.1f}, {24, "Hits", 0.1f}, {40, "Bridge", 0.1f}}, options);
    EXPECT_EQ(result.perCue, (std::map<std::string, int>{{"BRIDGE", 1}}));
}

TEST_F(VoiceLearnerTest, LearnsFromEveryBuiltSongOfALibrary)
{
    const fs::path songs = dir / "Songs";
    fs::create_directories(songs);
    // Moves the stem along with the song, so guide() no longer points to a file and teach() can't
    // be used after this.
    fs::rename(dir / "Song", songs / "Song");
    // The set's tempo of 120 places these clips at 4 s and 12 s, on the stem's first two phrases.
    // The third has no clip and stays untaught.
    const std::string clips = test::clipXML("MidiClip", "8", "VERSE") + test::clipXML("MidiClip", "24", "CHORUS");
    test::parseSet(test::trackXML("MidiTrack", "+GUIDE", clips),
                   "<MainTrack><DeviceChain><Mixer><Tempo><Manual Value=\"120\"/></Tempo></Mixer></DeviceChain></MainTrack>")
        .write(songs / "Song" / "Song.als");
    // The hidden folder must not count as a song: the progress total below stays at 1.
    fs::create_directories(songs / ".hidden");

    std::vector<std::tuple<int, int, std::string>> calls;
    VoiceLearner::LearnOptions options;
    options.progress = [&](int index, int total, const std::string& name) { calls.emplace_back(index, total, name); };
    const auto summary = VoiceLearner::learn(songs, family, library(), options);
    EXPECT_EQ(summary.learned, 2);
    ASSERT_EQ(summary.songs.size(), 1u);
    EXPECT_EQ(summary.songs[0], (VoiceLearner::SongResult{"Song", 2, 2, 2, 0}));
    EXPECT_EQ(summary.touched, (std::vector<fs::path>{songs / "Song" / "Song.als"}));
    // Progress is reported with a song's index and name, then once more with index equal to total
    // and an empty name to mark the end.
    EXPECT_EQ(calls, (std::vector<std::tuple<int, int, std::string>>{{0, 1, "Song"}, {1, 1, ""}}));

    const auto again = VoiceLearner::learn(songs, family, library());
    EXPECT_EQ(again.learned, 0);
    // The learned takes confirm both cues now, so neither is taught again.
    ASSERT_EQ(again.songs.size(), 0u);
}

TEST_F(VoiceLearnerTest, OneSongFolderLearnsAsALibraryPassWould)
{
    const fs::path songs = dir / "Songs";
    fs::create_directories(songs / "Empty");
    fs::rename(dir / "Song", songs / "Song");
    const std::string clips = test::clipXML("MidiClip", "8", "VERSE") + test::clipXML("MidiClip", "24", "CHORUS");
    test::parseSet(test::trackXML("MidiTrack", "+GUIDE", clips),
                   "<MainTrack><DeviceChain><Mixer><Tempo><Manual Value=\"120\"/></Tempo></Mixer></DeviceChain></MainTrack>")
        .write(songs / "Song" / "Song.als");

    EXPECT_EQ(VoiceLearner::songFolderNames(songs), (std::vector<std::string>{"Empty", "Song"}));
    EXPECT_FALSE(VoiceLearner::learnSong(songs / "Empty", family, library())) << "a folder without a set teaches nothing";
    const auto pass = VoiceLearner::learnSong(songs / "Song", family, library());
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->set, songs / "Song" / "Song.als");
    EXPECT_EQ(pass->result, (VoiceLearner::SongResult{"Song", 2, 2, 2, 0}));
    EXPECT_EQ(pass->taught.perCue, (std::map<std::string, int>{{"CHORUS", 1}, {"VERSE", 1}}));
    // What it stored counts for the next song, as in a pass over the library.
    const auto again = VoiceLearner::learnSong(songs / "Song", family, library());
    ASSERT_TRUE(again);
    // A repeated learnSong still returns a pass with nothing learned, whereas learn leaves such a
    // song out of its list.
    EXPECT_EQ(again->taught.learned, 0);
}

TEST(VoiceLearner, ALibraryWithoutSongsOrWithoutAPack)
{
    test::TempDir dir;
    fs::create_directories(dir / "Songs" / ".hidden");
    std::vector<std::tuple<int, int, std::string>> calls;
    VoiceLearner::LearnOptions options;
    options.progress = [&](int index, int total, const std::string& name) { calls.emplace_back(index, total, name); };
    EXPECT_TRUE(VoiceLearner::learn(dir / "Songs", "Any", dir / "No Library", options).songs.empty());
    // Without a pack, learn returns before any progress call, so the shared list is still empty
    // for the next run.
    EXPECT_TRUE(calls.empty());
    // The content is no audio, yet the file's place and name are enough for learn to go on to its
    // closing progress call, 0 of 0.
    test::writeBytes(GuidePack::guideSamplesFolderURL(dir / "Lib") / "Any" / "MAIN" / "Voice - VERSE.wav", "x");
    EXPECT_TRUE(VoiceLearner::learn(dir / "Songs", "Any", dir / "Lib", options).songs.empty());
    EXPECT_EQ(calls, (std::vector<std::tuple<int, int, std::string>>{{0, 0, ""}}));
}

}  // namespace
}  // namespace selvy
