// The rows of the Sections tab's custom lanes: the "Add cue" menu and what each of its items
// puts on the lane at the playhead, a taken lane left as it was, the clip count's wording, and
// adding, naming, removing and selecting lanes.
#include "sections/lanes/SectionsLaneAdd.h"
#include "SectionsFixtures.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kestrova::sections {
namespace {

using fixtures::stemFolderJob;
using fixtures::timelineOf;

/// The playhead at a beat of a song at 120 bpm.
music::Seconds playheadAt(double beat)
{
    // At 120 bpm a beat lasts 60 / 120 = 0.5 s, so beat 4.2 is 2.1 s. This matches only songs that
    // keep the default tempo of stemFolderJob.
    return music::Seconds(beat * 0.5);
}

// Stands in for the caller's note naming. The made-up "N" form shows that a row's title takes its
// name from the function passed in and not from a table of its own.
std::string laneNoteName(int64_t note)
{
    return note == 60 ? "C3" : "N" + std::to_string(note);
}

// Only the length varies between uses: 2 beats for the saved clip, 200 beats for a clip that fills
// a whole lane.
MidiMsg laneEnvelope(double length)
{
    MidiMsg midi;
    midi.isCC = true;
    midi.number = 11;
    midi.value = 64;
    midi.lengthBeats = length;
    midi.ccLanes = std::vector<CCLane>{};
    return midi;
}

// ---- The menu ---------------------------------------------------------------------------------

TEST(SectionsLaneAddMenu, OffersFromLibraryOnlyWithSavedClips)
{
    const std::vector<LaneAddMenuEntry> without = customLaneAddMenu(false);
    const std::vector<LaneAddMenuEntry> expected{{LaneAddItem::note, "Note", true},
                                                 {LaneAddItem::cc, "CC…", false},
                                                 {LaneAddItem::osc, "OSC…", false},
                                                 {LaneAddItem::divider, "", false},
                                                 {LaneAddItem::blank, "Blank cue", false}};
    EXPECT_EQ(without, expected);
    // The saved-clip row goes in at index 3, after Note, CC and OSC and just before the divider,
    // so the blank cue stays last below the divider. The other rows must be the same with and
    // without a library.
    std::vector<LaneAddMenuEntry> withLibrary = expected;
    withLibrary.insert(withLibrary.begin() + 3, LaneAddMenuEntry{LaneAddItem::fromLibrary, "From library", true});
    EXPECT_EQ(customLaneAddMenu(true), withLibrary);
}

TEST(SectionsLaneAddMenu, NoteRowsListEveryMidiNumberByName)
{
    const std::vector<int64_t> numbers = midiNumbers();
    // Stops the test here on a wrong size, since front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(numbers.size(), 128u);
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers.back(), 127);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    // The title is the name, two spaces, then the number in brackets. Note 0 is checked too, so
    // the lowest number is not taken for a missing one.
    EXPECT_EQ(noteRowTitle(60, laneNoteName), "C3  (60)");
    EXPECT_EQ(noteRowTitle(0, laneNoteName), "N0  (0)");
}

TEST(SectionsLaneRows, CountSaysCueOnlyForOne)
{
    // Zero takes the plural, and 12 shows that a number merely starting with 1 does too.
    const std::pair<std::size_t, const char*> cases[] = {{0, "0 cues"}, {1, "1 cue"}, {2, "2 cues"}, {12, "12 cues"}};
    for (const auto& [count, text] : cases) EXPECT_EQ(laneCueCountText(count), text) << count;
}

// ---- What each item adds ----------------------------------------------------------------------

struct LaneAddCase {
    std::string name;
    // One signature for adds that take different arguments: the lambdas in the table fix the extra
    // ones, such as note 64, so both parameterized tests can run each row the same way.
    std::function<LaneAddResult(ConvertJob&, const selvy::Uuid&, const SectionsTimeline&, music::Seconds)> add;
    std::string clipName;
    // Empty for the OSC and blank rows, whose clips must carry no MIDI at all.
    std::optional<MidiMsg> midi;
    LaneAddFollowUp followUp;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const LaneAddCase& value, std::ostream* out) { *out << value.name; }

// The spaces around the name are deliberate: they would be lost if adding a saved clip trimmed it.
CommandDef savedEnvelope()
{
    CommandDef saved;
    saved.name = " Swell ";
    saved.midi = laneEnvelope(2);
    return saved;
}

