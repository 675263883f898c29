#include "cues/CueAudioFixtures.h"
#include "fixtures/AudioFixtures.h"
#include "foundation/Resources.h"
#include "packs/GuidePackIndex.h"
#include "packs/ZipArchive.h"
#include "songbuild/BuildGuideAnalysis.h"
#include "support/TestSupport.h"
#include "support/TimingPrinters.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace selvy {


using selvy::music::operator""_beat;


TEST(BuildGuideAnalysis, CuesLandOnPhraseStartsABarBeforeSectionsAndOnce)
{
    // 120 bpm: half a second a beat. The voice announces both sections and says "BUILD"
    // twice, a second apart, from 20 s; a build asks with the family's samples.
    test::TempDir dir;
    fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(30, {6, 14.5, 20, 21}));
    fixtures::writeAudio(dir / "BUILD.wav", fixtures::bursts(0.5, {0.1}));
    const songbuild::GuideStemAnalyzer analyze = songbuild::guideStemAnalyzer({{"BUILD", dir / "BUILD.wav"}});
    const songbuild::GuideAnalysisRequest request{dir / "Guide.wav", {{0, 120}}, {{16_beat, "Verse"}, {32_beat, "Chorus"}}, {{0, 201}, {24, 200}},
                                            {}, "en", 0.85, false, {}};

    EXPECT_EQ(analyze(request), (std::vector<liveset::TimedName>{{8_beat, "ONE"}, {10_beat, "TWO"}, {12_beat, "VERSE"}, {13_beat, "TWO"}, {14_beat, "THREE"},
                                                            {15_beat, "FOUR"}, {29_beat, "CHORUS"}, {40_beat, "BUILD"}}))
        << "the chorus is announced a 3/4 bar ahead; the bursts on announcements are no BUILD; "
           "BUILD at 20 s starts its phrase 0.04 s early, half beat 40, and is placed once";
}

TEST(BuildGuideAnalysis, TheJobsGuideFamilyListensInsteadOfTheDefaultOne)
{
    // The guide says "BUILD" at 20 s (beat 40) in the job family's voice; the analyzer's own
    // family says it in another voice that does not match.
    test::TempDir dir;
    const auto jobVoice = test::syntheticCue(2, 44100);
    const auto otherVoice = test::syntheticCue(5, 44100);
    std::vector<float> guide(static_cast<size_t>(44100 * 30), 0.0f);
    std::copy(jobVoice.begin(), jobVoice.end(), guide.begin() + 44100 * 20);
    test::writeWav(dir / "Guide.wav", guide, 44100);
    test::writeWav(dir / "job BUILD.wav", jobVoice, 44100);
    test::writeWav(dir / "stock BUILD.wav", otherVoice, 44100);
    const songbuild::GuideStemAnalyzer analyze = songbuild::guideStemAnalyzer({{"BUILD", dir / "stock BUILD.wav"}});
    songbuild::GuideAnalysisRequest request{dir / "Guide.wav", {{0, 120}}, {{8_beat, "Verse"}}, {}, {"BUILD"}, "en", 0.85, false, {}};

    auto hasBuild = [](const std::vector<liveset::TimedName>& rows) {
        return std::any_of(rows.begin(), rows.end(), [](const liveset::TimedName& row) { return row.name == "BUILD"; });
    };
    EXPECT_FALSE(hasBuild(analyze(request))) << "the default family's voice does not say it";
    request.familyCues = {{"BUILD", dir / "job BUILD.wav"}};
    const auto rows = analyze(request);
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), liveset::TimedName{40_beat, "BUILD"}) != rows.end()) << ::testing::PrintToString(rows);
}

TEST(BuildGuideAnalysis, AnUnreadableStemGivesOnlyCountsAndSections)
{
    test::TempDir dir;
    const songbuild::GuideStemAnalyzer analyze = songbuild::guideStemAnalyzer({});
    const auto rows = analyze({dir / "missing.wav", {{0, 120}}, {{8_beat, "Verse"}}, {}, {}, "en", 0.85, false, {}});
    EXPECT_EQ(rows, (std::vector<liveset::TimedName>{{0_beat, "ONE"}, {2_beat, "TWO"}, {4_beat, "VERSE"}, {5_beat, "TWO"}, {6_beat, "THREE"}, {7_beat, "FOUR"}}));
}

