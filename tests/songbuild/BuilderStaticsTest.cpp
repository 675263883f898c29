/*
 * Checks the small helpers of the song builders one at a time, without running a whole build. The
 * lookup, name and element tests pass values in memory and compare the results, with the edge of
 * each rule among the inputs. One test goes the full way round: it writes sections, locators and
 * meters into a template set, saves it and reads them back from disk. The last group copies the
 * same devices into two equal sets in two ways and compares the resulting XML. The tests share no
 * state.
 */
#include "songbuild/BuildNames.h"
#include "support/BeatLiterals.h"
#include "songbuild/ControlRacks.h"
#include "songbuild/CueLookups.h"
#include "songbuild/ElementLists.h"
#include "racks/SetReaders.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/StructureWriters.h"
#include "songbuild/TempoAndMeterWriters.h"
#include "songbuild/BuildFixtures.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace selvy {

namespace fs = std::filesystem;
using liveset::TimedName;
using selvy::music::operator""_beat;


TEST(CueLookups, HasCueLooksFourBeatsEitherWayIgnoringCase)
{
    const std::vector<TimedName> at36 = {{36_beat, "CHORUS"}};
    const std::vector<TimedName> at28 = {{28_beat, "chorus"}};
    const std::vector<TimedName> late = {{36.5_beat, "CHORUS"}};
    EXPECT_TRUE(songbuild::hasCue(at36, "Chorus", 32));
    EXPECT_TRUE(songbuild::hasCue(at28, "Chorus", 32));
    EXPECT_FALSE(songbuild::hasCue(late, "Chorus", 32));
    EXPECT_FALSE(songbuild::hasCue(at36, "Verse", 36));
    EXPECT_FALSE(songbuild::hasCue({}, "Chorus", 32));
}

TEST(CueLookups, NearestPointTakesTheFirstOfEquallyNearPoints)
{
    const std::vector<TempoMap::Point> points = {{8, 100}, {12, 120}};
    // Beat 10 is 2 away from both points, so list order decides and 8 wins. At 11 the distances
    // are 3 and 1, so 12 wins.
    EXPECT_EQ(songbuild::nearestPoint(points, 10), (TempoMap::Point{8, 100}));
    EXPECT_EQ(songbuild::nearestPoint(points, 11), (TempoMap::Point{12, 120}));
    EXPECT_EQ(songbuild::nearestPoint(std::vector<TempoMap::Point>{}, 10), std::nullopt);
}

TEST(CueLookups, GuideStemFileTakesTheFirstAudioFileNamedGuide)
{
    const std::set<std::string> extensions = {"wav", "aif", "m4a"};
    // Extensions are compared without regard to case, so ".WAV" passes. "._Guide.wav" has an audio
    // extension but is passed over, as macOS gives such names to metadata files, and "Guide.txt"
    // is no audio. Of the two files left, the earlier one is taken.
    EXPECT_EQ(songbuild::guideStemFile({"/d/._Guide.wav", "/d/Guide.txt", "/d/Guide - Female.WAV", "/d/guide.aif"}, extensions),
              fs::path("/d/Guide - Female.WAV"));
    EXPECT_EQ(songbuild::guideStemFile({"/d/Drums.wav", "/d/Guidebook.flac"}, extensions), std::nullopt);
}

TEST(CueLookups, CueEntriesConvertBothWaysKeepingOrder)
{
    // The later beat comes first on purpose, so a conversion that sorted its rows would fail.
    const std::vector<TimedName> rows = {{16_beat, "VERSE"}, {4_beat, "INTRO"}};
    const std::vector<songbuild::CueEntry> entries = songbuild::cueEntries(rows);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (songbuild::CueEntry{"VERSE", 16, std::nullopt}));
    EXPECT_EQ(songbuild::cueNamesAndBeats(entries), rows);
    // Shifting moves only the beat, from 0 to 4. The name and the recording's path have to come
    // through unchanged.
    const auto shifted = songbuild::shiftedCueEntries({{"ONE", 0, fs::path("/r/one.wav")}}, 4);
    EXPECT_EQ(shifted.front(), (songbuild::CueEntry{"ONE", 4, fs::path("/r/one.wav")}));
}

