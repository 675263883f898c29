/*
 * Checks which values ConverterModel holds after start-up for a given set of stored defaults, and
 * in several tests what start-up writes back to the defaults or to the sound library file. A table
 * drives one parameterized test that seeds a single key per case; the separate tests after it
 * cover an empty store, repeated starts, migration of older keys and files on disk. Seeding comes
 * before harness.start(), because the stored values are the input to start-up. The model that
 * start() returns is then compared with the seeded input, and the same harness gives access to the
 * defaults for checks on what was kept, rewritten or removed.
 */
#include "model/ModelHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kestrova {
namespace {

using nlohmann::json;
using testing::ModelHarness;
using testing::readFileBytes;

/// A value stored under a key before the first start, and what the model makes of it.
struct StoredCase {
    // Becomes the last part of the generated test name, so it has to be unique in the table and
    // made only of letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::string key;
    // Stored exactly as given. Keys whose lists or objects are kept as JSON text need dataOf()
    // around the value; a bare array is a different input.
    json stored;
    // Gets the started model and the defaults it was started from, so a case can also check what
    // start-up left in the store.
    std::function<void(const ConverterModel&, selvy::UserDefaults&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredCase. A failing case is then reported by its name.
void PrintTo(const StoredCase& value, std::ostream* out) { *out << value.name; }

// Holds no state: each case builds its own harness in the test body.
class StoredSettings : public ::testing::TestWithParam<StoredCase> {};

// Seeds one key, starts the model and hands both to the case's check. An ASSERT that fails inside
// a check only leaves that lambda, which is enough here because nothing follows the call.
TEST_P(StoredSettings, BecomeTheModelsValues)
{
    ModelHarness harness("startup");
    harness.defaults().set(GetParam().key, GetParam().stored);
    const ConverterModel& model = harness.start();
    GetParam().check(model, harness.defaults());
}

// Turns a value into JSON text, the form that keys such as ks12.lyricDefaults.v2 are read from.
// The difference matters: the text "[]" gives an empty lyric list, while a bare empty array under
// the same key gives the two built-in entries.
std::string dataOf(const json& value) { return value.dump(); }

// Each row is one input and its expected reading. For the output keys, 1004 reads as extStereo(4),
// 2 as ext(2), -1 as master and -2 as extStereo(5). For ks12.clickOut, the text "9" gives ext(9),
// 4.7 is cut to ext(4), and 0 or an array ends at ext(1).
const StoredCase kStoredCases[] = {
    {"CuesGenerateTextIsTrue", "ks12.cuesGenerate", "no",
     [](const ConverterModel& m, auto&) { EXPECT_TRUE(m.settings().controlTracks().cuesGenerateVoice()); }},
    {"CuesGenerateFalse", "ks12.cuesGenerate", false,
     [](const ConverterModel& m, auto&) { EXPECT_FALSE(m.settings().controlTracks().cuesGenerateVoice()); }},
    {"AbleSetCuesNumberOne", "ks12.ableSetCues", 1,
     [](const ConverterModel& m, auto&) { EXPECT_TRUE(m.settings().controlTracks().ableSetCues()); }},
    {"AbleSetCuesOtherText", "ks12.ableSetCues", "maybe",
     [](const ConverterModel& m, auto&) { EXPECT_FALSE(m.settings().controlTracks().ableSetCues()); }},
    {"SourceURLsWithANumber", "ks12.oscSourceURLs", json::array({"https://a.example/osc", 1}),
     [](const ConverterModel& m, auto&) { EXPECT_EQ(m.osc().oscSourceURLs(), std::vector<std::string>{std::string(defaultOSCDocumentationURL)}); }},
    {"SourceURLsOfStrings", "ks12.oscSourceURLs", json::array({"https://a.example/osc"}),
     [](const ConverterModel& m, auto&) { EXPECT_EQ(m.osc().oscSourceURLs(), std::vector<std::string>{"https://a.example/osc"}); }},
    {"FetchedAsText", "ks12.oscFetched", "/global/play", [](const ConverterModel& m, auto&) { EXPECT_TRUE(m.osc().oscFetchedCommands().empty()); }},
    {"LyricDefaultsEmptyList", "ks12.lyricDefaults.v2", dataOf(json::array()),
     [](const ConverterModel& m, auto&) { EXPECT_TRUE(m.laneDefaults().lyricDefaults().empty()); }},
    {"LyricDefaultsMissingStrip", "ks12.lyricDefaults.v2",
     dataOf(json::array({{{"id", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}, {"name", "Mine"}}})),
     [](const ConverterModel& m, auto&) {
         // The stored entry lacks "strip", and the result is the two built-in entries with no
         // trace of "Mine": one incomplete entry costs the whole list. The size is asserted first
         // because the lines below index into it.
         ASSERT_EQ(m.laneDefaults().lyricDefaults().size(), 2u);
         EXPECT_EQ(m.laneDefaults().lyricDefaults()[0].name, "Lyrics +LYRICS [top+2] [small]");
         EXPECT_TRUE(m.laneDefaults().lyricDefaults()[0].strip);
         EXPECT_EQ(m.laneDefaults().lyricDefaults()[1].name, "Numbers +LYRICS [top+1] [tiny]");
         EXPECT_FALSE(m.laneDefaults().lyricDefaults()[1].strip);
     }},
    {"LyricDefaultsAsAnArrayNotData", "ks12.lyricDefaults.v2", json::array(),
     [](const ConverterModel& m, auto&) { EXPECT_EQ(m.laneDefaults().lyricDefaults().size(), 2u); }},
    {"CommandLibraryUndecodable", "ks12.commandLibrary.v1", "{not json",
     [](const ConverterModel& m, auto&) { EXPECT_TRUE(m.laneDefaults().commandLibrary().empty()); }},
    {"LaneDefaultsStored", "ks12.customLaneDefaults.v2",
     dataOf(json::array({{{"id", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}, {"name", "Lights +OSC"}}})),
     [](const ConverterModel& m, auto&) {
         // A first start also yields one custom lane default, so the size alone proves little; the
         // name shows that the stored entry was used.
         ASSERT_EQ(m.laneDefaults().customLaneDefaults().size(), 1u);
         EXPECT_EQ(m.laneDefaults().customLaneDefaults()[0].name, "Lights +OSC");
     }},
    {"TogglesOfTen", "ks12.tracks", json::array({true, false, true, true, false, true, true, false, true, true}),
     [](const ConverterModel& m, auto&) {
         // Click, loop guide and lyrics are expected to be the opposite of their first-start
         // values, so these three show that the stored list was really read.
         EXPECT_FALSE(m.settings().controlTracks().trkClick());
         EXPECT_TRUE(m.settings().controlTracks().trkGuide());
         EXPECT_FALSE(m.settings().controlTracks().trkLoopGuide());
         EXPECT_TRUE(m.settings().controlTracks().trkJumpGuide());
         EXPECT_TRUE(m.settings().controlTracks().trkLyrics());
         EXPECT_FALSE(m.settings().controlTracks().trkNumbers());
     }},
    {"TogglesOfEightKeepTheJumpGuideOff", "ks12.tracks", json::array({true, true, true, true, true, false, false, true}),
     [](const ConverterModel& m, auto& d) {
         // An eight-entry list is still accepted: the jump guide is off and numbers are on, both
         // unlike a first start. The stored list is then rewritten with ten entries.
         EXPECT_FALSE(m.settings().controlTracks().trkJumpGuide());
         EXPECT_TRUE(m.settings().controlTracks().trkNumbers());
         EXPECT_EQ(d.object("ks12.tracks")->size(), 10u);
     }},
    {"TogglesOfSeven", "ks12.tracks", json::array({true, false, true, false, false, true, true}),
     [](const ConverterModel& m, auto&) {
         // Seven entries are not taken as toggles; the expected values are those of a first start.
         EXPECT_TRUE(m.settings().controlTracks().trkClick());
         EXPECT_TRUE(m.settings().controlTracks().trkGuide());
         EXPECT_FALSE(m.settings().controlTracks().trkLyrics());
     }},
    {"TogglesWithAString", "ks12.tracks", json::array({true, false, true, false, false, true, true, "x", true, true}),
     [](const ConverterModel& m, auto&) {
         // Ten entries, but one is a string; click and guide are expected on, as with nothing
         // stored.
         EXPECT_TRUE(m.settings().controlTracks().trkClick());
         EXPECT_TRUE(m.settings().controlTracks().trkGuide());
     }},
    {"ClickOutZero", "ks12.clickOut", 0, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().clickOutput(), Output::ext(1)); }},
    {"ClickOutStereoFour", "ks12.clickOut", 1004, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().clickOutput(), Output::extStereo(4)); }},
    {"ClickOutMain", "ks12.clickOut", -1, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().clickOutput(), Output::master()); }},
    {"ClickOutAsText", "ks12.clickOut", "9", [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().clickOutput(), Output::ext(9)); }},
    {"ClickOutFraction", "ks12.clickOut", 4.7, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().clickOutput(), Output::ext(4)); }},
    {"ClickOutArray", "ks12.clickOut", json::array(), [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().clickOutput(), Output::ext(1)); }},
    {"GuideOutStereo", "ks12.guideOut", 1009, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().guideOutput(), Output::extStereo(9)); }},
    {"TracksOutGroupIsStereoFive", "ks12.tracksOut", -2, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().tracksOutput(), Output::extStereo(5)); }},
    {"TracksOutMono", "ks12.tracksOut", 2, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.settings().tracksOutput(), Output::ext(2)); }},
    {"OffsetAsText", "ks12.oscOffset", "0.5", [](const ConverterModel& m, auto& d) {
         EXPECT_EQ(m.osc().oscOffset(), 0.5);
         // Start-up replaces the text "0.5" with the number 0.5. The comparison tells them apart,
         // since a JSON string never equals a JSON number.
         EXPECT_EQ(d.object("ks12.oscOffset"), json(0.5));
     }},
    {"OffsetOtherText", "ks12.oscOffset", "abc", [](const ConverterModel& m, auto&) { EXPECT_EQ(m.osc().oscOffset(), 0); }},
    {"OffsetBoolean", "ks12.oscOffset", true, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.osc().oscOffset(), 1); }},
    {"OscCommandNumber", "ks12.osc", 5, [](const ConverterModel& m, auto&) { EXPECT_EQ(m.osc().oscCommand(), ""); }},
    {"OscCommandText", "ks12.osc", "/global/play", [](const ConverterModel& m, auto&) { EXPECT_EQ(m.osc().oscCommand(), "/global/play"); }},
    {"PresetsWithANumber", "ks12.oscPresets", json::array({"/a", 1}), [](const ConverterModel& m, auto&) { EXPECT_TRUE(m.osc().oscUserPresets().empty()); }},
    {"TrackNamesKnownAndUnknown", "ks12.trackNames", json{{"TEMPO", "BPM"}, {"FOO", "BAR"}},
     [](const ConverterModel& m, auto& d) {
         // The known name TEMPO takes the stored "BPM". FOO is dropped from the model, which still
         // has its eight names, and from the stored object too.
         EXPECT_EQ(m.places().trackName("TEMPO"), "BPM");
         EXPECT_FALSE(m.places().trackNames().count("FOO"));
         EXPECT_EQ(m.places().trackNames().size(), 8u);
         EXPECT_FALSE(d.object("ks12.trackNames")->contains("FOO"));
     }},
    {"TrackNamesWithANumber", "ks12.trackNames", json{{"TEMPO", "BPM"}, {"CLICK", 3}},
     [](const ConverterModel& m, auto&) { EXPECT_EQ(m.places().trackName("TEMPO"), "TEMPO"); }},
    {"ActivePlaceGarbage", "ks12.activeReturnPlace", "not a uuid", [](const ConverterModel& m, auto& d) {
         // Text that is no UUID leaves no active place, and start-up removes the key. The next
         // case differs: a well-formed id that matches no place stays stored.
         EXPECT_FALSE(m.places().activePlaceID());
         EXPECT_FALSE(d.object("ks12.activeReturnPlace"));
     }},
    {"ActivePlaceUnknownKeepsTheId", "ks12.activeReturnPlace", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
     [](const ConverterModel& m, auto& d) {
         // No place has this id, so the active place falls back to "Main" while the stored id is
         // left untouched.
         EXPECT_EQ(m.places().activePlace().name, "Main");
         EXPECT_EQ(d.object("ks12.activeReturnPlace"), json("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
     }},
    {"ReturnPlacesEmptyList", "ks12.returnPlaces", dataOf(json::array()), [](const ConverterModel& m, auto& d) {
         // An empty list does not leave the model without places: one is created and also written
         // back as JSON text, which the parse below reads again.
         ASSERT_EQ(m.places().returnPlaces().size(), 1u);
         EXPECT_EQ(m.places().returnPlaces()[0].returns[0].name, "TRACKS +G:TRACKS");
         EXPECT_EQ(json::parse(d.string("ks12.returnPlaces").value()).size(), 1u);
     }},
    {"ControlsExpanded", "ks12.ctrlExpanded", true,
     [](const ConverterModel& m, auto&) { EXPECT_TRUE(m.settings().controlTracks().controlTracksExpanded()); }},
    {"DestinationNumber", "ks12.destination", 5, [](const ConverterModel& m, auto&) { EXPECT_FALSE(m.settings().destination()); }},
    {"DestinationPath", "ks12.destination", "/music/Library", [](const ConverterModel& m, auto&) {
         EXPECT_EQ(m.settings().destination(), std::filesystem::path("/music/Library"));
     }},
    {"CueOrderWithANumber", "ks12.cueOrder", json::array({"VERSE", 2}), [](const ConverterModel& m, auto&) { EXPECT_TRUE(m.songChoices().cueOrder().empty()); }},
    {"VoiceOverridesUndecodable", "ks12.songVoiceOverride", "[1,2", [](const ConverterModel& m, auto& d) {
         // The text lacks its closing bracket. The model starts with no overrides, but the stored
         // text is kept as it was and not overwritten with an empty map.
         EXPECT_TRUE(m.songChoices().songVoiceOverride().empty());
         EXPECT_EQ(d.object("ks12.songVoiceOverride"), json("[1,2"));
     }},
    {"VoiceOverridesStored", "ks12.songVoiceOverride", dataOf(json{{"/music/Song/Song.als", "Stock/English"}}),
     [](const ConverterModel& m, auto&) {
         // The parentheses around the map are needed: without them the preprocessor would split
         // the macro's arguments at the commas inside the braces.
         EXPECT_EQ(m.songChoices().songVoiceOverride(), (std::map<std::string, std::string>{{"/music/Song/Song.als", "Stock/English"}}));
     }},
};

// The generator names each test after its case, for example
// Cases/StoredSettings.BecomeTheModelsValues/ClickOutZero, so a single row can be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Cases, StoredSettings, ::testing::ValuesIn(kStoredCases),
                         [](const ::testing::TestParamInfo<StoredCase>& testCase) { return testCase.param.name; });

