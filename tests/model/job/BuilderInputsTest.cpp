/*
 * Checks how a ConvertJob's stored choices become what the builder takes, from stems and return
 * routing to section marks, meters and lyric lanes. Most tests fill the fields of a bare job and
 * compare the value derived from them. Those that depend on files first lay out a scratch folder,
 * because the job then looks at the disk. Colour matching is tried on small palettes of its own,
 * and a table at the end runs custom lanes through `builderLane`.
 */
#include "job/ConvertJob.h"
#include "model/ModelTestSupport.h"
#include "common/Palette.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::ScratchFolder;
using testing::writeFileBytes;

TEST(BuilderInputs, ControlStemsOfAStemFolderKeepCaseDistinctRepeats)
{
    ConvertJob job;
    job.isManual = true;
    // Only an exact repeat is dropped: the second "Click" goes, while "click" stays as a stem of
    // its own. The given order is kept.
    job.stems = {"Drums", "Click", "Guide", "click", "Click"};
    EXPECT_EQ(job.controlStems(), (std::vector<std::string>{"Click", "Guide", "click"}));
    EXPECT_EQ(job.playbackStems(), (std::vector<std::string>{"Drums"}));
}

TEST(BuilderInputs, LibraryControlStemsComeBackAsGiven)
{
    ConvertJob job;
    // A list set here is handed back untouched, repeats included, unlike names picked out of
    // `stems`.
    job.libraryControlStems = std::vector<std::string>{"CLICK", "CLICK"};
    EXPECT_EQ(job.controlStems(), (std::vector<std::string>{"CLICK", "CLICK"}));
}

TEST(BuilderInputs, ControlStemsOfADownloadComeFromItsMultiTracksFolderInFinderOrder)
{
    ScratchFolder download("download");
    // The hidden file, the text file and the misspelt "Clik" must not count. Stems are named
    // without their extension, and 2 comes before 10 because numbers sort by value.
    for (const char* name : {"Guide 10.wav", "Guide 2.wav", "Click.aif", ".Click.wav", "Clik.wav", "Guide notes.txt"})
        writeFileBytes(download.path() / "MultiTracks" / name, "x");
    ConvertJob job;
    job.alsURL = download.path() / "MultiTrack.als";
    EXPECT_EQ(job.controlStems(), (std::vector<std::string>{"Click", "Guide 2", "Guide 10"}));
}

TEST(BuilderInputs, ReturnSpecsRouteByCode)
{
    ConvertJob job;
    job.returns = {{selvy::Uuid::random(), "Keys", 0}, {selvy::Uuid::random(), "Vocals", 1003},
                   {selvy::Uuid::random(), "Main", -1}, {selvy::Uuid::random(), "Group", -2}};
    const auto specs = job.returnBusSpecs();
    ASSERT_EQ(specs.size(), 4u);
    EXPECT_EQ(specs[0].second, (BuilderOutput{"AudioOut/External/M0", "Ext. Out", "1"}));
    EXPECT_EQ(specs[1].second, (BuilderOutput{"AudioOut/External/S1", "Ext. Out", "3/4"}));
    EXPECT_EQ(specs[2].second, BuilderOutput::main());
    EXPECT_EQ(specs[3].second, BuilderOutput::groupTrack());
}

TEST(BuilderInputs, ReturnIndexFollowsTheRoutingIgnoringCaseAndKeepsTheFirstOfARename)
{
    ConvertJob job;
    job.stems = {"Keys 1", "Keys 2", "Bass", "Pad"};
    job.returns = {{selvy::Uuid::random(), "TRACKS", 1005}, {selvy::Uuid::random(), "Keys", 1003}};
    // "keys" finds the return "Keys" at index 1 in spite of its case. "Bass" names a return that
    // does not exist and "Pad" has no entry, so both fall back to index 0.
    job.trackReturns = {{"Keys 1", "keys"}, {"Keys 2", "TRACKS"}, {"Bass", "Nowhere"}};
    // Results are keyed by the new name, so both stems claim "KEYS". The first stem's 1 stays and
    // the second one's 0 is dropped.
    job.trackRenames = {{"Keys 1", "KEYS"}, {"Keys 2", "KEYS"}};
    EXPECT_EQ(job.returnIndexByStem(), (std::map<std::string, int64_t>{{"KEYS", 1}, {"Bass", 0}, {"Pad", 0}}));
}

TEST(BuilderInputs, SectionNotesStopAtTheShorterListAndKeepTheFirstAtABeat)
{
    ConvertJob job;
    job.sectionNames = {"A", "B", "C", "D"};
    // Three beats for four names, so "beyond" has no place and is left out. The blank note at 0 is
    // dropped too, and of the two notes at beat 8 the first is kept.
    job.sectionBeats = {0, 8, 8};
    job.sectionNotes = {" \t", "first", "second", "beyond"};
    EXPECT_EQ(job.sectionNotesByBeat(), (std::map<double, std::string>{{8, "first"}}));
}