// The first field also becomes the test's name, so it must be unique and made of letters and
// digits. The note and CC rows take their expected MIDI from noteSpotMidi and ccSpotMidi, so they
// check that the add uses those messages, not what is in them.
const LaneAddCase kLaneAddCases[] = {
    {"NoteSixtyFour", [](ConvertJob& j, const selvy::Uuid& l, const SectionsTimeline& t, music::Seconds p) { return addNoteSpot(j, l, t, p, 64); },
     "", noteSpotMidi(64), LaneAddFollowUp::none},
    {"CCOpensItsEnvelope", [](ConvertJob& j, const selvy::Uuid& l, const SectionsTimeline& t, music::Seconds p) { return addCCSpot(j, l, t, p); },
     "", ccSpotMidi(), LaneAddFollowUp::openCCEditor},
    {"OscOpensItsCommand", [](ConvertJob& j, const selvy::Uuid& l, const SectionsTimeline& t, music::Seconds p) { return addOscSpot(j, l, t, p); },
     "", std::nullopt, LaneAddFollowUp::openOscEditor},
    {"SavedClipKeepsItsNameUntrimmed",
     [](ConvertJob& j, const selvy::Uuid& l, const SectionsTimeline& t, music::Seconds p) { return addSavedClipSpot(j, l, t, p, savedEnvelope()); },
     " Swell ", laneEnvelope(2), LaneAddFollowUp::none},
    {"BlankCue", [](ConvertJob& j, const selvy::Uuid& l, const SectionsTimeline& t, music::Seconds p) { return addBlankSpot(j, l, t, p); }, "",
     std::nullopt, LaneAddFollowUp::none},
};

class SectionsLaneAddItems : public ::testing::TestWithParam<LaneAddCase> {};

TEST_P(SectionsLaneAddItems, PutTheirClipAtTheSnappedPlayheadOfTheirLaneOnly)
{
    const LaneAddCase& c = GetParam();
    ConvertJob job = stemFolderJob();
    // Creation order fixes the indexes used below: the untouched lane is customLanes[0] and the
    // target is customLanes[1]. The target is deliberately not the first lane, so an add that
    // ignored the id would be caught.
    const selvy::Uuid other = addBlankLane(job);
    const selvy::Uuid lane = addBlankLane(job);
    const SectionsTimeline timeline = timelineOf(job);

    // Beat 4.2 lies between the places 4.0 and 4.5 of the default half-beat spacing, and the clip
    // is expected on 4.0.
    const LaneAddResult result = c.add(job, lane, timeline, playheadAt(4.2));
    ASSERT_EQ(result.placement, Placement::placed);
    EXPECT_EQ(result.followUp, c.followUp);
    // Must hold before front() is read on the next line.
    ASSERT_EQ(job.customLanes[1].spots.size(), 1u);
    const CustomSpot& clip = job.customLanes[1].spots.front();
    // The result names the new clip by id, which lets the caller find the clip that a follow-up
    // editor is to open.
    EXPECT_EQ(result.spot, clip.id);
    EXPECT_DOUBLE_EQ(clip.beat.beats(), 4.0);
    EXPECT_EQ(clip.name, c.clipName);
    EXPECT_EQ(clip.midi, c.midi);
    EXPECT_TRUE(job.customLanes[0].spots.empty()) << "the other lane " << other.text() << " stays empty";
}

TEST_P(SectionsLaneAddItems, OnATakenLaneLeaveTheJobAsItWasAndOpenNothing)
{
    const LaneAddCase& c = GetParam();
    ConvertJob job = stemFolderJob();
    const selvy::Uuid lane = addBlankLane(job);
    // An envelope as long as the song: no place is free.
    job.customLanes[0].spots = {CustomSpot{selvy::Uuid::random(), storedBeat(0), "", laneEnvelope(200)}};
    // Copied after the lane is filled, so the comparisons below cover the long clip as well as the
    // absence of a new one.
    const ConvertJob before = job;
    // A 10 s mix at 120 bpm is 20 beats long, so the 200-beat clip from beat 0 covers every place,
    // before and after the playhead at beat 3.
    const LaneAddResult result = c.add(job, lane, timelineOf(job, 10), playheadAt(3));
    EXPECT_EQ(result.placement, Placement::taken);
    EXPECT_FALSE(result.spot);
    EXPECT_EQ(result.followUp, LaneAddFollowUp::none);
    EXPECT_EQ(job.customLanes, before.customLanes);

    // An id that matches no lane is reported apart from a full lane, and it changes nothing
    // either.
    const LaneAddResult gone = c.add(job, selvy::Uuid::random(), timelineOf(job, 10), playheadAt(3));
    EXPECT_EQ(gone.placement, Placement::gone);
    EXPECT_EQ(job.customLanes, before.customLanes);
}

