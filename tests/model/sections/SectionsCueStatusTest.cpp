// What a guide-lane cue's tick says: the status, fill and ring decision tables, and the phrases
// of the song's own guide recording found under cues.
#include "sections/SectionsCueStatus.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::sections {
namespace {

struct StatusCase {
    std::string name;
    CueStanding standing;
    bool isSection;
    bool disabled;
    std::string source;
    float score;
    bool perf;
    std::string title;
    CueColor color;
    CueColor fill;
    std::optional<CueColor> ring;
};

void PrintTo(const StatusCase& value, std::ostream* out) { *out << value.name; }

class SectionsCueStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SectionsCueStatus, FollowsTheDecisionTables)
{
    const StatusCase& c = GetParam();
    LaneCue cue;
    cue.label = "CHORUS";
    cue.isSection = c.isSection;
    cue.disabled = c.disabled;
    cue.source = c.source;
    cue.score = c.score;
    if (c.perf) cue.perfID = selvy::Uuid::random();
    const CueStatus status = cueStatus(cue, c.standing);
    EXPECT_EQ(status.title, c.title);
    EXPECT_EQ(status.color, c.color);
    EXPECT_EQ(laneCueFill(cue, c.standing), c.fill);
    EXPECT_EQ(laneCueRing(cue, c.standing), c.ring);
}

constexpr CueStanding kLibrary{.library = true};
constexpr CueStanding kLibraryScoring{.library = true, .scoring = true};
constexpr CueStanding kLibraryPhrase{.library = true, .unclaimedPhraseNear = true};
constexpr CueStanding kOther{};
constexpr CueStanding kOtherPhrase{.unclaimedPhraseNear = true};

const StatusCase kStatusCases[] = {
    {"LibraryOff", kLibrary, false, true, "audio", 0.95f, false, "Off", CueColor::gray, CueColor::gray, std::nullopt},
    {"LibraryOffSection", kLibraryPhrase, true, true, "", 0.5f, false, "Off", CueColor::gray, CueColor::gray, std::nullopt},
    {"LibraryChecking", kLibraryScoring, false, false, "audio", 0.95f, false, "CHORUS", CueColor::secondary, CueColor::green, std::nullopt},
    {"LibraryConfirmedAtExactlyTheBar", kLibraryPhrase, false, false, "audio", 0.93f, false, "Guide confirms it", CueColor::green, CueColor::green, std::nullopt},
    {"LibrarySectionNoPhrase", kLibrary, true, false, "", 0.5f, false, "Section callout", CueColor::primary, CueColor::white, std::nullopt},
    {"LibraryHandPlacedNoPhrase", kLibrary, false, false, "audio", 0.5f, false, "Placed by hand", CueColor::green, CueColor::green, std::nullopt},
    {"LibrarySectionUnderAnUnknownVoice", kLibraryPhrase, true, false, "", 0.5f, false, "Guide speaks, voice unknown", CueColor::orange, CueColor::white, CueColor::orange},
    {"LibraryCueUnderAnUnknownVoice", kLibraryPhrase, false, false, "audio", 0.5f, false, "Guide speaks, voice unknown", CueColor::orange, CueColor::orange, std::nullopt},
    {"UserPlaced", kOtherPhrase, false, false, "user", 0, false, "Placed by hand", CueColor::green, CueColor::green, std::nullopt},
    {"HeardConfirmed", kOther, false, false, "audio", 0.93f, false, "Heard in the guide", CueColor::green, CueColor::green, std::nullopt},
    {"HeardWeak", kOther, false, false, "audio", 0.5f, false, "Heard, not certain", CueColor::orange, CueColor::orange, std::nullopt},
    {"HeardUnmatched", kOther, false, false, "none", 0, false, "Heard but unmatched", CueColor::red, CueColor::red, std::nullopt},
    {"PerformanceCue", kOther, false, false, "", 0, true, "Performance cue", CueColor::green, CueColor::green, std::nullopt},
    {"CountInWord", kOther, false, false, "", 0, false, "Section callout", CueColor::primary, CueColor::orange, std::nullopt},
    {"SwitchedOffCalloutStaysACallout", kOther, true, true, "", 0, false, "Section callout", CueColor::primary, CueColor::gray, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsCueStatus, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& testCase) { return testCase.param.name; });

TEST(SectionsCueStatusText, GivesTheMatchAsAWholePercent)
{
    LaneCue cue;
    cue.label = "VERSE";
    cue.source = "audio";
    cue.score = 0.956f;
    EXPECT_EQ(cueStatus(cue, {}).detail, "VERSE: the original guide says this here (96% match), and it will be built here.");
    cue.score = 0.125f;  // exactly 12.5: halves round away from zero
    EXPECT_EQ(cueStatus(cue, {}).detail,
              "VERSE: the guide says something like this here, but the match is weak (13%). Worth a listen before building.");
    cue.source = "none";
    EXPECT_EQ(cueStatus(cue, {}).detail,
              "The guide speaks here and nothing in the family matches it. Make New Cue turns this slice into a cue of its own.");
}