TEST(BuildNames, CountInsLocatorsAndLyricLanes)
{
    for (const char* name : {"Count-In", "COUNT IN 2", "countin", "count-in 2", " - Count In"}) EXPECT_TRUE(songbuild::isCountInName(name)) << name;
    for (const char* name : {"Count Off", "Encounter", "Intro"}) EXPECT_FALSE(songbuild::isCountInName(name)) << name;

    EXPECT_EQ(songbuild::plainLocatorName("  >> Verse 2 "), "Verse 2");
    EXPECT_EQ(songbuild::lyricLaneMatchKey("Lead Vocal +LYRICS [main]"), "lead vocal");
    using Lane = liveset::LoopLyrics::ChartLane;
    // The name is trimmed before the suffix is added. A name that already ends in the suffix, in
    // whatever case, is kept as it is and gets no second one.
    EXPECT_EQ(songbuild::chartLaneTrackName(Lane::make("  Chords  ", liveset::LoopLyrics::ChartContent::chords)), "Chords +LYRICS");
    EXPECT_EQ(songbuild::chartLaneTrackName(Lane::make("Lead +lyrics", liveset::LoopLyrics::ChartContent::lyrics)), "Lead +lyrics");
    // VERSE comes first because the names keep the byte order of their original spelling, where a
    // capital V precedes a small i. Sorted after upper-casing, INTRO would lead.
    EXPECT_EQ(songbuild::upperCasedNames({"intro", "Verse"}), (std::vector<std::string>{"VERSE", "INTRO"}));
}

TEST(BuildNames, SplitsAndIntegers)
{
    EXPECT_EQ(songbuild::splitAtColonOrSlash("6/8"), (std::vector<std::string>{"6", "8"}));
    // One split is used up at the first colon, so the rest stays whole, with its second colon and
    // its slash.
    EXPECT_EQ(songbuild::splitAtColonOrSlash("a::b/c", {.maxSplits = 1}), (std::vector<std::string>{"a", ":b/c"}));
    EXPECT_EQ(songbuild::splitAtColonOrSlash("a::b", {.omitEmpty = false}), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(songbuild::splitAtBlankDashUnderscore("Verse-1_a b"), (std::vector<std::string>{"Verse", "1", "a", "b"}));
    EXPECT_EQ(songbuild::splitAtNonDigits("v12 x3.5"), (std::vector<std::string>{"12", "3", "5"}));
    // An entry counts only if all of it is a whole number: a sign is accepted, but "4.0" is
    // dropped rather than rounded.
    EXPECT_EQ(songbuild::intsIn({"12", "x", "-3", "4.0", "+7"}), (std::vector<int64_t>{12, -3, 7}));
}

TEST(ElementLists, MissingNumbersAndClipFinders)
{
    // Both ends belong to the range, so 40 is reported. A range whose end lies before its start
    // gives an empty list.
    EXPECT_EQ(songbuild::missingNumbers(36, 40, {36, 38}), (std::vector<int64_t>{37, 39, 40}));
    EXPECT_TRUE(songbuild::missingNumbers(5, 4, {}).empty());

    // The first note lies in an element that is no clip and the first MIDI clip has no notes, so
    // only clip 3 qualifies as a note clip. The nodes found below point into this document, so
    // `holder` has to stay alive.
    const auto holder = parseFragment(
        "<Events><Other><KeyTrack><MidiNoteEvent /></KeyTrack></Other><MidiClip Id=\"1\"><Name Value=\"a\" /></MidiClip>"
        "<AudioClip Id=\"2\"><Name Value=\"b\" /></AudioClip><MidiClip Id=\"3\"><KeyTracks><KeyTrack><Notes><MidiNoteEvent />"
        "</Notes></KeyTrack></KeyTracks></MidiClip></Events>",
        "clips");
    const std::vector<pugi::xml_node> children = XMLElement::childElements(holder->document_element());
    EXPECT_EQ(XMLElement::attributeValue(songbuild::firstNoteClip(children), "Id"), "3");
    const auto named = songbuild::firstMatchingClip(children, [](pugi::xml_node c) { return XMLElement::valueAtPath(c, "Name") == "b"; });
    EXPECT_EQ(XMLElement::attributeValue(named, "Id"), "2");
    EXPECT_FALSE(songbuild::firstNoteClip({}));
    // Unlike the clip finder, this counts notes under every given element: one in Other and one in
    // clip 3.
    EXPECT_EQ(songbuild::descendantsOfAll(children, "MidiNoteEvent").size(), 2u);
}

TEST(SetReaders, ReadSectionsLocatorsAndMetersFromASavedSet)
{
    test::TempDir dir;
    songbuild::SongBuilder builder(test::templateSet());
    const std::vector<TimedName> sections = {{0_beat, "Intro"}, {16_beat, "Verse 1"}};
    // Names are stored in upper case, which is why "Intro" reads back as "INTRO".
    songbuild::writeSectionsClips(builder.root(), sections, {}, {}, nullptr, "", 48_beat);
    songbuild::writeSectionLocators(builder.root(), sections, {"Song", "Band", "G", 120, "4/4"}, 48_beat);
    songbuild::writeTimeSignatureClips(builder.root(), {{0, 201}, {32, 302}}, true, 48_beat);
    builder.save(dir / "Song.als");

    EXPECT_EQ(racks::readSectionsClips(dir / "Song.als"), (std::vector<TimedName>{{0_beat, "INTRO"}, {16_beat, "VERSE 1"}}));
    // The first section's locator carries the song title instead of "> INTRO", and the end beat
    // adds SONG END. The template's "Old" locator at 12 must be gone.
    EXPECT_EQ(racks::readLocators(dir / "Song.als"),
              (std::vector<TimedName>{{0_beat, "Song {Band / Key: G}"}, {16_beat, "> VERSE 1"}, {48_beat, "SONG END"}}));
    EXPECT_EQ(racks::readTimeSignatureLabels(dir / "Song.als"),
              (std::vector<liveset::TimeSignatureLabel>{{0, "4/4"}, {32, "6/8"}}));
    // A file that does not exist reads as an empty list, not as an error.
    EXPECT_TRUE(racks::readLocators(dir / "missing.als").empty());
    EXPECT_TRUE(racks::readSectionsClips(dir / "missing.als").empty());
    EXPECT_TRUE(racks::readTimeSignatureLabels(dir / "missing.als").empty());
}

}  // namespace selvy