INSTANTIATE_TEST_SUITE_P(Items, SectionsLaneAddItems, ::testing::ValuesIn(kLaneAddCases),
                         [](const ::testing::TestParamInfo<LaneAddCase>& testCase) { return testCase.param.name; });

TEST(SectionsLaneAdds, StepOnPastTheClipsInTheWayAndStaySorted)
{
    ConvertJob job = stemFolderJob();
    const selvy::Uuid lane = addBlankLane(job);
    // Places are a whole beat apart here. The CC clip holds 8 to 8.25, so the next free place is
    // 9; with the default spacing it would be 8.5.
    const SectionsTimeline timeline = timelineOf(job, 60, 1.0);
    ASSERT_EQ(addCCSpot(job, lane, timeline, playheadAt(8)).placement, Placement::placed);
    ASSERT_EQ(addNoteSpot(job, lane, timeline, playheadAt(8), 60).placement, Placement::placed);
    // Added last but earliest in the song: it has to come out first in the list, which a plain
    // append would not give.
    ASSERT_EQ(addBlankSpot(job, lane, timeline, playheadAt(2)).placement, Placement::placed);
    std::vector<double> beats;
    for (const CustomSpot& clip : job.customLanes[0].spots) beats.push_back(clip.beat.beats());
    // The CC clip has no envelope yet: it holds a quarter beat, so the note goes one step on.
    EXPECT_EQ(beats, (std::vector<double>{2, 8, 9}));
}

// ---- Lanes ------------------------------------------------------------------------------------

TEST(SectionsLaneRows, BlankLanesAreNumberedFromTheLanesThere)
{
    ConvertJob job = stemFolderJob();
    addBlankLane(job);
    const selvy::Uuid second = addBlankLane(job);
    addBlankLane(job);
    EXPECT_EQ(job.customLanes[2].name, "Lane 3");
    // removeCustomLane takes the selection by reference and may clear it, so even a test without a
    // selection needs a variable to pass.
    std::optional<LaneSel> none;
    ASSERT_TRUE(removeCustomLane(job, second, none));
    addBlankLane(job);
    // Numbered by the count, so a second "Lane 3" comes after one of three went.
    EXPECT_EQ(job.customLanes.back().name, "Lane 3");
    // This is the original third lane, moved up one index by the removal. Lanes that remain keep
    // their names and are not renumbered.
    EXPECT_EQ(job.customLanes[1].name, "Lane 3");
    const selvy::Uuid named = addDefaultLane(job, " AbleSet OSC ");
    EXPECT_EQ(job.customLanes.back().id, named);
    EXPECT_EQ(job.customLanes.back().name, " AbleSet OSC ");
    EXPECT_TRUE(job.customLanes.back().spots.empty());
}

TEST(SectionsLaneRows, DefaultLanesWithBlankNamesAreNotOffered)
{
    // Spaces, a tab and the empty string all count as blank. The names that remain keep their
    // order and their own leading space.
    const std::vector<LaneDefault> defaults{{selvy::Uuid::random(), "Lights"}, {selvy::Uuid::random(), " \t"},
                                            {selvy::Uuid::random(), " AbleSet OSC"}, {selvy::Uuid::random(), ""}};
    EXPECT_EQ(defaultLaneNames(defaults), (std::vector<std::string>{"Lights", " AbleSet OSC"}));
    EXPECT_TRUE(defaultLaneNames({{selvy::Uuid::random(), "  "}}).empty());
}

TEST(SectionsLaneRows, NamesAreStoredAsTyped)
{
    ConvertJob job = stemFolderJob();
    const selvy::Uuid lane = addBlankLane(job);
    // The empty name is accepted as well: blank names are filtered only when default lanes are
    // offered, not when a lane is renamed.
    for (const char* typed : {"A", "AbleSet OSC", " spaced ", ""}) {
        ASSERT_TRUE(renameCustomLane(job, lane, typed));
        EXPECT_EQ(job.customLanes[0].name, typed);
    }
    EXPECT_FALSE(renameCustomLane(job, selvy::Uuid::random(), "x"));
}