// Pins the values used when no key exists. They differ from the fallbacks for unusable values: a
// missing click output gives ext(3) but a stored array gives ext(1), and a missing offset gives
// 0.125 but the text "abc" gives 0.
TEST(ModelStartup, FirstStartWithNothingStored)
{
    ModelHarness harness("first");
    const ConverterModel& model = harness.start();
    EXPECT_EQ(model.settings().clickOutput(), Output::ext(3));
    EXPECT_EQ(model.settings().guideOutput(), Output::ext(7));
    EXPECT_EQ(model.settings().tracksOutput(), Output::extStereo(5));
    const ControlTrackSettings& tracks = model.settings().controlTracks();
    EXPECT_TRUE(tracks.trkClick() && tracks.trkGuide() && tracks.trkLoopGuide() && tracks.trkJumpGuide());
    EXPECT_FALSE(tracks.trkLyrics() || tracks.trkNumbers());
    EXPECT_TRUE(tracks.cuesGenerateVoice());
    EXPECT_EQ(model.osc().oscOffset(), 0.125);
    ASSERT_EQ(model.places().returnPlaces().size(), 1u);
    EXPECT_EQ(model.places().returnPlaces()[0].name, "Main");
    // 1005 is the stored code for the same stereo output that tracksOutput() reports above as
    // extStereo(5).
    EXPECT_EQ(model.places().returnPlaces()[0].returns[0].outputCode, 1005);
    EXPECT_EQ(model.soundLibrary().guidePackURL(), selvy::GuidePack::guideSamplesFolderURL(harness.userLibrary()));
    EXPECT_EQ(model.soundLibrary().guideVoice(), "Stock/English");
    EXPECT_EQ(model.laneDefaults().customLaneDefaults().size(), 1u);
    EXPECT_TRUE(model.laneDefaults().commandLibrary().empty());
    EXPECT_TRUE(model.soundLibrary().didFinishInit());
    // Nothing in this test writes the library file, so it has to come from start-up itself.
    EXPECT_TRUE(std::filesystem::exists(harness.soundLibraryFile()));
}