namespace selvy {
namespace {

/// Template devices copied into several device lists of one set, and whether the set's largest
/// Id lies in the devices the first copy replaces.
struct DeviceCopyCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* templateDevices;
    const char* firstTrackDevices;
};

// GoogleTest finds this by argument type. Without it a failure would print the struct's raw bytes,
// which are mere pointers.
void PrintTo(const DeviceCopyCase& copyCase, std::ostream* out) { *out << copyCase.name; }

class TemplateDeviceCopies : public ::testing::TestWithParam<DeviceCopyCase> {};

// Keeping the largest Id between copies gives the set the Ids a walk per copy gives it.
TEST_P(TemplateDeviceCopies, NumberLikeAWalkPerCopy)
{
    // Three device lists cover the cases: one chosen by the parameter, one with Ids up to 21 and
    // one that is empty.
    const auto set = [](const char* firstDevices) {
        return std::string("<Ableton><LiveSet><Tracks>") + "<MidiTrack Id=\"3\"><Devices>" + firstDevices + "</Devices></MidiTrack>" +
               "<MidiTrack Id=\"4\"><Devices><Simpler Id=\"20\"><Pointee Id=\"21\"/></Simpler></Devices></MidiTrack>" +
               "<MidiTrack Id=\"5\"><Devices/></MidiTrack></Tracks></LiveSet></Ableton>";
    };
    pugi::xml_document model;
    ASSERT_TRUE(model.load_string((std::string("<Devices>") + GetParam().templateDevices + "</Devices>").c_str()));
    std::string results[2];
    // Pass 0 lets each copy find the largest Id itself, and pass 1 keeps it between copies. Each
    // pass parses a fresh document, because copying changes the set.
    for (int shared = 0; shared < 2; ++shared) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(set(GetParam().firstTrackDevices).c_str()));
        // Declared outside the track loop so that it carries over from copy to copy, but inside
        // the pass so that it starts empty for each document.
        std::optional<int64_t> largestId;
        for (pugi::xml_node track : document.child("Ableton").child("LiveSet").child("Tracks").children("MidiTrack")) {
            if (shared == 1) {
                songbuild::copyTemplateDevices(document.first_child(), track.child("Devices"), model.first_child(), largestId);
            } else {
                songbuild::copyTemplateDevices(document.first_child(), track.child("Devices"), model.first_child());
            }
        }
        std::ostringstream text;
        // Raw output without indentation gives one string, so a difference in any Id, element or
        // order fails the comparison.
        document.save(text, "", pugi::format_raw);
        results[shared] = text.str();
    }
    EXPECT_EQ(results[1], results[0]);
}

// In the first case the largest Id, 21, sits in the second track. In the others it is the 900 that
// the first copy removes, so a walk at the second track no longer meets that element, and the kept
// number must still lead to the same Ids.
INSTANTIATE_TEST_SUITE_P(
    ControlRacks, TemplateDeviceCopies,
    ::testing::Values(DeviceCopyCase{"TemplateWithIds", "<Rack Id=\"1\"><Pointee Id=\"2\"/><LomId Value=\"7\"/></Rack>", "<Old Id=\"9\"/>"},
                      DeviceCopyCase{"LargestIdReplacedByTheFirstCopy", "<Rack Id=\"1\"><Pointee Id=\"2\"/></Rack>", "<Old Id=\"900\"/>"},
                      DeviceCopyCase{"TemplateWithoutIdsAndTheLargestReplaced", "<Rack Id=\"0\"><Name Value=\"x\"/></Rack>", "<Old Id=\"900\"/>"},
                      DeviceCopyCase{"TemplateWithNegativeIds", "<Rack Id=\"-4\"/>", "<Old Id=\"900\"/>"}),
    [](const ::testing::TestParamInfo<DeviceCopyCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace selvy
