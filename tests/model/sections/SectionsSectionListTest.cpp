// The section list's edits: remove, move by a meter beat with re-sorting, rename, names from
// the menu, custom names and their colours, the announcement switch, the name field that follows
// its section, the stem warp modes and the meter change chips.
#include "sections/SectionsMeterChips.h"
#include "sections/SectionsSectionList.h"
#include "sections/SectionsWarp.h"

#include "common/Palette.h"
#include "support/ParamNames.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::sections {
namespace {

// A stem folder song at 120 BPM. Names and beats are parallel lists and must have the same length;
// the colour, note and announcement lists stay empty, so tests see how an edit pads them.
ConvertJob sectionListJob(std::vector<std::string> names, std::vector<double> beats, const char* timeSig = "4:4")
{
    ConvertJob job;
    job.isManual = true;
    job.meta.timeSig = timeSig;
    job.meta.bpm = 120;
    job.sectionNames = std::move(names);
    job.sectionBeats = std::move(beats);
    return job;
}

// Gives the song 120 s of audio, which is 240 beats at 120 BPM, enough for the positions used
// here. The timeline is built from the job passed in, so set the meters first.
SectionsTimeline sectionListTimeline(const ConvertJob& job)
{
    TimelineSource source;
    source.fileDuration = music::Seconds(120);
    return SectionsTimeline(job, source);
}

// ---- Move by a beat -------------------------------------------------------------------------

struct MoveCase {
    std::string label;
    const char* timeSig;
    std::vector<MeterChange> meters;
    std::vector<std::string> names;
    std::vector<double> beats;
    // May lie past the last section, to cover a row that no longer exists.
    std::size_t index;
    // Steps of the meter's own beat, not quarter notes: -1 is one step earlier.
    int delta;
    std::vector<std::string> namesAfter;
    std::vector<double> beatsAfter;
};

// GoogleTest finds this by argument type and prints the label in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const MoveCase& value, std::ostream* out) { *out << value.label; }

class SectionListMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SectionListMove, ByOneBeatOfTheMeterThenReSorts)
{
    const MoveCase& c = GetParam();
    ConvertJob job = sectionListJob(c.names, c.beats, c.timeSig);
    job.meterChanges = c.meters;
    // The meters are already in the job here, since the timeline decides how long one step is at
    // the section's position.
    const SectionEdit edit = moveSectionByBeat(job, sectionListTimeline(job), c.index, c.delta);
    EXPECT_EQ(job.sectionNames, c.namesAfter);
    // Compared exactly, which works because the beats are multiples of a half and a double holds
    // those without rounding.
    EXPECT_EQ(job.sectionBeats, c.beatsAfter);
    // An index within the list counts as written, also when the move is cut short at beat 0.
    EXPECT_EQ(edit.written, c.index < c.names.size());
}