TEST(SectionsGuidePhrases, NearestWithinABeatTheEarlierOnATie)
{
    ConvertJob job;
    job.isManual = true;
    job.meta.bpm = 120;
    TimelineSource source;
    source.fileDuration = music::Seconds(60);
    const SectionsTimeline timeline(job, source);
    // Beat 10 is 5 s; these start half a beat either side of it, and 2 beats after it.
    const std::vector<GuidePhrase> phrases{{4.75, 5.5}, {5.25, 6}, {6, 7}};
    EXPECT_EQ(guidePhraseNear(phrases, timeline, 10), 0u);
    EXPECT_EQ(guidePhraseNear(phrases, timeline, 10.6), 1u);
    EXPECT_EQ(guidePhraseNear(phrases, timeline, 14), std::nullopt);

    LaneCue sure;
    sure.beat = 9.9;
    sure.score = confirmedScore;
    LaneCue unsure;
    unsure.beat = 12;
    unsure.score = 0.9f;
    const std::set<std::size_t> claimed = claimedPhrases({sure, unsure}, phrases, timeline);
    EXPECT_EQ(claimed, (std::set<std::size_t>{0}));
    // The tie goes to the claimed phrase: nothing unclaimed is near, though the later one is free.
    EXPECT_FALSE(unclaimedPhraseNear(phrases, claimed, timeline, 10));
    EXPECT_TRUE(unclaimedPhraseNear(phrases, claimed, timeline, 12));
}

/// A detected cue at `beat` scoring `score`.
LaneCue detectedAt(double beat, float score, bool isSection = false)
{
    LaneCue cue;
    cue.guideID = selvy::Uuid::random();
    cue.beat = beat;
    cue.score = score;
    cue.isSection = isSection;
    return cue;
}

TEST(SectionsGuideStrip, CountsAgreementOnlyForALibrarySongWithScores)
{
    const std::vector<LaneCue> cues{detectedAt(0, 0.95f), detectedAt(4, 0.93f), detectedAt(8, 0.2f, true), detectedAt(12, 0.99f)};
    EXPECT_EQ(guideMatchSummary(cues, true, true), (GuideMatchCounts{3, 1, 0}));
    EXPECT_EQ(guideMatchText({3, 1, 0}), "3 confirmed · 1 section cue");
    EXPECT_EQ(guideMatchText({0, 2, 4}), "0 confirmed · 2 section cues · 4 unmatched");
    EXPECT_FALSE(guideMatchSummary(cues, false, true)) << "a song to convert shows the title only";
    EXPECT_FALSE(guideMatchSummary(cues, true, false)) << "not before the scores are in";
    LaneCue perf;
    perf.perfID = selvy::Uuid::random();
    EXPECT_FALSE(guideMatchSummary({perf}, true, true)) << "a lane without detected cues has no counts";
}

TEST(SectionsGuideStrip, LearnsFromUnconfirmedCuesWithAFreePhraseWithinABeat)
{
    ConvertJob job;
    job.isManual = true;
    job.meta.bpm = 120;
    TimelineSource source;
    source.fileDuration = music::Seconds(60);
    const SectionsTimeline timeline(job, source);
    // Phrases at beats 10, 20 and 30.2; the one at 30.2 is claimed.
    const std::vector<GuidePhrase> phrases{{5, 6}, {10, 11}, {15.1, 16}};
    const std::set<std::size_t> claimed{2};
    const std::vector<LaneCue> cues{detectedAt(11, 0.5f),  detectedAt(21.01, 0.5f), detectedAt(10, 0.93f),
                                    detectedAt(30, 0.5f), detectedAt(9.5, 0.1f)};
    std::vector<double> beats;
    for (const LaneCue& cue : learnableGuideCues(cues, phrases, claimed, timeline, true, true, true)) beats.push_back(cue.beat);
    EXPECT_EQ(beats, (std::vector<double>{11, 9.5})) << "1.01 beats away, confirmed and claimed cues are not learnable";
    EXPECT_TRUE(learnableGuideCues(cues, phrases, claimed, timeline, true, false, true).empty()) << "no recording";
    EXPECT_TRUE(learnableGuideCues(cues, phrases, claimed, timeline, true, true, false).empty()) << "no scores yet";
}

}  // namespace
}  // namespace kestrova::sections
