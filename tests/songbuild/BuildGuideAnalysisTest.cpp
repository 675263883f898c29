#include "cues/CueAudioFixtures.h"
#include "fixtures/AudioFixtures.h"
#include "songbuild/BuildGuideAnalysis.h"
#include "support/TestSupport.h"
#include "support/TimingPrinters.h"

#include <algorithm>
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

}  // namespace selvy