TEST(BuilderInputs, SectionColorsLeaveOutDefaultsAndMapOthersToThePalette)
{
    ConvertJob job;
    job.sectionNames = {"Verse", "Chorus", "Bridge", "Outro", "Tag", "Verse"};
    job.sectionBeats = {0, 8, 16, 24, 24, 32};
    // Traced in order: the first is Verse's default in lower case and is left out, "zzzzzz" is no
    // colour and gives index 0, and the empty one is skipped, so Tag's white is the colour kept at
    // beat 24.
    job.sectionColors = {"22a5eb", "zzzzzz", "#FC393D", "", "#FFFFFF", "#22A5EB"};
    const auto defaults = [](std::string_view name) -> std::optional<std::string> {
        if (name == "Verse") return std::string("22A5EB");
        return std::nullopt;
    };
    // Only the default's own text (in any letter case) is the default: the same colour written
    // with a "#" is a colour of its own.
    EXPECT_EQ(job.sectionColorIndexByBeat(defaults),
              (std::map<double, int64_t>{{8, 0}, {16, 14}, {24, 13}, {32, Palette::nearestSwatch("#22A5EB")}}));
}

TEST(BuilderInputs, ANearestColourTieGoesToTheLowerIndex)
{
    const std::vector<std::string> palette{"000000", "020000", "010000"};
    EXPECT_EQ(Palette::nearestSwatch("010000", palette), 2);
    // The colour is one step from both entries, so the tie goes to index 0. A leading "#" makes no
    // difference here.
    EXPECT_EQ(Palette::nearestSwatch("#010000", {"000000", "020000"}), 0);
    // Text that is not six digits gives 0, as does an empty palette, so a 0 alone does not prove a
    // match.
    EXPECT_EQ(Palette::nearestSwatch("12345", palette), 0);
    EXPECT_EQ(Palette::nearestSwatch("FFFFFF", {}), 0);
    EXPECT_EQ(Palette::hexes().size(), 70u);
}

TEST(BuilderInputs, LyricLanesLeaveOutBlankNamesButKeepNamesUntrimmed)
{
    ConvertJob job;
    // The first name is only white space, so its lane goes although it has a body. The second
    // keeps its leading space.
    job.textTracks = {SongText{selvy::Uuid::random(), " \t", "x", true, {}, {}},
                      SongText{selvy::Uuid::random(), " Lyrics +LYRICS", "body", true, {1.0}, {2.0}}};
    const auto lanes = job.lyricLanes();
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0], (TextTrack{" Lyrics +LYRICS", "body", true, {1.0}, {2.0}}));
}

TEST(BuilderInputs, MetersWithoutAPositiveDenominatorHaveNoCode)
{
    ConvertJob job;
    job.meterChanges = {{selvy::Uuid::random(), storedBeat(0), 6, 8}, {selvy::Uuid::random(), storedBeat(8), 4, 0}, {selvy::Uuid::random(), storedBeat(16), 3, -4},
                        {selvy::Uuid::random(), storedBeat(24), 0, 4}, {selvy::Uuid::random(), storedBeat(32), 4, 4}};
    // Both codes equal the numerator less one plus 99 for each doubling in the denominator: 6/8
    // gives 5 + 297 = 302 and 4/4 gives 3 + 198 = 201. The meter with a numerator of 0 is left out
    // as well.
    EXPECT_EQ(job.meterCodes(), (std::vector<std::pair<double, int64_t>>{{0, 302}, {32, 201}}));
}

TEST(BuilderInputs, StemsFolderTakesTheOverrideThenTheSourceThenMultiTracks)
{
    ScratchFolder root("stems");
    ConvertJob manual;
    manual.isManual = true;
    manual.sourceFolder = root.path() / "gone";
    // A stem folder that is not on disk gives no folder, not a path that leads nowhere.
    EXPECT_FALSE(manual.stemsFolder());
    manual.sourceFolder = root.path();
    EXPECT_EQ(manual.stemsFolder(), root.path());
    std::filesystem::create_directories(root.path() / "_MultiTracks");
    ConvertJob library = ConvertJob::forLibrarySong(root.path(), root.path() / "Song.als");
    // Marked as a stem folder too, so that the source folder would be the answer if the library's
    // own "_MultiTracks" did not come first.
    library.isManual = true;
    EXPECT_EQ(library.stemsFolder(), root.path() / "_MultiTracks");
    EXPECT_TRUE(library.loadedFromLibrary);
}