// The first start may convert and migrate what it finds; a second one over that result has to
// leave both files identical byte for byte. The snapshots are therefore taken after the first run,
// not after seeding.
TEST(ModelStartup, ASecondStartChangesNoStoredByte)
{
    ModelHarness harness("second");
    harness.installStockPacks(true);
    selvy::UserDefaults& defaults = harness.defaults();
    defaults.set("ks12.tracks", json::array({true, false, true, true, false, true, true, false, true, true}));
    // Numbers stored as text, along with the older keys below, give the first start something to
    // convert, so the comparison covers more than values already in their final form.
    defaults.set("ks12.clickOut", "4");
    defaults.set("ks12.oscOffset", "0.25");
    defaults.set("ks12.guideVoice", "English");
    defaults.set("ks12.returns", dataOf(json::array({{{"id", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}, {"name", "KEYS"}, {"outputCode", 1003}}})));
    defaults.set("ks12.template", "/old/template.als");
    defaults.set("ks12.trackNames", json{{"TEMPO", "BPM"}});
    defaults.set("ks12.songVoiceOverride", dataOf(json{{"/music/A/A.als", "Stock/English"}}));
    defaults.set("ks12.previewCacheBudgetMB", 512);
    harness.start();
    harness.stop();
    const std::string defaultsAfterFirst = readFileBytes(harness.defaultsFile());
    const std::string libraryAfterFirst = readFileBytes(harness.soundLibraryFile());
    // Two empty reads would compare as equal, so the snapshot has to hold something before it can
    // prove anything.
    ASSERT_FALSE(libraryAfterFirst.empty());

    const ConverterModel& model = harness.start();
    EXPECT_EQ(readFileBytes(harness.defaultsFile()), defaultsAfterFirst);
    EXPECT_EQ(readFileBytes(harness.soundLibraryFile()), libraryAfterFirst);
    // Unchanged bytes could also mean that values were lost in the first run, so the seeded values
    // are checked in the second model: "4" as ext(4), "0.25" as 0.25, and the older return list as
    // KEYS in the first place.
    EXPECT_EQ(model.settings().clickOutput(), Output::ext(4));
    EXPECT_EQ(model.osc().oscOffset(), 0.25);
    EXPECT_FALSE(model.settings().controlTracks().trkClick());
    EXPECT_EQ(model.places().trackName("TEMPO"), "BPM");
    EXPECT_EQ(model.places().returnPlaces()[0].returns[0].name, "KEYS");
    EXPECT_EQ(harness.defaults().object("ks12.previewCacheBudgetMB"), json(512));
}

