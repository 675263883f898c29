/*
 * Checks which fields of a ConvertJob its contentHash and editHash react to. Each row of a table
 * edits a copy of the full fixture job, and a parameterised test compares both hashes before and
 * after with the answers the row expects. The plain tests below it compare two jobs that should
 * count as equal or as different. In the table, whatever moves the content hash also moves the
 * edit hash, while tags, their title flag and the job's colour move the edit hash alone.
 */
#include "job/ConvertJob.h"
#include "model/JobFixtures.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kestrova {
namespace {

/// The template colours the hashes see: VERSE's default is 22A5EB.
std::optional<std::string> fakeDefaultColor(std::string_view name)
{
    // The match is exact. The value is upper case and has no leading #, which the section colour
    // rows rely on: 22a5eb counts as the default, #22A5EB does not.
    if (name == "Verse") return std::string("22A5EB");
    return std::nullopt;
}

/// An edit of a job and which hashes it moves.
struct HashCase {
    std::string name;
    std::function<void(ConvertJob&)> edit;
    bool contentChanges;
    bool editChanges;
};

void PrintTo(const HashCase& value, std::ostream* out) { *out << value.name; }

class EditDetection : public ::testing::TestWithParam<HashCase> {};

TEST_P(EditDetection, MovesTheHashesItCovers)
{
    // The second job is a copy, not a second fullJob(), so the ids agree too and a moved hash can
    // only come from the edit.
    const ConvertJob before = testing::fullJob();
    ConvertJob after = before;
    GetParam().edit(after);
    // Comparing the inequality with the flag checks both directions: a hash that stays put fails a
    // true row, and one that moves fails a false row.
    EXPECT_EQ(after.contentHash(fakeDefaultColor) != before.contentHash(fakeDefaultColor), GetParam().contentChanges);
    EXPECT_EQ(after.editHash(fakeDefaultColor) != before.editHash(fakeDefaultColor), GetParam().editChanges);
}

// The edits index into the fixture without checks. It has to keep at least two section colours and
// beats, a first text lane with two line beats, a set trackColors, and a first custom lane whose
// second spot has MIDI with CC lanes and points.
const HashCase kHashCases[] = {
    {"SectionName", [](ConvertJob& j) { j.sectionNames[0] = "Chorus"; }, true, true},
    {"SectionNameInComposedForm", [](ConvertJob& j) { j.sectionNames[0] = "Caf\u00e9"; }, true, true},
    {"SectionNote", [](ConvertJob& j) { j.sectionNotes[0] = "loud"; }, true, true},
    {"GuideCueLabel", [](ConvertJob& j) { j.guideCues[0].label = "CHORUS"; }, true, true},
    {"GuideCueBeat", [](ConvertJob& j) { j.guideCues[0].beat = storedBeat(5); }, true, true},
    {"GuideCueEnabled", [](ConvertJob& j) { j.guideCues[0].enabled = false; }, true, true},
    {"GuideCueStartEndSourceScore",
     [](ConvertJob& j) {
         // None of these fields may count, so they can share a row. A failure says that at least
         // one does, not which.
         j.guideCues[0].start = storedSeconds(2);
         j.guideCues[0].end = storedSeconds(3);
         j.guideCues[0].source = "user";
         j.guideCues[0].score = 0.1f;
     },
     false, false},
    {"PerfCues", [](ConvertJob& j) { j.perfCues.clear(); }, false, false},
    {"JumpGuideCues", [](ConvertJob& j) { j.jumpGuideCues[0].beat = storedBeat(1); }, false, false},
    {"LoopGuideCue", [](ConvertJob& j) { j.loopGuideCues[0].label = "AGAIN"; }, true, true},
    {"TempoMeterStemsNoShiftOscVoiceMode",
     [](ConvertJob& j) {
         j.tempoPoints.clear();
         j.meterChanges.clear();
         j.stems.push_back("Keys");
         j.noShift.clear();
         j.osc = "/global/stop";
         j.guideVoice = "Other";
         j.guideModeRaw = 2;
     },
     false, false},
    {"CountInSettings",
     [](ConvertJob& j) {
         j.countInOn = false;
         j.countInBars = 4;
         j.countInBeforeSong = true;
     },
     false, false},
    {"Tags", [](ConvertJob& j) { j.tags = std::vector<std::string>{"closer"}; }, false, true},
    {"TagsAbsentVersusEmpty", [](ConvertJob& j) { j.tags = std::vector<std::string>{}; }, false, true},
    {"TagsInTitleFalseToTrue", [](ConvertJob& j) { j.tagsInTitle = true; }, false, true},
    {"Color", [](ConvertJob& j) { j.color = "#00FF00"; }, false, true},
    {"ColorCleared", [](ConvertJob& j) { j.color.reset(); }, false, true},
    {"MutedStemsAbsentVersusEmpty", [](ConvertJob& j) { j.mutedStems = std::set<std::string>{"Pad"}; }, false, false},
    {"KeepClickStemTrueToAbsent", [](ConvertJob& j) { j.keepClickStem.reset(); }, true, true},
    {"KeepGuideStemFalseToAbsent", [](ConvertJob& j) { j.keepGuideStem.reset(); }, true, true},
    {"TrackColor", [](ConvertJob& j) { (*j.trackColors)["Drums"] = 15; }, true, true},
    {"ClickMute", [](ConvertJob& j) { j.clickMutes["SIXTEENTH"] = false; }, true, true},
    {"TrackRename", [](ConvertJob& j) { j.trackRenames["Bass"] = "BASS"; }, true, true},
    {"TrackReturn", [](ConvertJob& j) { j.trackReturns["Pad"] = "TRACKS +G:TRACKS"; }, true, true},
    {"ReturnBusOutput", [](ConvertJob& j) { j.returns[0].outputCode = 1003; }, true, true},
    {"ReturnBusNewIdSameContent", [](ConvertJob& j) { j.returns[0].id = selvy::Uuid::random(); }, false, false},
    {"TextLaneNewIdSameContent", [](ConvertJob& j) { j.textTracks[0].id = selvy::Uuid::random(); }, false, false},
    {"TextLaneBody", [](ConvertJob& j) { j.textTracks[0].body += "\nline three"; }, true, true},
    {"TextLaneLineBeatTimed", [](ConvertJob& j) { j.textTracks[0].lineBeats[1] = 4.0; }, true, true},
    {"GuideCueNewIdSameContent", [](ConvertJob& j) { j.guideCues[0].id = selvy::Uuid::random(); }, false, false},
    {"CustomLaneAndSpotNewIds",
     [](ConvertJob& j) {
         // Ids of custom lanes, spots and CC points are left out of both hashes. The id of a CC
         // lane inside a spot's MIDI does count, as the next row expects.
         j.customLanes[0].id = selvy::Uuid::random();
         j.customLanes[0].spots[0].id = selvy::Uuid::random();
     },
     false, false},
    {"CcLaneInsideMidiNewId", [](ConvertJob& j) { (*j.customLanes[0].spots[1].midi->ccLanes)[0].id = selvy::Uuid::random(); }, true, true},
    {"CcPointNewId", [](ConvertJob& j) { j.customLanes[0].spots[1].midi->ccPoints[0].id = selvy::Uuid::random(); }, false, false},
    {"SpotCommand", [](ConvertJob& j) { j.customLanes[0].spots[0].name = "/loop/escape"; }, true, true},
    {"SectionColorToItsDefaultInOtherCase", [](ConvertJob& j) { j.sectionColors[1] = "22a5eb"; }, false, false},
    {"SectionColorToItsDefaultWrittenWithAHash", [](ConvertJob& j) { j.sectionColors[1] = "#22A5EB"; }, true, true},
    {"SectionColorDefaultToEmpty", [](ConvertJob& j) { j.sectionColors[1] = ""; }, false, false},
    {"SectionColorToAnotherColor", [](ConvertJob& j) { j.sectionColors[1] = "#FC393D"; }, true, true},
    {"SectionCueOn", [](ConvertJob& j) { j.sectionCueOn = {false, false}; }, false, false},
    {"SectionBeatNegativeZero", [](ConvertJob& j) { j.sectionBeats[0] = -0.0; }, false, false},
    {"SectionBeat", [](ConvertJob& j) { j.sectionBeats[1] = 32; }, true, true},
};

// GoogleTest needs each name to be unique and made of letters, digits or underscores, so a new
// row's name may hold no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, EditDetection, ::testing::ValuesIn(kHashCases),
                         [](const ::testing::TestParamInfo<HashCase>& testCase) { return testCase.param.name; });

