// What a guide-lane cue's tick says: the status, fill and ring decision tables, and the phrases
// of the song's own guide recording found under cues.
#include "sections/SectionsCueStatus.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kestrova::sections {
namespace {

// One row of the decision tables: the inputs from standing to perf, then the expected title and
// status colour, the tick's fill, and its ring, which is empty when the tick has none.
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
    // The row only says whether there is a performance cue, so any random id will do. Section
    // index and guide id stay unset: the expected results rest on the fields above and the
    // standing.
    if (c.perf) cue.perfID = selvy::Uuid::random();
    const CueStatus status = cueStatus(cue, c.standing);
    EXPECT_EQ(status.title, c.title);
    EXPECT_EQ(status.color, c.color);
    // Fill and ring are worked out from the cue and its standing, not from the status, and can
    // differ from its colour: while scoring runs, the status is secondary but the fill green.
    EXPECT_EQ(laneCueFill(cue, c.standing), c.fill);
    EXPECT_EQ(laneCueRing(cue, c.standing), c.ring);
}

constexpr CueStanding kLibrary{.library = true};
constexpr CueStanding kLibraryScoring{.library = true, .scoring = true};
constexpr CueStanding kLibraryPhrase{.library = true, .unclaimedPhraseNear = true};
constexpr CueStanding kOther{};
constexpr CueStanding kOtherPhrase{.unclaimedPhraseNear = true};

// The rows pin which rule wins. In a library song, off beats a 0.95 score, running scoring hides a
// 0.95 match behind the label, and exactly 0.93 is confirmed even with a free phrase near. Below
// that the phrase decides: without one a section is a callout and the audio cue hand-placed, with
// one the voice is unknown. In other songs a switched-off callout keeps its title and only its
// fill turns gray. The one ring belongs to a section whose white fill would otherwise hide the
// orange status.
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
    {"CueOfNoKindItNames", kOther, false, false, "", 0, false, "Guide cue", CueColor::primary, CueColor::orange, std::nullopt},
    {"SwitchedOffCalloutStaysACallout", kOther, true, true, "", 0, false, "Section callout", CueColor::primary, CueColor::gray, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsCueStatus, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& testCase) { return testCase.param.name; });

/// One kind of cue and the hover card it must get: each says what the cue is and where it came
/// from, and none claims a source the cue does not have.
struct CardCase {
    std::string name;
    // The cue is built whole here, its lane id included, since a stem folder's count-in has
    // nothing but its id and label to be known by.
    LaneCue cue;
    CueStanding standing;
    std::string title;
    std::string icon;
    std::string detail;
};

void PrintTo(const CardCase& value, std::ostream* out) { *out << value.name; }

/// A cue labelled `label` with its kind's fields set by `shape`.
LaneCue cueOf(std::string label, const std::function<void(LaneCue&)>& shape)
{
    LaneCue cue;
    cue.label = std::move(label);
    shape(cue);
    return cue;
}

/// A cue the guide's analysis placed in a download, from `source`, scoring `score`.
LaneCue detected(std::string label, std::string source, float score = 0, bool isSection = false)
{
    // Capturing the parameters by reference is enough because cueOf calls the lambda before it
    // returns and keeps no copy. The label is moved away in the same call, so the lambda must not
    // read it.
    return cueOf(std::move(label), [&](LaneCue& cue) {
        cue.guideID = selvy::Uuid::random();
        cue.id = cue.guideID->text();
        cue.source = source;
        cue.score = score;
        cue.isSection = isSection;
    });
}

class SectionsCueCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(SectionsCueCard, SaysWhatEachKindOfCueIs)
{
    const CardCase& c = GetParam();
    const CueStatus status = cueStatus(c.cue, c.standing);
    EXPECT_EQ(status.title, c.title);
    EXPECT_EQ(status.icon, c.icon);
    EXPECT_EQ(status.detail, c.detail);
}