TEST(SectionsLaneRows, RemovingClearsOnlyItsOwnSelection)
{
    ConvertJob job = stemFolderJob();
    const selvy::Uuid first = addBlankLane(job);
    const selvy::Uuid second = addBlankLane(job);
    // Gives the first lane a clip, so that removing it covers a lane that is not empty.
    job.customLanes[0].spots = {CustomSpot{}};

    struct Case {
        const char* what;
        std::optional<LaneSel> selected;
        selvy::Uuid removing;
        std::optional<LaneSel> after;
    };
    const Case cases[] = {
        {"the selected lane", LaneSel::custom(first), first, std::nullopt},
        {"another lane", LaneSel::custom(second), first, LaneSel::custom(second)},
        {"with the guide lane selected", LaneSel::of(LaneSel::Kind::guide), first, LaneSel::of(LaneSel::Kind::guide)},
        {"with nothing selected", std::nullopt, second, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits its own copy, because a removal would otherwise leave the next case
        // without its lane.
        ConvertJob edited = job;
        std::optional<LaneSel> selection = c.selected;
        EXPECT_TRUE(removeCustomLane(edited, c.removing, selection));
        EXPECT_EQ(selection, c.after);
        ASSERT_EQ(edited.customLanes.size(), 1u);
        EXPECT_NE(edited.customLanes[0].id, c.removing) << "the lane goes with its clips";
    }
    std::optional<LaneSel> selection = LaneSel::custom(first);
    // A failed removal must leave the selection alone, even though a lane is selected at the time.
    EXPECT_FALSE(removeCustomLane(job, selvy::Uuid::random(), selection));
    EXPECT_EQ(selection, LaneSel::custom(first));
}

TEST(SectionsLaneRows, TheCircleTogglesItsOwnLane)
{
    const selvy::Uuid lane = selvy::Uuid::random();
    const selvy::Uuid other = selvy::Uuid::random();
    struct Case {
        const char* what;
        std::optional<LaneSel> before;
        std::optional<LaneSel> after;
    };
    // The selection holds one lane at most: clicking the selected lane clears it, and clicking a
    // different one replaces it. The new selection is returned, and the one passed in is not
    // edited.
    const Case cases[] = {
        {"nothing selected", std::nullopt, LaneSel::custom(lane)},
        {"this lane selected", LaneSel::custom(lane), std::nullopt},
        {"another lane selected", LaneSel::custom(other), LaneSel::custom(lane)},
        {"the guide lane selected", LaneSel::of(LaneSel::Kind::guide), LaneSel::custom(lane)},
    };
    for (const Case& c : cases) EXPECT_EQ(toggleCustomLaneSelection(c.before, lane), c.after) << c.what;

    const LaneSel guide = LaneSel::of(LaneSel::Kind::guide);
    const Case guideCases[] = {
        {"nothing selected", std::nullopt, guide},
        {"the guide lane selected", guide, std::nullopt},
        {"a custom lane selected", LaneSel::custom(lane), guide},
        {"the Loop Guide lane selected", LaneSel::of(LaneSel::Kind::loopGuide), guide},
    };
    for (const Case& c : guideCases) EXPECT_EQ(toggleGuideLaneSelection(c.before, LaneSel::Kind::guide), c.after) << "guide, " << c.what;
}

TEST(SectionsLaneRows, SpacingStepsRunFromAThirtySecondToAQuarter)
{
    // The loop below runs to the size of spacingOptions but indexes arrays of four, so a longer
    // list must stop the test here.
    ASSERT_EQ(spacingOptions.size(), 4u);
    // A beat is a quarter note, so a step of 1/n is 4/n beats: 1/32 gives 4 / 32 = 0.125 and 1/8
    // gives 0.5.
    const double beats[] = {0.125, 0.25, 0.5, 1.0};
    const char* titles[] = {"1/32", "1/16", "1/8", "1/4"};
    for (std::size_t i = 0; i < spacingOptions.size(); ++i) {
        EXPECT_EQ(spacingOptions[i].title, titles[i]);
        EXPECT_DOUBLE_EQ(spacingOptions[i].beats, beats[i]);
    }
}

}  // namespace
}  // namespace kestrova::sections