// Older return and rule lists are merged into one place called "Main" on the first start. Later
// starts have to use the stored places, even though the older return list is still there.
TEST(ModelStartup, LegacyKeysMigrateOnce)
{
    ModelHarness harness("legacy");
    selvy::UserDefaults& defaults = harness.defaults();
    defaults.set("ks12.template", "/old/template.als");
    defaults.set("ks12.returns", dataOf(json::array({{{"id", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}, {"name", "KEYS"}, {"outputCode", 1003}}})));
    defaults.set("ks12.returnRules", dataOf(json::array({{{"id", "1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}, {"pattern", "KEYS _"}, {"replacement", "KEYS"}}})));
    harness.start();
    harness.stop();
    // The checks below go through harness.defaults() again, so they see the reopened store and do
    // not depend on the reference taken before.
    harness.reopenDefaults();
    EXPECT_FALSE(harness.defaults().object("ks12.template"));
    const auto stored = json::parse(harness.defaults().string("ks12.returnPlaces").value());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["name"], "Main");
    EXPECT_EQ(stored[0]["returns"][0]["name"], "KEYS");
    EXPECT_EQ(stored[0]["rules"][0]["pattern"], "KEYS _");
    // The old keys stay; the stored places win from now on, so a later edit is not undone.
    EXPECT_TRUE(harness.defaults().object("ks12.returns"));
    // Stands for a later edit, made while no model is running. ks12.returns still holds KEYS, so a
    // second migration would bring back "Main" in place of "Club".
    harness.defaults().set("ks12.returnPlaces", dataOf(json::array({{{"id", "2A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}, {"name", "Club"},
                                                                     {"returns", json::array()}, {"rules", json::array()}}})));
    const ConverterModel& model = harness.start();
    ASSERT_EQ(model.places().returnPlaces().size(), 1u);
    EXPECT_EQ(model.places().returnPlaces()[0].name, "Club");
}

// The library file names a pack folder that was never created, while the older ks12.guidePack key
// names one that exists. Start-up has to take the existing one and save that choice in the library
// file.
TEST(ModelStartup, AnOlderPackSettingIsTakenWhenTheLibrarysPackIsGone)
{
    ModelHarness harness("pack");
    const auto older = harness.root() / "Old Guide Pack";
    std::filesystem::create_directories(older);
    selvy::SoundLibrary library;
    library.packPath = (harness.root() / "Deleted Pack").string();
    // The app folder is created before the save so that the library file has a place to go.
    std::filesystem::create_directories(selvy::GuidePack::appFolder(harness.userLibrary()));
    selvy::SoundLibrary::save(library, harness.userLibrary());
    harness.defaults().set("ks12.guidePack", older.string());
    const ConverterModel& model = harness.start();
    EXPECT_EQ(model.soundLibrary().guidePackURL(), older);
    // Loaded from disk again, because the model's own value would not show that the choice was
    // saved.
    EXPECT_EQ(selvy::SoundLibrary::load(harness.userLibrary()).packPath, older.string());
}

// Only "Kept" exists on disk, so only it is restored. The stored list still has both paths
// afterwards: filtering applies to the model, not to the store.
TEST(ModelStartup, RestoresOnlySourceFoldersThatStillExist)
{
    ModelHarness harness("sources");
    const auto kept = harness.root() / "Kept";
    std::filesystem::create_directories(kept);
    const json stored = json::array({(harness.root() / "Gone").string(), kept.string()});
    harness.defaults().set("ks12.sourceFolders", stored);
    const ConverterModel& model = harness.start();
    EXPECT_EQ(model.sourceFolders().restoredSourceFolders(), std::vector<std::filesystem::path>{kept});
    EXPECT_EQ(harness.defaults().object("ks12.sourceFolders"), stored);
}

TEST(ModelStartup, TheTransferAndCueGroupsSurviveTheAppFolderMove)
{
    // The app folder lies in Live's default User Library while the configured one has none:
    // start-up moves it, and the user's AbleSet transfer and cue groups must come along.
    ModelHarness harness("move");
    const auto standard = selvy::GuidePack::standardUserLibraryURL();
    selvy::SoundLibrary old;
    old.ableSet.settings = true;
    old.ableSet.scripting = false;
    old.guideCueGroups = {selvy::SoundLibrary::CueGroup{selvy::Uuid::random(), "Mine", 5, {"VERSE", "CHORUS"}}};
    std::filesystem::create_directories(selvy::GuidePack::appFolder(standard));
    selvy::SoundLibrary::save(old, standard);
    // Confirms the starting point: the file is in the standard library before the start, so what
    // the model shows later can have come from there.
    ASSERT_TRUE(std::filesystem::exists(selvy::SoundLibrary::fileURL(standard)));

    const ConverterModel& model = harness.start();
    EXPECT_EQ(model.soundLibrary().ableSetTransfer(), old.ableSet);
    EXPECT_EQ(model.soundLibrary().guideCueGroups(), old.guideCueGroups);
    // The model's values show what is in memory; this load shows that they also reached the file
    // in the configured library.
    const selvy::SoundLibrary moved = selvy::SoundLibrary::load(harness.userLibrary());
    EXPECT_EQ(moved.ableSet, old.ableSet);
    EXPECT_EQ(moved.guideCueGroups, old.guideCueGroups);
    std::filesystem::remove_all(standard.parent_path().parent_path());
}

// Entries are keyed by the path of a set. When the nested path is gone and Song.als lies directly
// in the song folder, an entry for the nested path moves to the current one.
TEST(ModelStartup, PerSongEntriesFollowFlattenedSets)
{
    ModelHarness harness("flatten");
    const auto song = harness.root() / "Song";
    std::filesystem::create_directories(song);
    // The content is only a placeholder; "Song Project" is never created, so the nested path does
    // not exist.
    testing::writeFileBytes(song / "Song.als", "x");
    const std::string nested = (song / "Song Project" / "Song.als").string();
    const std::string current = (song / "Song.als").string();
    // Both paths have an entry here, so they collide on the current path: "Current" wins and "Old"
    // is dropped. In the next map only the nested path has one, so "sig" is carried over.
    harness.defaults().set("ks12.songVoiceOverride", dataOf(json{{nested, "Old"}, {current, "Current"}}));
    harness.defaults().set("ks12.timingWarningDismissed", dataOf(json{{nested, "sig"}}));
    const ConverterModel& model = harness.start();
    EXPECT_EQ(model.songChoices().songVoiceOverride(), (std::map<std::string, std::string>{{current, "Current"}}));
    EXPECT_EQ(model.songChoices().timingWarningDismissed(), (std::map<std::string, std::string>{{current, "sig"}}));
}

}  // namespace
}  // namespace kestrova
