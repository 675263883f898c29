/*
 * Checks the scoring of cues already placed in a song against the sound of its guide stem, and the
 * search for that stem on disk. The fixture writes a small voice family and a guide wave file,
 * builds a pack index from the family, and keeps a score() helper that passes them all to
 * scoreExistingCues. Its tests then change the files, the pack or the options before scoring. The
 * plain tests after them need no fixture and cover file names, folder order and fingerprint
 * signatures.
 */
#include "cues/CueAudioFixtures.h"
#include "fixtures/AudioFixtures.h"
#include "support/BeatLiterals.h"
#include "cues/GuideStemCues.h"
#include "cues/PerfCueFingerprints.h"
#include "cues/AltReferences.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace selvy {
using selvy::music::operator""_beat;

namespace {

namespace fs = std::filesystem;
using liveset::TimedName;

using test::kCueRate;

// A family of three synthetic cues in a user library, and a guide at 120 BPM that says
// VERSE at beat 8 (4 s), CHORUS at beat 24 (12 s) and BRIDGE at beat 40 (20 s). The family
// has no BRIDGE recording.
class GuideStemCues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders under the samples folder spell the family id, so this path has to agree with
        // the "Test/Voice" that score() passes.
        const fs::path family = GuidePack::guideSamplesFolderURL(library()) / "Test" / "Voice" / "MAIN";
        for (const auto& [name, seed] : std::vector<std::pair<std::string, int>>{{"VERSE", 1}, {"CHORUS", 2}, {"BRIDGE", 3}}) {
            sounds[name] = test::syntheticCue(seed, kCueRate);
            // The sound stays in the map because the guide still has to say it; only the family
            // goes without a file.
            if (name == "BRIDGE") continue;
            const auto file = family / ("Voice - " + name + ".wav");
            test::writeWav(file, sounds[name], kCueRate);
            samples.push_back({name, file});
        }
        std::vector<float> guide(static_cast<size_t>(kCueRate * 30), 0.0f);
        // A very faint sine keeps the stretches between cues from being digital silence.
        for (size_t i = 0; i < guide.size(); ++i) guide[i] = 0.0005f * static_cast<float>(std::sin(static_cast<double>(i) * 0.21));
        for (const auto& [name, at] : std::vector<std::pair<std::string, double>>{{"VERSE", 4.0}, {"CHORUS", 12.0}, {"BRIDGE", 20.0}}) {
            const auto& sound = sounds[name];
            // The index is not checked against the length of the guide, so a cue must end before
            // 30 s. The last one starts at 20 s.
            for (size_t i = 0; i < sound.size(); ++i) guide[static_cast<size_t>(at * kCueRate) + i] += sound[i];
        }
        test::writeWav(guidePath(), guide, kCueRate);
        // The index is built once the recordings are on disk. A test that adds family files
        // afterwards has to build it again.
        pack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(library()));
        // A fatal failure in SetUp keeps the test body from running, so score() can dereference
        // the pack.
        ASSERT_TRUE(pack.has_value());
    }

    fs::path library() const { return dir.path() / "User Library"; }
    fs::path guidePath() const { return dir.path() / "Guide.wav"; }

    std::vector<float> score(const std::vector<TimedName>& cues, cues::CueScoringOptions options = {})
    {
        // An empty list stands in unless the test supplies its own, so a high score has to come
        // from the test's recordings and not from fingerprints shipped with the program.
        options.builtins = options.builtins ? options.builtins : &noBuiltins;
        return cues::scoreExistingCues(guidePath(), tempo, cues, samples, &*pack, "Test/Voice", library(), options);
    }

    test::TempDir dir;
    std::map<std::string, std::vector<float>> sounds;
    std::vector<GuidePack::NamedFile> samples;
    std::optional<GuidePackIndex> pack;
    // At 120 BPM a beat lasts half a second, which is how the beats in the tests map to seconds in
    // the guide.
    std::vector<TempoMap::Point> tempo = {{0, 120}};
    std::vector<GuideCueMatcher::CueTemplate> noBuiltins;
};

