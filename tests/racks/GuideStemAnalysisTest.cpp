#include "fixtures/AudioFixtures.h"
#include "racks/GuideStemAnalysis.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
namespace TSB = TemplateSongBuilder;

namespace {

/// A guide at 120 bpm (half a second a beat) whose voice is tone bursts: one per section
/// announcement, and "BUILD" said twice, one second apart, at 20 s.
struct GeneratedGuide {
    test::TempDir dir;
    TSB::GuideCueAnalysis analysis;
    const std::vector<GuideCueMatcher::CueTemplate> noBuiltins;

    GeneratedGuide()
    {
        fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(30, {6, 14, 20, 21}));
        fixtures::writeAudio(dir / "BUILD.wav", fixtures::bursts(0.5, {0.1}));
        analysis.guideStem = dir / "Guide.wav";
        analysis.tempoPoints = {{0, 120}};
        analysis.sections = {{16, "Verse"}, {32, "Chorus"}, {0, "Intro"}, {20, "Count Off"}};
        analysis.library = {{"BUILD", dir / "BUILD.wav"}};
        analysis.builtins = &noBuiltins;
    }
};

std::vector<std::pair<double, std::string>> beatsAndLabels(const std::vector<TSB::PlacedGuideCue>& cues)
{
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& cue : cues) rows.emplace_back(cue.beat, cue.label);
    return rows;
}

}  // namespace

TEST(GuideStemAnalysis, PlacesCountsAnnouncementsABarAheadAndHeardCuesAtTheirPhraseStarts)
{
    GeneratedGuide guide;
    std::vector<std::string> messages;
    guide.analysis.progress = [&](double, const std::string& message) { messages.push_back(message); };
    const std::vector<TSB::PlacedGuideCue> cues = TSB::guideCues(guide.analysis);

    EXPECT_EQ(beatsAndLabels(cues), (std::vector<std::pair<double, std::string>>{{8, "ONE"}, {10, "TWO"}, {12, "VERSE"}, {13, "TWO"},
                                                                                  {14, "THREE"}, {15, "FOUR"}, {28, "CHORUS"}, {40, "BUILD"}}))
        << "the bursts at the announcements are no performance cues; BUILD again a second later is the same cue";
    const TSB::PlacedGuideCue& build = cues.back();
    EXPECT_EQ(build.source, "audio");
    EXPECT_NEAR(build.start, 19.96, 0.03) << "the start of the spoken phrase, not the matcher's frame";
    EXPECT_GE(build.score, 0.85f);
    EXPECT_EQ(cues[2].source, "section");
    EXPECT_EQ(cues[2].start, 6);
    EXPECT_EQ(cues[2].end, 6.5) << "the first announcement lasts one beat";
    EXPECT_EQ(messages.front(), "Analyzing guide…");
    EXPECT_EQ(messages.back(), "Done");
}

TEST(GuideStemAnalysis, AnUnreadableStemStillGivesCountsAndSections)
{
    GeneratedGuide guide;
    guide.analysis.guideStem = guide.dir / "missing.wav";
    guide.analysis.useSpeech = false;
    const auto cues = TSB::guideCues(guide.analysis);
    ASSERT_EQ(cues.size(), 7u);
    EXPECT_EQ(cues.back().label, "CHORUS");
}

TEST(GuideStemAnalysis, CountInFollowsTheMeterOfTheFirstSection)
{
    struct Case {
        int64_t code;
        double first;
        std::vector<std::pair<double, std::string>> expected;
    };
    const std::vector<Case> cases = {
        // First section at beat 4 in 4/4: the counts of the bar before are before the song.
        {201, 4, {{0, "VERSE"}, {1, "TWO"}, {2, "THREE"}, {3, "FOUR"}}},
        // 6/8: bars of three beats counted in eighths.
        {302, 6, {{0, "ONE"}, {1.5, "TWO"}, {3, "VERSE"}, {3.5, "TWO"}, {4, "THREE"}, {4.5, "FOUR"}, {5, "FIVE"}, {5.5, "SIX"}}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        TSB::GuideCueAnalysis analysis;
        analysis.guideStem = dir / "none.wav";
        analysis.tempoPoints = {{0, 120}};
        analysis.sections = {{c.first, "Verse"}};
        analysis.meter = {{0, c.code}};
        const std::vector<GuideCueMatcher::CueTemplate> none;
        analysis.builtins = &none;
        EXPECT_EQ(beatsAndLabels(TSB::guideCues(analysis)), c.expected) << c.code;
    }
}

TEST(GuideStemAnalysis, TheBuildAnalyzerReturnsLabelledRows)
{
    GeneratedGuide guide;
    const TSB::GuideStemAnalyzer analyze = TSB::guideStemAnalyzer(guide.analysis.library);
    const TSB::GuideAnalysisRequest request{guide.analysis.guideStem, {{0, 120}}, {{16, "Verse"}}, {}, {}, "en", 0.85, false};
    const std::vector<TSB::TimedName> rows = analyze(request);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[2], (TSB::TimedName{12, "VERSE"}));
}

}  // namespace selvy