// Beats count quarter notes, so a step is 4 / den: 1 in 4/4 and 0.5 in 6/8. From 0.5 a step back
// would give -0.5 and stops at 0. From 15.5 a step gives 16.5, past the neighbour at 16, so the
// names are sorted along with the beats. In the fourth case 6/8 holds from beat 8, so 12 becomes
// 11.5 although the song starts in 4/4.
const MoveCase kMoveCases[] = {
    {"half a beat in moves to 0 not below", "4:4", {}, {"INTRO"}, {0.5}, 0, -1, {"INTRO"}, {0}},
    {"overtaking a neighbour swaps the rows", "4:4", {}, {"VERSE", "CHORUS"}, {15.5, 16}, 0, +1, {"CHORUS", "VERSE"}, {16, 16.5}},
    {"an eighth in 6/8", "6:8", {}, {"VERSE"}, {6}, 0, +1, {"VERSE"}, {6.5}},
    {"the meter in force at the section", "4:4", {MeterChange{.beat = storedBeat(8), .num = 6, .den = 8}}, {"A", "B"}, {4, 12}, 1, -1, {"A", "B"}, {4, 11.5}},
    {"past the sections changes nothing", "4:4", {}, {"VERSE"}, {4}, 3, +1, {"VERSE"}, {4}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionListMove, ::testing::ValuesIn(kMoveCases), selvy::test::LabelName{});

// ---- Names ----------------------------------------------------------------------------------

TEST(SectionList, RenameTrimsAndUpperCasesAndIsHeardAndAnEmptiedNameIsKept)
{
    ConvertJob job = sectionListJob({"VERSE", "CHORUS"}, {0, 16});
    // The first flag says that the job was written, the second that the edit changes what is
    // heard. A rename sets both, while a colour sets just the first.
    EXPECT_EQ(renameSection(job, 1, "  pre-chorus 2 \t"), (SectionEdit{true, true}));
    EXPECT_EQ(job.sectionNames[1], "PRE-CHORUS 2");
    // Emptied, the field keeps the name the section had.
    for (const char* emptied : {"", "   ", " \t ", "\n"}) {
        // A default SectionEdit means that nothing was written. Names made of spaces, tabs or line
        // breaks count as empty, because the check comes after trimming.
        EXPECT_EQ(renameSection(job, 0, emptied), SectionEdit{}) << '"' << emptied << '"';
        EXPECT_EQ(job.sectionNames[0], "VERSE");
    }
    // Index 2 is one past the last of the two sections.
    EXPECT_EQ(renameSection(job, 2, "solo"), SectionEdit{});
}

TEST(SectionList, ThePresetNameIsUpperCasedWithItsColourAndHeard)
{
    ConvertJob job = sectionListJob({"VERSE", "X", "OUTRO"}, {0, 16, 32});
    EXPECT_EQ(applySectionPreset(job, 1, "Verse 3", "1AFF2F"), (SectionEdit{true, true}));
    EXPECT_EQ(job.sectionNames[1], "VERSE 3");
    // The colour list was empty and is filled with empty entries to one per section, so the colour
    // lands at its own index.
    EXPECT_EQ(job.sectionColors, (std::vector<std::string>{"", "1AFF2F", ""}));
}

TEST(SectionList, TheNameFieldCommitsToItsOwnSectionAfterAReSort)
{
    ConvertJob job = sectionListJob({"VERSE", "SOLO", "OUTRO"}, {0, 16, 32});
    // Taken while SOLO is in row 1. The edit later goes by this key and not by the row, which may
    // belong to another section by then.
    const std::optional<SectionKey> opened = sectionKey(job, 1);
    ASSERT_TRUE(opened);
    // While the field is open a section is moved past it: SOLO is now row 0.
    job.sectionNames = {"SOLO", "VERSE", "OUTRO"};
    // Both lists are reordered together: SOLO keeps its beat 16 while VERSE moves from 0 to 17.
    job.sectionBeats = {16, 17, 32};
    EXPECT_TRUE(renameOpenedSection(job, *opened, "guitar solo").written);
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"GUITAR SOLO", "VERSE", "OUTRO"}));
    // Once removed there is nothing to rename.
    job.sectionNames = {"VERSE", "OUTRO"};
    job.sectionBeats = {17, 32};
    // The key finds no section, so OUTRO, which now stands in row 1, is not renamed by mistake.
    EXPECT_EQ(renameOpenedSection(job, *opened, "solo"), SectionEdit{});
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"VERSE", "OUTRO"}));
}

// ---- Custom names and colours ---------------------------------------------------------------

bool standardName(std::string_view name) { return name == "VERSE" || name == "CHORUS"; }

TEST(SectionList, MakingCustomNamesItAndTakesTheNextCycleColour)
{
    ConvertJob job = sectionListJob({"VERSE", "CHORUS"}, {0, 16});
    EXPECT_TRUE(makeSectionCustom(job, 1, standardName).written);
    // This name keeps its mixed case, unlike a typed or preset name, which is upper-cased.
    EXPECT_EQ(job.sectionNames[1], "Custom");
    // The first custom section takes the second cycle entry: it counts itself.
    EXPECT_EQ(job.sectionColors, (std::vector<std::string>{"", Palette::hexes()[6]}));
    // "Custom" counts as custom because the given check does not accept it; the same check accepts
    // VERSE.
    EXPECT_TRUE(hasCustomSectionName(job, 1, standardName));
    EXPECT_FALSE(hasCustomSectionName(job, 0, standardName));
}

struct CycleCase {
    std::string label;
    // How many custom sections the song already has.
    std::size_t n;
    // The index in Palette::hexes() that the next custom section should get.
    std::size_t palette;
};