// Near-identical rows show what decides the card. A download's section cue stays a callout with
// isSection false, because its source already says section. The same EIGHT in a library song is a
// count-in with no phrase near, an unknown voice with one, and confirmed at 0.95 without needing a
// phrase. DRUMS IN from audio is an uncertain hearing at 0.6 in a download, but placed by hand at
// 0.5 in a library song with no phrase near. Speech quotes no percentage, as no recording was
// matched.
const CardCase kCardCases[] = {
    {"StemFolderSectionCallout", cueOf("CHORUS", [](LaneCue& cue) { cue.id = "sec-2"; cue.isSection = true; cue.sectionIndex = 2; }), kOther,
     "Section callout", "text.alignleft", "CHORUS comes from the song's sections and is announced whether or not the original guide says it."},
    {"StemFolderCountIn", cueOf("EIGHT", [](LaneCue& cue) { cue.id = "co-8"; }), kOther, "Count-in", "metronome",
     "EIGHT counts the song in. It comes from the song's count-in settings and moves with them."},
    {"StemFolderCountInBeforeTheSong", cueOf("ONE", [](LaneCue& cue) { cue.id = "co-pre1"; }), kOther, "Count-in", "metronome",
     "ONE counts the song in. It comes from the song's count-in settings and moves with them."},
    {"StemFolderPerformanceCue", cueOf("BUILD", [](LaneCue& cue) { cue.perfID = selvy::Uuid::random(); cue.id = cue.perfID->text(); }), kOther,
     "Performance cue", "bolt.fill", "BUILD is a performance cue matched to the family, and builds here."},
    {"DownloadCount", detected("EIGHT", "count"), kOther, "Count-in", "metronome",
     "EIGHT counts the song in. It is placed from the first section and the meter, not heard in the guide."},
    {"DownloadSectionCue", detected("VERSE 1", "section", 0, true), kOther, "Section callout", "text.alignleft",
     "VERSE 1 comes from the song's sections and is announced whether or not the original guide says it."},
    {"DownloadSectionCueOfARenamedSection", detected("VERSE 1", "section"), kOther, "Section callout", "text.alignleft",
     "VERSE 1 comes from the song's sections and is announced whether or not the original guide says it."},
    {"DownloadHeardAndMatched", detected("DRUMS IN", "audio", 0.97f), kOther, "Heard in the guide", "checkmark.circle.fill",
     "DRUMS IN: the original guide says this here (97% match), and it will be built here."},
    {"DownloadHeardWeakly", detected("DRUMS IN", "audio", 0.6f), kOther, "Heard, not certain", "questionmark.circle.fill",
     "DRUMS IN: the guide says something like this here, but the match is weak (60%). Worth a listen before building."},
    {"DownloadHeardAsSpeech", detected("LAST TIME", "speech"), kOther, "Heard as words", "quote.bubble",
     "LAST TIME: the guide's speech here was recognised as these words; no recording of the family was matched. Worth a listen before "
     "building."},
    {"DownloadHeardUnmatched", detected("", "none"), kOther, "Heard but unmatched", "exclamationmark.circle.fill",
     "The guide speaks here and nothing in the family matches it. Make New Cue turns this slice into a cue of its own."},
    {"DownloadPlacedByHand", detected("TAG", "user"), kOther, "Placed by hand", "hand.point.up.left.fill",
     "TAG was placed here by you. It builds exactly where it sits."},
    {"DownloadOfAnUnknownSource", detected("TAG", ""), kOther, "Guide cue", "waveform", "TAG is on the guide lane and is built where it sits."},
    {"LibraryCountWithoutAPhraseNear", detected("EIGHT", "count"), kLibrary, "Count-in", "metronome",
     "EIGHT counts the song in. It is placed from the first section and the meter, not heard in the guide."},
    {"LibraryCountUnderAnUnknownVoice", detected("EIGHT", "count"), kLibraryPhrase, "Guide speaks, voice unknown", "questionmark.circle.fill",
     "EIGHT: the guide does speak here, in a voice the matcher doesn't know yet. Learn from this guide teaches it that voice."},
    {"LibraryCountConfirmed", detected("EIGHT", "count", 0.95f), kLibrary, "Guide confirms it", "checkmark.circle.fill",
     "EIGHT: the song's own guide clearly says this here (95% match)."},
    {"LibraryCueWithoutAPhraseNear", detected("DRUMS IN", "audio", 0.5f), kLibrary, "Placed by hand", "hand.point.up.left.fill",
     "DRUMS IN: the guide doesn't announce this one, so it was placed by hand. A hand-placed cue is a certainty."},
    {"LibrarySectionCue", detected("VERSE 1", "section", 0, true), kLibrary, "Section callout", "text.alignleft",
     "VERSE 1 comes from the song's sections and is announced whether or not the original guide says it."},
};

// Each test is named Kinds/SectionsCueCard.SaysWhatEachKindOfCueIs/ plus the row's name, so a
// single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Kinds, SectionsCueCard, ::testing::ValuesIn(kCardCases),
                         [](const ::testing::TestParamInfo<CardCase>& testCase) { return testCase.param.name; });