TEST_F(GuideStemCues, ScoresEachCueNearItsOwnBeat)
{
    // One score comes back per cue in the order given, with blank and unmatched labels keeping
    // their places. Beat 56 is 28 s, far from the VERSE at 4 s.
    const auto scores = score({{8_beat, "Verse"}, {24_beat, "CHORUS"}, {56_beat, "VERSE"}, {16_beat, "  "}, {40_beat, "BRIDGE"}});
    ASSERT_EQ(scores.size(), 5u);
    EXPECT_GE(scores[0], 0.93f);
    EXPECT_GE(scores[1], 0.93f);
    EXPECT_EQ(scores[2], 0.0f);  // the same label far from where it was said
    EXPECT_EQ(scores[3], 0.0f);  // a blank label
    EXPECT_EQ(scores[4], 0.0f);  // no recording of BRIDGE anywhere
    EXPECT_TRUE(score({}).empty());
}

TEST_F(GuideStemCues, ToleranceIsInclusive)
{
    // VERSE is said at beat 8, so beats 12 and 4 lie exactly four beats (2 s) away and still
    // count, while another 0.02 beat (10 ms) on either side scores zero.
    const auto scores = score({{12_beat, "VERSE"}, {12.02_beat, "VERSE"}, {4_beat, "VERSE"}, {3.98_beat, "VERSE"}});
    EXPECT_GE(scores[0], 0.93f);
    EXPECT_EQ(scores[1], 0.0f);
    EXPECT_GE(scores[2], 0.93f);
    EXPECT_EQ(scores[3], 0.0f);
}

TEST_F(GuideStemCues, UnreadableGuideScoresZeroForEveryCue)
{
    test::writeBytes(guidePath(), "not audio");
    EXPECT_EQ(score({{8_beat, "VERSE"}, {24_beat, "CHORUS"}}), (std::vector<float>{0, 0}));
}

TEST_F(GuideStemCues, BuiltInFingerprintsScoreCuesTheFamilyCannotSay)
{
    const std::vector<GuideCueMatcher::CueTemplate> builtins = {
        {"BRIDGE", GuideCueMatcher::logMel(GuideCueMatcher::trimSilence(test::syntheticCue(3, 16000)))}};
    cues::CueScoringOptions options;
    options.builtins = &builtins;
    const auto scores = score({{40_beat, "Bridge"}, {8_beat, "VERSE"}}, options);
    // Made at 16 kHz rather than resampled, the built-in is not bit-identical; still above 0.92.
    EXPECT_GE(scores[0], 0.92f);
    EXPECT_GE(scores[1], 0.93f);
}

TEST_F(GuideStemCues, AlternateReferencesTheVoiceLearnedInTheUserLibraryCount)
{
    EXPECT_EQ(score({{40_beat, "BRIDGE"}})[0], 0.0f);  // nothing learned yet
    const auto folder = GuidePack::altReferencesFolder("Test/Voice", library()) / "BRIDGE";
    test::writeWav(folder / "A1.wav", sounds["BRIDGE"], kCueRate);
    // The pack is not rebuilt between the two calls, so the learned file is picked up from its
    // folder at scoring time.
    EXPECT_GE(score({{40_beat, "BRIDGE"}})[0], 0.93f);
}

TEST_F(GuideStemCues, AFamilyRecordingInACompressedFormatIsMatchedToo)
{
    // A family imported from a Drum Rack may hold a pad's mp3 as it was.
    const fs::path main = GuidePack::guideSamplesFolderURL(library()) / "Test" / "Voice" / "MAIN";
    fixtures::writeAudio(main / "Voice - BRIDGE.mp3", fixtures::Signal{kCueRate, 1, sounds["BRIDGE"]});
    test::writeBytes(main / "Voice - TAG.mp3", "no audio in here");
    // The samples list still holds only VERSE and CHORUS, so the mp3 can be reached only through
    // the rebuilt pack.
    pack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(library()));
    ASSERT_TRUE(pack.has_value());
    const auto scores = score({{40_beat, "BRIDGE"}, {24_beat, "TAG"}, {8_beat, "VERSE"}});
    EXPECT_GE(scores[0], 0.9f) << "the mp3 is decoded and heard where it was said";
    EXPECT_EQ(scores[1], 0.0f) << "a recording that cannot be decoded is passed over";
    EXPECT_GE(scores[2], 0.93f);
}