void PrintTo(const CycleCase& value, std::ostream* out) { *out << value.label; }

class SectionListCustomColour : public ::testing::TestWithParam<CycleCase> {};

TEST_P(SectionListCustomColour, FollowsTheCycleOfTen)
{
    EXPECT_EQ(customSectionColor(GetParam().n), Palette::hexes()[GetParam().palette]);
    // n names the check does not accept, plus a VERSE that must not be counted. The beats are all
    // 0, as just their number has to match the names.
    std::vector<std::string> names(GetParam().n, "RIFF");
    names.push_back("VERSE");
    const ConvertJob job = sectionListJob(names, std::vector<double>(names.size(), 0));
    EXPECT_EQ(nextCustomSectionColor(job, standardName), Palette::hexes()[GetParam().palette]);
}

// The cycle has ten entries and n is taken modulo ten: 0 and 10 both give index 1, and 1 and 11
// both give 6.
const CycleCase kCycleCases[] = {
    {"none yet", 0, 1},
    {"one", 1, 6},
    {"nine", 9, 20},
    {"ten starts over", 10, 1},
    {"eleven", 11, 6},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionListCustomColour, ::testing::ValuesIn(kCycleCases), selvy::test::LabelName{});

TEST(SectionList, ColourAndAnnouncementPadTheirLists)
{
    ConvertJob job = sectionListJob({"A", "B", "C", "D", "E"}, {0, 4, 8, 12, 16});
    EXPECT_EQ(setSectionColor(job, 2, "FF0000"), (SectionEdit{true, false}));
    // The list is filled to all five sections, not just up to index 2.
    EXPECT_EQ(job.sectionColors, (std::vector<std::string>{"", "", "FF0000", "", ""}));
    EXPECT_EQ(setSectionColor(job, 7, "00FF00"), SectionEdit{});

    ConvertJob three = sectionListJob({"A", "B", "C"}, {0, 4, 8});
    // The list is still empty here: a missing entry means that the announcement is on.
    EXPECT_TRUE(sectionCueOn(three, 2));
    EXPECT_EQ(toggleSectionCue(three, 2), (SectionEdit{true, true}));
    // Missing entries are filled with true before index 2 is switched, so the other sections stay
    // announced.
    EXPECT_EQ(three.sectionCueOn, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(toggleSectionCue(three, 2).written);
    EXPECT_TRUE(sectionCueOn(three, 2));
    // Index 3 equals the number of sections and is refused.
    EXPECT_FALSE(toggleSectionCue(three, 3).written);
}

TEST(SectionList, RemoveKeepsTheOthersInOrder)
{
    ConvertJob job = sectionListJob({"INTRO", "VERSE", "CHORUS"}, {0, 8, 16});
    // Shorter than the list of names, so the removal also has to cope with an entry missing for
    // CHORUS. FF0000 stays with VERSE as it moves to row 0.
    job.sectionColors = {"", "FF0000"};
    EXPECT_TRUE(removeSection(job, 0).written);
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"VERSE", "CHORUS"}));
    EXPECT_EQ(job.sectionColors, (std::vector<std::string>{"FF0000", ""}));
    EXPECT_FALSE(removeSection(job, 5).written);
    ConvertJob one = sectionListJob({"VERSE"}, {0});
    // The last section may be removed too, which leaves the lists empty.
    EXPECT_TRUE(removeSection(one, 0).written);
    EXPECT_TRUE(one.sectionNames.empty());
    EXPECT_TRUE(one.sectionCueOn.empty());
}