TEST(SectionsCueStatusText, GivesTheMatchAsAWholePercent)
{
    LaneCue cue;
    cue.label = "VERSE";
    cue.source = "audio";
    // 95.6 percent rounds up to 96, and the score passes the bar, so the text is the certain one.
    cue.score = 0.956f;
    EXPECT_EQ(cueStatus(cue, {}).detail, "VERSE: the original guide says this here (96% match), and it will be built here.");
    // 0.125 has an exact binary form, so this is a true half; rounding halves to even would give
    // 12 instead of 13.
    cue.score = 0.125f;  // exactly 12.5: halves round away from zero
    EXPECT_EQ(cueStatus(cue, {}).detail,
              "VERSE: the guide says something like this here, but the match is weak (13%). Worth a listen before building.");
    // Label and score are still set, yet the text of an unmatched cue must show neither.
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
    // The phrases start at beats 9.5, 10.5 and 12. At beat 10 the first two are equally far, at
    // 10.6 the second is 0.1 away, and at 14 the nearest start is 2 beats off. The third phrase
    // ends at 7 s, exactly beat 14, and still does not count: distance is taken from the start.
    // The result is an index into phrases.
    EXPECT_EQ(guidePhraseNear(phrases, timeline, 10), 0u);
    EXPECT_EQ(guidePhraseNear(phrases, timeline, 10.6), 1u);
    EXPECT_EQ(guidePhraseNear(phrases, timeline, 14), std::nullopt);

    // Beat 9.9 lies 0.4 from the first phrase and 0.6 from the second, and a score exactly at the
    // bar is enough to claim the nearer one.
    LaneCue sure;
    sure.beat = 9.9;
    sure.score = confirmedScore;
    LaneCue unsure;
    // This cue sits right on the third phrase, but 0.9 is below the bar, so it claims nothing and
    // leaves that phrase free.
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
    // The guide id is what marks the cue as detected; a lane whose cues have none gets no counts.
    LaneCue cue;
    cue.guideID = selvy::Uuid::random();
    cue.beat = beat;
    cue.score = score;
    cue.isSection = isSection;
    return cue;
}

TEST(SectionsGuideStrip, CountsAgreementOnlyForALibrarySongWithScores)
{
    // The cues at 0.95, 0.93 and 0.99 are confirmed. The one at 0.2 is a section's, so it goes to
    // the section count and not to the unmatched.
    const std::vector<LaneCue> cues{detectedAt(0, 0.95f), detectedAt(4, 0.93f), detectedAt(8, 0.2f, true), detectedAt(12, 0.99f)};
    EXPECT_EQ(guideMatchSummary(cues, true, true), (GuideMatchCounts{3, 1, 0}));
    EXPECT_EQ(guideMatchText({3, 1, 0}), "3 confirmed · 1 section cue");
    // Confirmed is printed even at zero, while the text above leaves out an unmatched count of
    // zero; the section word is plural from two on.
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
    // Beat 11 is exactly 1 beat from the phrase at 10, which is still near enough, while 21.01 is
    // 1.01 from the one at 20. Beat 30 is only 0.2 from its phrase, but that one is claimed. Beats
    // 11 and 9.5 both learn from the phrase at 10, so a phrase may serve several cues, and they
    // come back in lane order, not sorted by beat.
    const std::vector<LaneCue> cues{detectedAt(11, 0.5f),  detectedAt(21.01, 0.5f), detectedAt(10, 0.93f),
                                    detectedAt(30, 0.5f), detectedAt(9.5, 0.1f)};
    std::vector<double> beats;
    for (const LaneCue& cue : learnableGuideCues(cues, phrases, claimed, timeline, true, true, true)) beats.push_back(cue.beat);
    EXPECT_EQ(beats, (std::vector<double>{11, 9.5})) << "1.01 beats away, confirmed and claimed cues are not learnable";
    // These are the same cues and phrases with one flag off at a time, so either missing condition
    // alone must empty the list.
    EXPECT_TRUE(learnableGuideCues(cues, phrases, claimed, timeline, true, false, true).empty()) << "no recording";
    EXPECT_TRUE(learnableGuideCues(cues, phrases, claimed, timeline, true, true, false).empty()) << "no scores yet";
}

}  // namespace
}  // namespace kestrova::sections
