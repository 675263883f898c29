/*
 * Feeds synthetic guide stems to the analyzer and checks the rows of counts, section announcements
 * and recognized cues it returns. The bursts stand in for speech, so their times in seconds decide
 * which beats can carry a cue.
 */
#include "fixtures/AudioFixtures.h"
#include "racks/BuildGuideAnalysis.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace TSB = TemplateSongBuilder;

namespace TemplateSongBuilder {
// Lives in the namespace of TimedName because googletest finds PrintTo by argument-dependent
// lookup.
static void PrintTo(const TimedName& t, std::ostream* os) { *os << "(" << t.beat << ", " << t.name << ")"; }
}  // namespace TemplateSongBuilder

TEST(BuildGuideAnalysis, CuesLandOnPhraseStartsABarBeforeSectionsAndOnce)
{
    // 120 bpm: half a second a beat. The voice announces both sections and says "BUILD"
    // twice, a second apart, from 20 s; a build asks with the family's samples.
    test::TempDir dir;
    // At two beats a second the bursts fall on beats 12, 29, 40 and 42; the first two coincide
    // with the announcements of Verse and Chorus.
    fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(30, {6, 14.5, 20, 21}));
    fixtures::writeAudio(dir / "BUILD.wav", fixtures::bursts(0.5, {0.1}));
    const TSB::GuideStemAnalyzer analyze = TSB::guideStemAnalyzer({{"BUILD", dir / "BUILD.wav"}});
    const TSB::GuideAnalysisRequest request{dir / "Guide.wav", {{0, 120}}, {{16, "Verse"}, {32, "Chorus"}}, {{0, 201}, {24, 200}},
                                            {}, "en", 0.85, false};

    // Verse at 16 is announced at 12, with the count starting another four beats earlier at 8.
    EXPECT_EQ(analyze(request), (std::vector<TSB::TimedName>{{8, "ONE"}, {10, "TWO"}, {12, "VERSE"}, {13, "TWO"}, {14, "THREE"},
                                                            {15, "FOUR"}, {29, "CHORUS"}, {40, "BUILD"}}))
        << "the chorus is announced a 3/4 bar ahead; the bursts on announcements are no BUILD; "
           "BUILD at 20 s starts its phrase 0.04 s early, half beat 40, and is placed once";
}

TEST(BuildGuideAnalysis, AnUnreadableStemGivesOnlyCountsAndSections)
{
    test::TempDir dir;
    const TSB::GuideStemAnalyzer analyze = TSB::guideStemAnalyzer({});
    // Without any meters the bars are four beats long: Verse at 8 is announced at 4 and counted
    // from 0.
    const auto rows = analyze({dir / "missing.wav", {{0, 120}}, {{8, "Verse"}}, {}, {}, "en", 0.85, false});
    EXPECT_EQ(rows, (std::vector<TSB::TimedName>{{0, "ONE"}, {2, "TWO"}, {4, "VERSE"}, {5, "TWO"}, {6, "THREE"}, {7, "FOUR"}}));
}

}  // namespace selvy