TEST(SectionList, AStemFolderSongLosesEverySectionWhoseSpokenCueIsTheCountIn)
{
    // Rows 0 and 2 are both count-ins: case, the hyphen and a trailing number make no difference.
    ConvertJob job = sectionListJob({"Count-In", "intro", "COUNT IN 2", "verse"}, {0, 0, 8, 16});
    job.sectionNotes = {"", "soft"};
    // Missing entries count as on, so the four rows read true, false, true, true. Without rows 0
    // and 2, false and true remain; the notes shrink the same way.
    job.sectionCueOn = {true, false};
    EXPECT_TRUE(dropCountInSections(job));
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"INTRO", "VERSE"})) << "the lists are written whole";
    EXPECT_EQ(job.sectionBeats, (std::vector<double>{0, 16}));
    EXPECT_EQ(job.sectionNotes, (std::vector<std::string>{"soft", ""}));
    EXPECT_EQ(job.sectionCueOn, (std::vector<bool>{false, true}));

    // Nothing to drop: nothing written, not even the case of the names.
    ConvertJob plain = sectionListJob({"intro", "Encounter"}, {0, 8});
    const ConvertJob before = plain;
    EXPECT_FALSE(dropCountInSections(plain));
    EXPECT_EQ(plain.draftBytes(), before.draftBytes());

    // A download's sections are its set's: never changed.
    ConvertJob download = sectionListJob({"COUNT-IN", "VERSE"}, {0, 8});
    download.isManual = false;
    EXPECT_FALSE(dropCountInSections(download));
    EXPECT_EQ(download.sectionNames.size(), 2u);
}

TEST(SectionList, ANameThatTheFamilySpellsItsOwnWayTakesTheColourOfTheFamilysWord)
{
    // The template has a colour for the family's word CORO, but none for CHORUS.
    const HasPresetColor fromTemplate = [](std::string_view name) { return name == "CORO"; };
    const auto spanish = [](std::string_view name) { return name == "CHORUS" ? std::string("CORO") : std::string(name); };
    // Accepts a name if the name itself or its form in the family has a preset colour: CHORUS
    // passes through CORO, while SOLO stays SOLO and fails.
    const HasPresetColor preset = presetColorOrFamilyForm(fromTemplate, spanish);
    EXPECT_TRUE(preset("CHORUS"));
    EXPECT_TRUE(preset("CORO"));
    EXPECT_FALSE(preset("SOLO"));
    EXPECT_FALSE(presetColorOrFamilyForm(fromTemplate, {})("CHORUS")) << "no family: the name alone";
    ConvertJob job = sectionListJob({"CHORUS", "SOLO"}, {0, 8});
    EXPECT_FALSE(hasCustomSectionName(job, 0, preset));
    // With CHORUS accepted through the family, one custom section is left, so the next colour is
    // the one for n = 1.
    EXPECT_EQ(nextCustomSectionColor(job, preset), customSectionColor(1)) << "only SOLO counts as custom";

    // The star: saved under the name as typed or in the family's word, case aside.
    const std::vector<SectionPreset> mine{{"coro", "aabbcc"}};
    EXPECT_TRUE(isSectionSaved(mine, "CHORUS", spanish));
    // Without a family, CHORUS is compared as it stands and does not match the saved "coro".
    EXPECT_FALSE(isSectionSaved(mine, "CHORUS", {}));
    EXPECT_FALSE(isSectionSaved({}, "CORO", spanish));
}

TEST(SectionList, NumberedNamesInTheMenu)
{
    // The range of numbers depends on the name: Verse goes up to 6, Post-Chorus up to 2, and Intro
    // has no numbered forms.
    EXPECT_EQ(sectionMenuNames("Verse"), (std::vector<std::string>{"Verse", "Verse 1", "Verse 2", "Verse 3", "Verse 4", "Verse 5", "Verse 6"}));
    EXPECT_EQ(sectionMenuNames("Post-Chorus"), (std::vector<std::string>{"Post-Chorus", "Post-Chorus 1", "Post-Chorus 2"}));
    EXPECT_EQ(sectionMenuNames("Intro"), (std::vector<std::string>{"Intro"}));
}

// ---- Warp modes -----------------------------------------------------------------------------

TEST(SectionsWarp, ChipsNameTheModeAndUnknownNumbersReadComplex)
{
    ConvertJob job = sectionListJob({}, {});
    job.stems = {"Bass", "Drums", "Keys"};
    // Bass has no entry, 0 is a known mode and 5 is not. A missing and an unknown number both read
    // Complex on the chip, but the stored 5 is left in the job.
    job.warpModes = {{"Drums", 0}, {"Keys", 5}};
    EXPECT_EQ(warpChipText(job, "Bass"), "Bass: Complex");
    EXPECT_EQ(warpChipText(job, "Drums"), "Drums: Beats");
    EXPECT_EQ(warpChipText(job, "Keys"), "Keys: Complex");
    EXPECT_EQ(warpModeOf(job, "Keys"), 5) << "kept until the user picks another";
    EXPECT_EQ(warpModeName(6), "Complex Pro");
}

