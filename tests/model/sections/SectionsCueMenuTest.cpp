// A guide-lane cue's context menu by kind of cue, and what its items do to the song: the stretch
// "Hear original guide" plays, the cue the crop sheet opens on, the "Change to" names, renames
// and deletes.
#include "sections/lanes/SectionsCueMenu.h"
#include "SectionsFixtures.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::sections {
namespace {

using fixtures::stemFolderJob;
using fixtures::timelineOf;
using Kind = CueMenuItem::Kind;

// One menu row: the fields to build a lane cue from, the context, and the item kinds expected in
// order. The name ends up in the test's name, so it must be unique and hold only letters, digits
// or underscores.
struct MenuCase {
    std::string name;
    enum class Cue { countIn, section, perf, detected } cue;
    std::string source;
    float score;
    CueMenuContext context;
    std::vector<Kind> kinds;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in MenuCase's
// namespace; without it a failure dumps the struct's raw bytes.
void PrintTo(const MenuCase& value, std::ostream* out) { *out << value.name; }

class SectionsCueMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(SectionsCueMenu, OffersTheItemsOfItsKindOfCue)
{
    const MenuCase& c = GetParam();
    LaneCue cue;
    cue.label = "CHORUS";
    cue.source = c.source;
    cue.score = c.score;
    // At most one of these three references is set, which is how the kinds differ; a count-in word
    // has none.
    if (c.cue == MenuCase::Cue::section) cue.sectionIndex = 0;
    if (c.cue == MenuCase::Cue::perf) cue.perfID = selvy::Uuid::random();
    if (c.cue == MenuCase::Cue::detected) cue.guideID = selvy::Uuid::random();
    std::vector<Kind> kinds;
    for (const CueMenuItem& item : laneCueMenu(cue, c.context)) kinds.push_back(item.kind);
    EXPECT_EQ(kinds, c.kinds);
}

constexpr CueMenuContext kStem{.guideStem = true};
constexpr CueMenuContext kNoStem{};
constexpr CueMenuContext kLibraryPhraseMenu{.guideStem = true, .library = true, .unclaimedPhraseNear = true};
constexpr CueMenuContext kLibraryNoPhrase{.guideStem = true, .library = true};

// Several rows differ in a single input to pin one condition. Speech at 0.5 loses hearing, cutting
// and the divider when guideStem is off. The teach item needs an unclaimed phrase near and a weak
// score: 0.5 gets it, 0.95 does not, and neither does 0.5 without the phrase.
const MenuCase kMenuCases[] = {
    {"CountInWordHasOnlyItsNote", MenuCase::Cue::countIn, "", 0, kStem, {Kind::note}},
    {"SectionCalloutDeletesWithANote", MenuCase::Cue::section, "", 0, kStem, {Kind::deleteCue, Kind::note}},
    {"PerformanceCueRenamesAndDeletes", MenuCase::Cue::perf, "", 0, kStem, {Kind::changeTo, Kind::deleteCue}},
    {"HeardByAudioCannotBeCut", MenuCase::Cue::detected, "audio", 0.5f, kStem, {Kind::hearGuide, Kind::divider, Kind::changeTo, Kind::deleteCue}},
    {"HeardAsSpeechCanBeCut", MenuCase::Cue::detected, "speech", 0.5f, kStem,
     {Kind::hearGuide, Kind::makeCue, Kind::divider, Kind::changeTo, Kind::deleteCue}},
    {"WithoutTheRecordingNoGuideGroup", MenuCase::Cue::detected, "speech", 0.5f, kNoStem, {Kind::changeTo, Kind::deleteCue}},
    {"LibraryWeakCueNearAPhraseCanBeTaught", MenuCase::Cue::detected, "audio", 0.5f, kLibraryPhraseMenu,
     {Kind::hearGuide, Kind::teach, Kind::divider, Kind::changeTo, Kind::deleteCue}},
    {"LibraryConfirmedCueIsNotTaught", MenuCase::Cue::detected, "audio", 0.95f, kLibraryPhraseMenu,
     {Kind::hearGuide, Kind::divider, Kind::changeTo, Kind::deleteCue}},
    {"LibraryCueWithoutAPhraseIsNotTaught", MenuCase::Cue::detected, "audio", 0.5f, kLibraryNoPhrase,
     {Kind::hearGuide, Kind::divider, Kind::changeTo, Kind::deleteCue}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsCueMenu, ::testing::ValuesIn(kMenuCases),
                         [](const ::testing::TestParamInfo<MenuCase>& testCase) { return testCase.param.name; });

TEST(SectionsCueMenuTeach, NamesTheCueAndIsGreyedWhileTeaching)
{
    LaneCue cue;
    cue.label = "BRIDGE";
    cue.guideID = selvy::Uuid::random();
    // This context already meets the conditions for the teach item, so switching teaching on may
    // only grey it, not remove it.
    CueMenuContext context = kLibraryPhraseMenu;
    context.teaching = true;
    const std::vector<CueMenuItem> menu = laneCueMenu(cue, context);
    const auto teach = std::find_if(menu.begin(), menu.end(), [](const CueMenuItem& item) { return item.kind == Kind::teach; });
    ASSERT_NE(teach, menu.end());
    EXPECT_EQ(teach->text, "Teach this voice as “BRIDGE”");
    EXPECT_FALSE(teach->enabled);
}

/// A download with one detected cue of `start` … `end` seconds at beat 8.
std::pair<ConvertJob, LaneCue> detectedCue(double start, double end)
{
    ConvertJob job = stemFolderJob();
    job.isManual = false;
    GuideCue guide;
    guide.start = storedSeconds(start);
    guide.end = storedSeconds(end);
    // The beat stays 8, which is 4 s at 120 BPM, whatever `start` is, so the crop test can tell
    // which of the two was used.
    guide.beat = storedBeat(8);
    guide.label = "VERSE";
    guide.source = "speech";
    guide.score = 0.4f;
    job.guideCues = {guide};
    LaneCue cue;
    // The shared id ties the lane cue to its entry in job.guideCues; clearing that list leaves the
    // lane cue pointing at nothing.
    cue.guideID = guide.id;
    cue.label = guide.label;
    return {job, cue};
}

TEST(SectionsCueMenuHear, PlaysAShortCueLongerAndALongOneUpToFourSeconds)
{
    struct Case {
        double length;
        double plays;
    };
    // The expected times fit the length plus 0.8 s, held between 1.8 and 4: 0.5 gives 1.3 and is
    // raised to 1.8, 2.0 gives 2.8, 3.5 gives 4.3 and is cut to 4.0. An end before the start or a
    // NaN end must still give the shortest stretch.
    for (const Case c : {Case{0.5, 1.8}, Case{1.0, 1.8}, Case{2.0, 2.8}, Case{3.5, 4.0}, Case{-1, 1.8}, Case{std::nan(""), 1.8}}) {
        SCOPED_TRACE(c.length);
        const auto [job, cue] = detectedCue(10, 10 + c.length);
        const std::optional<GuideSnippet> snippet = guideSnippet(job, cue);
        ASSERT_TRUE(snippet.has_value());
        EXPECT_DOUBLE_EQ(snippet->start, 10);
        EXPECT_DOUBLE_EQ(snippet->seconds, c.plays);
    }
    auto [job, cue] = detectedCue(10, 11);
    job.guideCues.clear();
    EXPECT_FALSE(guideSnippet(job, cue).has_value()) << "a cue deleted meanwhile plays nothing";
}

TEST(SectionsCueMenuCrop, AnUnmeasuredCueIsCutFromItsBeatAndANewOneSitsOnTheGrid)
{
    // A cue of 0.03 s counts as unmeasured, so its own start of 3 s is dropped for its beat, and
    // the crop runs 2 s from there. The 0.5 s cue further down keeps its start of 3 although its
    // beat also lies at 4 s.
    const auto [job, cue] = detectedCue(3, 3.03);
    const std::optional<GuideCue> crop = cueToCrop(job, cue, "HITS", timelineOf(job));
    ASSERT_TRUE(crop.has_value());
    EXPECT_EQ(crop->id, job.guideCues.front().id) << "the crop rewrites the detected cue in place";
    EXPECT_EQ(crop->label, "HITS");
    EXPECT_DOUBLE_EQ(crop->start.value(), 4.0);  // beat 8 at 120 BPM
    EXPECT_DOUBLE_EQ(crop->end.value(), 6.0);
    const auto [measured, measuredCue] = detectedCue(3, 3.5);
    EXPECT_DOUBLE_EQ(cueToCrop(measured, measuredCue, "HITS", timelineOf(measured))->start.value(), 3);

    const ConvertJob song = stemFolderJob();
    const SectionsTimeline timeline = timelineOf(song, 60, 0.25);
    // At 120 BPM, 1.06 s is beat 1.06 × 2 = 2.12. The start is taken from the snapped beat, 2.0 /
    // 2 = 1.0 s, not from the playhead, and the end again lies 2 s later.
    const GuideCue made = cueAtPlayhead(timeline, music::Seconds(1.06), "STOP");  // beat 2.12 → 2.0
    EXPECT_DOUBLE_EQ(made.beat.beats(), 2.0);
    EXPECT_DOUBLE_EQ(made.start.value(), 1.0);
    EXPECT_DOUBLE_EQ(made.end.value(), 3.0);
    EXPECT_EQ(made.source, "user");
    EXPECT_FALSE(made.score > 0);
    EXPECT_DOUBLE_EQ(cueAtPlayhead(timeline, music::Seconds(-3), "STOP").beat.beats(), 0) << "never before the song";
}

TEST(SectionsCueMenuNames, HoldTheSpeakableNamesAndTheFamilysOwnOnceInOrder)
{
    // CHORUS is both a speakable name and a family recording yet must appear once; ZZ CUSTOM is
    // there only because the family has it. Names without a recording, such as VERSE, stay out.
    const std::map<std::string, std::filesystem::path> samples{{"CHORUS", "c.wav"}, {"BREAKDOWN", "b.wav"}, {"ZZ CUSTOM", "z.wav"}};
    // A numbered chorus is spoken with the chorus recording, so it can be chosen too.
    EXPECT_EQ(changeToNames(samples, "en"),
              (std::vector<std::string>{"BREAKDOWN", "CHORUS", "CHORUS 1", "CHORUS 2", "CHORUS 3", "CHORUS 4", "CHORUS 5", "ZZ CUSTOM"}));
    EXPECT_TRUE(changeToNames({}, "en").empty());
}

TEST(SectionsCueMenuNames, AddCueOffersTheCountWordsInCountingOrderAndThePerformanceCuesSorted)
{
    // Neither a section name nor a file-name spelling is offered: only what the add menu names.
    const std::map<std::string, std::filesystem::path> samples{{"FOUR", "4.wav"}, {"TWO", "2.wav"},   {"NINE", "9.wav"},
                                                               {"VAMP", "v.wav"}, {"HITS", "h.wav"},  {"BREAKDOWN", "b.wav"},
                                                               {"CHORUS", "c.wav"}};
    // The map hands over its keys alphabetically, FOUR before TWO, so the count words have to be
    // put back into counting order. NINE and CHORUS have recordings but belong to neither list.
    const AddCueNames names = addCueNames(samples, "en");
    EXPECT_EQ(names.countWords, (std::vector<std::string>{"TWO", "FOUR"}));
    EXPECT_EQ(names.performance, (std::vector<std::string>{"BREAKDOWN", "HITS", "VAMP"}));
    const AddCueNames none = addCueNames({}, "en");
    EXPECT_TRUE(none.countWords.empty());
    EXPECT_TRUE(none.performance.empty());
}

TEST(SectionsCueMenuEdits, RenameAndDeleteTouchOnlyTheCueTheyName)
{
    ConvertJob job = stemFolderJob();
    job.sectionNames = {"INTRO", "VERSE"};
    job.sectionBeats = {0, 16};
    const ManualCue perf{selvy::Uuid::random(), storedBeat(4), "HITS"};
    job.perfCues = {perf, ManualCue{selvy::Uuid::random(), storedBeat(12), "STOP"}};
    GuideCue guide;
    guide.label = "CHORUS";
    guide.source = "audio";
    job.guideCues = {guide};

    LaneCue both;
    both.perfID = perf.id;
    both.guideID = guide.id;
    ASSERT_TRUE(renameLaneCue(job, both, "BREAK"));
    EXPECT_EQ(job.perfCues.front().label, "BREAK");
    EXPECT_EQ(job.guideCues.front().label, "CHORUS") << "a cue showing both renames its performance cue only";

    LaneCue detected;
    detected.guideID = guide.id;
    // Renaming a detected cue also turns its source from audio to user, so from then on it counts
    // as placed by hand rather than heard.
    ASSERT_TRUE(renameLaneCue(job, detected, "BRIDGE"));
    EXPECT_EQ(job.guideCues.front().label, "BRIDGE");
    EXPECT_EQ(job.guideCues.front().source, "user");

    LaneCue callout;
    // The test never fills sectionCueOn, so the delete must leave one flag per section: true for
    // the untouched first, false for index 1.
    callout.sectionIndex = 1;
    ASSERT_TRUE(deleteLaneCue(job, callout));
    EXPECT_EQ(job.sectionNames.size(), 2u) << "the section stays";
    EXPECT_EQ(job.sectionCueOn, (std::vector<bool>{true, false}));

    LaneCue perfOnly;
    perfOnly.perfID = perf.id;
    ASSERT_TRUE(deleteLaneCue(job, perfOnly));
    ASSERT_EQ(job.perfCues.size(), 1u);
    EXPECT_EQ(job.perfCues.front().label, "STOP");
    ASSERT_TRUE(deleteLaneCue(job, detected));
    EXPECT_TRUE(job.guideCues.empty());

    // The three calls below name a cue that is gone or no cue at all. Besides returning false they
    // must leave the lists as they were, hence the copy to compare with.
    const ConvertJob before = job;
    EXPECT_FALSE(deleteLaneCue(job, detected)) << "gone already";
    EXPECT_FALSE(renameLaneCue(job, perfOnly, "X"));
    EXPECT_FALSE(deleteLaneCue(job, LaneCue{})) << "a count-in word is switched with the count-in";
    EXPECT_EQ(job.perfCues, before.perfCues);
    EXPECT_EQ(job.guideCues, before.guideCues);
    EXPECT_EQ(job.sectionCueOn, before.sectionCueOn);
}

}  // namespace
}  // namespace kestrova::sections