namespace {

namespace fs = std::filesystem;

/// A song's guide in the stock voice at 120 BPM (half a second a beat) as a build hears it by
/// default: the stock family listens, and nobody has asked for speech. The verse starts at
/// beat 8, so the guide counts in from beat 0 and announces it at 4; the chorus at beat 24 is
/// announced at 20. Beat 14 lies mid-bar, six beats from any count or announcement.
class StockGuideBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto archive = Resources::url("GuidePacks", "zip");
        if (!archive) GTEST_SKIP() << "the stock guide pack is not built";
        ZipArchive::extract(*archive, dir / "Guide Samples");
        const auto pack = GuidePackIndex::build(dir / "Guide Samples");
        ASSERT_TRUE(pack.has_value());
        m_request.familyCues = pack->cueList("Stock/English");
        ASSERT_FALSE(m_request.familyCues.empty());
        for (const GuidePack::NamedFile& cue : m_request.familyCues) m_request.candidateCueNames.push_back(cue.name);
        m_request.language = pack->language("Stock/English");
        m_request.tempo = {{0, 120}};
        m_request.sections = {{8_beat, "Verse"}, {24_beat, "Chorus"}};
    }

    fs::path recording(const std::string& name) const
    {
        for (const GuidePack::NamedFile& cue : m_request.familyCues)
            if (cue.name == name) return cue.url;
        ADD_FAILURE() << "the stock family has no " << name;
        return {};
    }

    /// The lane the build writes for a 16-second guide that counts in, announces both
    /// sections and says `extra` (seconds, recording) as well.
    std::vector<liveset::TimedName> lane(const std::vector<std::pair<double, fs::path>>& extra)
    {
        std::vector<std::pair<double, fs::path>> said = {{0, recording("ONE")},   {1, recording("TWO")},   {2, recording("VERSE")},
                                                         {2.5, recording("TWO")}, {3, recording("THREE")}, {3.5, recording("FOUR")},
                                                         {10, recording("CHORUS")}};
        said.insert(said.end(), extra.begin(), extra.end());
        fixtures::writeAudio(dir / "Guide.wav", fixtures::spoken(16, said, 44100, 2));
        m_request.guideStem = dir / "Guide.wav";
        return songbuild::guideStemAnalyzer({})(m_request);
    }

    static std::vector<liveset::TimedName> countsAndAnnouncements()
    {
        return {{0_beat, "ONE"}, {2_beat, "TWO"}, {4_beat, "VERSE"}, {5_beat, "TWO"}, {6_beat, "THREE"}, {7_beat, "FOUR"}, {20_beat, "CHORUS"}};
    }

    test::TempDir dir;
    songbuild::GuideAnalysisRequest m_request;
};

}  // namespace

TEST_F(StockGuideBuild, AWordThatIsNoCueGivesNone)
{
    // Said by another voice mid-bar between the sections, where no count or announcement
    // would hide a cue forced onto it: the words name no cue, so the lane gets none.
    for (const char* words : {"water", "hello everyone", "thank you so much"}) {
        const auto speech = test::speak(words, 44100);
        if (!speech) GTEST_SKIP() << "espeak-ng is not installed";
        test::writeWav(dir / "words.wav", *speech, 44100);
        EXPECT_EQ(lane({{7, dir / "words.wav"}}), countsAndAnnouncements()) << words;
    }
}

TEST_F(StockGuideBuild, ASectionWordSaidWhereNoSectionStartsIsNotListenedFor)
{
    // Only the family's recordings of performance cues are listened for: a section word said
    // mid-bar never places that word, and the counts and announcements stay as they are. A
    // performance cue whose recording it matches at the threshold may stand at its beat
    // (BREAK is heard as BASS): that is the matcher's answer, not a section.
    for (const char* word : {"BREAK", "BRIDGE", "OUTRO", "REFRAIN"}) {
        const auto rows = lane({{7, recording(word)}});
        std::vector<liveset::TimedName> kept;
        for (const liveset::TimedName& row : rows) {
            const auto expected = countsAndAnnouncements();
            if (std::find(expected.begin(), expected.end(), row) != expected.end()) {
                kept.push_back(row);
                continue;
            }
            EXPECT_NE(row.name, word) << ::testing::PrintToString(rows);
            EXPECT_NEAR(row.beat.beats(), 14, 1) << word << ": " << ::testing::PrintToString(rows);
        }
        EXPECT_EQ(kept, countsAndAnnouncements()) << word;
    }
}

TEST_F(StockGuideBuild, ASpokenInstructionIsFoundAtItsBeat)
{
    // The family's own recording of the cue, said mid-bar at beat 14: the lane places it
    // there (within a beat) and adds nothing else.
    for (const char* cue : {"ALL IN", "DRUMS IN", "LAST TIME", "KEY CHANGE UP"}) {
        const auto rows = lane({{7, recording(cue)}});
        std::vector<liveset::TimedName> others;
        size_t found = 0;
        for (const liveset::TimedName& row : rows) {
            if (row.name == cue && std::fabs(row.beat.beats() - 14) <= 1) ++found;
            else others.push_back(row);
        }
        EXPECT_EQ(found, 1u) << cue << ": " << ::testing::PrintToString(rows);
        EXPECT_EQ(others, countsAndAnnouncements()) << cue;
    }
}

}  // namespace selvy