TEST(BuildOptions, GuideFileIsFoundOnlyWithAnAudioExtensionAndNoLeadingDot)
{
    ScratchFolder download("guide");
    writeFileBytes(download.path() / "MultiTracks" / "guide.txt", "x");
    writeFileBytes(download.path() / "MultiTracks" / ".guide.wav", "x");
    writeFileBytes(download.path() / "MultiTracks" / "Vox.wav", "x");
    ConvertJob job;
    job.alsURL = download.path() / "MultiTrack.als";
    EXPECT_FALSE(job.hasGuideStemFile());
    // Both the name and the extension match in any letter case.
    writeFileBytes(download.path() / "MultiTracks" / "Guide.WAV", "x");
    EXPECT_TRUE(job.hasGuideStemFile());
    ConvertJob manual;
    manual.isManual = true;
    manual.sourceFolder = download.path();
    // The guide file lies in "MultiTracks" below this job's folder, not in the folder itself, so
    // it does not count for a stem folder.
    EXPECT_FALSE(manual.hasGuideStemFile());
}

struct LaneCase {
    std::string name;
    CustomLaneModel lane;
    // Empty when the builder should get no lane at all.
    std::optional<BuilderLane> expected;
};

void PrintTo(const LaneCase& value, std::ostream* out) { *out << value.name; }

class BuilderLanes : public ::testing::TestWithParam<LaneCase> {};

TEST_P(BuilderLanes, BecomeTheBuildersClipLane) { EXPECT_EQ(builderLane(GetParam().lane), GetParam().expected); }

// The id is random and does not appear in the builder's clips, so expected values can be written
// without it.
CustomSpot spotAt(double beat, std::string name, std::optional<MidiMsg> midi = std::nullopt)
{
    return CustomSpot{selvy::Uuid::random(), storedBeat(beat), std::move(name), std::move(midi)};
}

CustomLaneModel laneNamed(std::string name, std::vector<CustomSpot> spots)
{
    return CustomLaneModel{selvy::Uuid::random(), std::move(name), std::move(spots)};
}

// Lane names are trimmed, and a blank one becomes "MIDI". A name with AbleSet in it gains "+OSC"
// unless it has the marker in some letter case. A controller message without lanes becomes one
// point at 0 with its own value, 90 for controller 11. With lanes, the message's own controller is
// not used, the second lane for 7 is dropped, and the lane for 10, which has no points, gets one
// at 0 with its value 64.
const LaneCase kLaneCases[] = {
    {"BlankSpotsOnlyIsLeftOut", laneNamed("Lane", {spotAt(0, " "), spotAt(1, "")}), std::nullopt},
    {"MidiOnlySpotKeepsItsEmptyName", laneNamed("Keys", {spotAt(2, "", MidiMsg{false, 60, 100, {}, 1, std::nullopt})}),
     BuilderLane{"Keys", {BuilderClip{2, "", {60}, std::nullopt}}}},
    {"UnnamedLaneIsMIDI", laneNamed("  ", {spotAt(0, "/global/play")}), BuilderLane{"MIDI", {BuilderClip{0, "/global/play", {}, std::nullopt}}}},
    {"AbleSetLaneGetsTheMarker", laneNamed(" ableset cues ", {spotAt(0, "x")}),
     BuilderLane{"ableset cues +OSC", {BuilderClip{0, "x", {}, std::nullopt}}}},
    {"MarkerInAnyCaseIsKept", laneNamed("AbleSet +osc", {spotAt(0, "x")}), BuilderLane{"AbleSet +osc", {BuilderClip{0, "x", {}, std::nullopt}}}},
    {"OlderCcFormWithoutPoints", laneNamed("CC", {spotAt(4, "", MidiMsg{true, 11, 90, {}, 3, std::nullopt})}),
     BuilderLane{"CC", {BuilderClip{4, "", {}, BuilderClip::CC{{{11, {{0, 90, 0}}}}, 0.5}}}}},
    {"RepeatedControllerKeepsTheFirstLane",
     laneNamed("CC", {spotAt(0, "", MidiMsg{true, 1, 0, {}, 0.25,
                                              std::vector<CCLane>{CCLane{selvy::Uuid::random(), 7, {CCPoint{1, 10, 0.5}}, 0},
                                                                  CCLane{selvy::Uuid::random(), 7, {CCPoint{2, 20, 0}}, 0},
                                                                  CCLane{selvy::Uuid::random(), 10, {}, 64}}})}),
     BuilderLane{"CC", {BuilderClip{0, "", {}, BuilderClip::CC{{{7, {{1, 10, 0.5}}}, {10, {{0, 64, 0}}}}, 0.5}}}}},
};

// googletest builds the test names from these, so each row's name must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BuilderLanes, ::testing::ValuesIn(kLaneCases),
                         [](const ::testing::TestParamInfo<LaneCase>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace kestrova