TEST(EditDetection, MapOrderDoesNotCount)
{
    ConvertJob a = testing::fullJob();
    ConvertJob b = a;
    // std::map and std::set sort their keys, so both jobs hold Bass, Drums, bass whatever order
    // the literals use. Bass and bass stay separate keys.
    a.trackColors = std::map<std::string, int64_t>{{"Bass", 1}, {"Drums", 2}, {"bass", 3}};
    b.trackColors = std::map<std::string, int64_t>{{"bass", 3}, {"Drums", 2}, {"Bass", 1}};
    a.mutedStems = std::set<std::string>{"Pad", "Bass"};
    b.mutedStems = std::set<std::string>{"Bass", "Pad"};
    EXPECT_EQ(a.contentHash(fakeDefaultColor), b.contentHash(fakeDefaultColor));
}

TEST(EditDetection, MutedStemsAndTrackColorsAbsentEqualEmpty)
{
    ConvertJob a = testing::fullJob();
    a.mutedStems.reset();
    a.trackColors.reset();
    // Copied after the resets, so the jobs differ only in absent against empty. For these two
    // fields that is no difference, unlike keepClickStem, whose reset moves both hashes in the
    // table.
    ConvertJob b = a;
    b.mutedStems = std::set<std::string>{};
    b.trackColors = std::map<std::string, int64_t>{};
    EXPECT_EQ(a.contentHash(fakeDefaultColor), b.contentHash(fakeDefaultColor));
}

TEST(EditDetection, TagsInTitleAbsentCountsAsTrue)
{
    ConvertJob a = testing::fullJob();
    a.tagsInTitle = true;
    ConvertJob b = a;
    // Absent must hash like true, so a job does not count as edited once the flag is written out.
    b.tagsInTitle.reset();
    EXPECT_EQ(a.editHash(fakeDefaultColor), b.editHash(fakeDefaultColor));
}

TEST(EditDetection, AdjacentTextsDoNotRunTogether)
{
    ConvertJob a = testing::fullJob();
    ConvertJob b = a;
    // Both lists join to abc, so a hash over the bare characters would be the same for both. The
    // borders between the names have to count too.
    a.sectionNames = {"ab", "c"};
    b.sectionNames = {"a", "bc"};
    EXPECT_NE(a.contentHash(fakeDefaultColor), b.contentHash(fakeDefaultColor));
}

}  // namespace
}  // namespace kestrova