TEST_F(GuideStemCues, ProgressCountsTheFirstPassTemplates)
{
    cues::CueScoringOptions options;
    int last = 0;
    int total = 0;
    options.progress = [&](int done, int all) {
        last = done;
        total = all;
    };
    score({{8_beat, "VERSE"}, {24_beat, "CHORUS"}, {30_beat, "VERSE"}}, options);
    // Three cues carry two distinct labels with one recording each, hence two templates.
    EXPECT_EQ(total, 2);  // repeated labels share their templates
    EXPECT_EQ(last, 2);
}

TEST(GuideStemFiles, GuideAudioIsNamedGuideWithAnAudioExtension)
{
    struct NameCase {
        const char* name;
        bool guide;
    };
    for (const auto& [name, guide] : std::vector<NameCase>{{"Guide.WAV", true},
                                                       {"01 Guide Vox.aif", true},
                                                       {"guide.flac", true},
                                                       {"My GUIDE track.m4a", true},
                                                       {".guide.wav", false},
                                                       {"Guide.ogg", false},
                                                       {"Click.wav", false},
                                                       {"Guide", false}}) {
        EXPECT_EQ(cues::isGuideAudio(fs::path("/x") / name), guide) << name;
    }
}

TEST(GuideStemFiles, GuideStemsAreSearchedInLayoutOrder)
{
    test::TempDir dir;
    const fs::path song = dir / "Song";
    const fs::path project = song / "Song Project";
    // Folders are filled from the lowest priority to the highest, so each new file has to displace
    // the previous answer.
    test::writeBytes(song / "MultiTracks" / "Guide.wav", "x");
    EXPECT_EQ(cues::originalGuideStem(project / "Song.als"), song / "MultiTracks" / "Guide.wav");
    test::writeBytes(song / "_MultiTracks" / "Guide.wav", "x");
    EXPECT_EQ(cues::originalGuideStem(project / "Song.als"), song / "_MultiTracks" / "Guide.wav");
    test::writeBytes(project / "_MultiTracks" / "b guide.wav", "x");
    // Written after "b guide.wav" yet chosen first: the name decides, not the order of creation.
    test::writeBytes(project / "_MultiTracks" / "A Guide.wav", "x");
    EXPECT_EQ(cues::originalGuideStem(project / "Song.als"), project / "_MultiTracks" / "A Guide.wav");
    // A set in the song folder itself looks beside it, then in MultiTracks.
    EXPECT_EQ(cues::originalGuideStem(song / "Song.als"), song / "_MultiTracks" / "Guide.wav");
    // This call takes the folder itself instead of a set's path, and does not descend into the
    // project folder.
    EXPECT_EQ(cues::guideStem(song), song / "_MultiTracks" / "Guide.wav");
    EXPECT_FALSE(cues::originalGuideStem(dir / "Other" / "Song.als").has_value());
}

TEST(GuideStemFiles, BundledFingerprintsAreKnownBySignature)
{
    const GuideCueMatcher::CueTemplate made{"build", {1.5f, -0.25f, 3, 4, 5, 6, 7, 8, 9}};
    // The signature is the upper-cased name, the number of values and the first eight of them; the
    // ninth value shows only in the count.
    EXPECT_EQ(cues::fingerprintSignature(made), "BUILD|9|1.5,-0.25,3,4,5,6,7,8");
    const auto& builtins = PerfCueFingerprints::builtin();
    // Calling front() on an empty vector is undefined, so this has to stop the test.
    ASSERT_FALSE(builtins.empty());
    EXPECT_TRUE(cues::isBundledFingerprint(builtins.front()));
    auto changed = builtins.front();
    // The first value is among those the signature spells out, so changing it must break the
    // match.
    changed.mel[0] += 0.5f;
    EXPECT_FALSE(cues::isBundledFingerprint(changed));
}

}  // namespace
}  // namespace selvy