TEST(SectionsWarp, SetAllTouchesOnlyTheSongsStems)
{
    ConvertJob job = sectionListJob({}, {});
    job.stems = {"Bass", "Drums", "Keys"};
    // An entry for a stem the song does not have. Setting all modes goes through the song's stems,
    // so this one keeps its 3.
    job.warpModes = {{"Old Stem", 3}};
    setAllWarpModes(job, 1);
    EXPECT_EQ(job.warpModes, (std::map<std::string, int64_t>{{"Bass", 1}, {"Drums", 1}, {"Keys", 1}, {"Old Stem", 3}}));
    setWarpMode(job, "Bass", 6);
    EXPECT_EQ(warpModeOf(job, "Bass"), 6);
}

TEST(SectionsWarp, TheRowShowsForAStemFolderSongWithMarkers)
{
    ConvertJob job = sectionListJob({}, {});
    EXPECT_FALSE(showsWarpRow(job));
    // One marker is enough to show the row; without markers a stem folder song has none. With
    // isManual off, the row stays hidden despite the marker.
    job.warpMarkers = {WarpPoint{.sec = storedSeconds(1), .beat = storedBeat(0)}};
    EXPECT_TRUE(showsWarpRow(job));
    job.isManual = false;
    EXPECT_FALSE(showsWarpRow(job));
}

}  // namespace
}  // namespace kestrova::sections

// ---- Meter chips ----------------------------------------------------------------------------

namespace kestrova::sections {
namespace {

TEST(SectionsMeterChips, ACommonMeterIsSetInOneWrite)
{
    ConvertJob job = sectionListJob({}, {});
    // At beat 64, sixteen bars of 4/4 have passed, so the change falls on bar 17, beat 1, which
    // the chip shows as 17.1.
    const MeterChange change{.beat = storedBeat(64), .num = 4, .den = 4};
    job.meterChanges = {change};
    const ConvertJob before = job;
    // Index 3 in the list of common meters is 6/8. Numerator and denominator change in one call,
    // so the job does not pass through a 6/4 or 4/8 in between.
    EXPECT_TRUE(setMeterChangeToCommonMeter(job, change.id, 3));
    EXPECT_EQ(job.meterChanges[0].num, 6);
    EXPECT_EQ(job.meterChanges[0].den, 8);
    EXPECT_EQ(meterChipText(sectionListTimeline(job), job.meterChanges[0]), "17.1 \u00b7 6/8");

    ConvertJob untouched = before;
    // Index 8 names no common meter, so the call is refused.
    EXPECT_FALSE(setMeterChangeToCommonMeter(untouched, change.id, 8));
    EXPECT_FALSE(setMeterChange(untouched, selvy::Uuid::random(), 3, 4)) << "a change deleted elsewhere";
    // Refused values: a denominator of 0, a denominator of 12, which is not a power of two, and a
    // numerator of 0. The comparison at the end shows that none of the refusals wrote anything.
    EXPECT_FALSE(setMeterChange(untouched, change.id, 6, 0));
    EXPECT_FALSE(setMeterChange(untouched, change.id, 7, 12));
    EXPECT_FALSE(setMeterChange(untouched, change.id, 0, 4));
    EXPECT_EQ(untouched.meterChanges, before.meterChanges);
}

TEST(SectionsMeterChips, DeletingKeepsTheOthersInOrder)
{
    ConvertJob job = sectionListJob({}, {});
    const MeterChange a{.beat = storedBeat(16), .num = 3, .den = 4};
    const MeterChange b{.beat = storedBeat(32), .num = 6, .den = 8};
    const MeterChange c{.beat = storedBeat(48), .num = 4, .den = 4};
    job.meterChanges = {a, b, c};
    // The change is found by its id, not its position, so the chips still reach the right one
    // after the list has shifted.
    EXPECT_TRUE(removeMeterChange(job, b.id));
    EXPECT_EQ(job.meterChanges, (std::vector<MeterChange>{a, c}));
    // The id is gone after the first removal, so a second try reports that nothing was written.
    EXPECT_FALSE(removeMeterChange(job, b.id));
}

}  // namespace
}  // namespace kestrova::sections
