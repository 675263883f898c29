// The facts of a built set that only the song card reads.
#include "cards/SetFacts.h"

#include "racks/RackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace cards;

namespace {

// Start and colour are strings so that a test can also pass values that are not numbers, such as
// "x" or "12a".
std::string sectionClip(const std::string& start, const std::string& color, const std::string& name = "Verse")
{
    return "<MidiClip Id=\"0\"><CurrentStart Value=\"" + start + "\"/><Name Value=\"" + name + "\"/><Color Value=\"" + color +
           "\"/></MidiClip>";
}

}  // namespace

TEST(SetFacts, LiveMajorComesFromTheCreator)
{
    struct Case {
        const char* creator;
        std::optional<int64_t> major;
    };
    // The major is the first number after "Ableton Live", and any run of white space may stand
    // between the words. "live" in lower case is not accepted. The 20-digit number does not fit 64
    // bits and gives no major instead of a wrapped or clamped one.
    for (const Case& c : std::vector<Case>{{"Ableton Live 12.1.5", 12},
                                           {"Ableton Live 11.3.21", 11},
                                           {"Ableton Live 9 Suite", 9},
                                           {"Ableton  Live\t10.1", 10},
                                           {"Ableton live 12", std::nullopt},
                                           {"Ableton Live", std::nullopt},
                                           {"Ableton Live 99999999999999999999", std::nullopt}}) {
        const auto set = ALSDocument::parse(std::string("<Ableton Creator=\"") + c.creator + "\"><LiveSet/></Ableton>", "t");
        EXPECT_EQ(liveMajor(set.root()), c.major) << c.creator;
    }
    // A set without the Creator attribute gives no major either.
    EXPECT_FALSE(liveMajor(ALSDocument::parse("<Ableton><LiveSet/></Ableton>", "t").root()));
}

TEST(SetFacts, SectionColoursByTheirClipsStart)
{
    // The clips with start "x" and colour "12a" are skipped without losing the ones after them,
    // while -1 is kept as a colour. Of the two clips at beat 48, the later one supplies the 9.
    const auto set = test::parseSet(test::trackXML("MidiTrack", "SECTIONS +CC",
                                                   sectionClip("0", "12") + sectionClip("16", "-1") + sectionClip("32", "12a") +
                                                       sectionClip("x", "3") + sectionClip("48", "+7") + sectionClip("48", "9")));
    using music::BeatPosition;
    EXPECT_EQ(sectionColorsByBeat(set.root()),
              (std::map<BeatPosition, int64_t>{{BeatPosition::fromBeats(0), 12}, {BeatPosition::fromBeats(16), -1}, {BeatPosition::fromBeats(48), 9}}));
    // A clip on a track of another name does not count.
    EXPECT_TRUE(sectionColorsByBeat(test::parseSet(test::trackXML("MidiTrack", "Other", sectionClip("0", "1"))).root()).empty());
}

TEST(SetFacts, SectionColoursAreKeyedByTheTickTheClipStartsOn)
{
    // A start saved a hair off the grid is the grid's beat; the later clip on one tick wins.
    const auto set = test::parseSet(test::trackXML("MidiTrack", "SECTIONS +CC",
                                                   sectionClip("15.99999999", "3") + sectionClip("16", "4") + sectionClip("16.5", "5")));
    const std::map<music::BeatPosition, int64_t> colors = sectionColorsByBeat(set.root());
    EXPECT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors.at(music::BeatPosition::fromBeats(16)), 4);
    EXPECT_EQ(colors.at(music::BeatPosition::fromBeats(16.5)), 5);
}

// The family is the middle part of "New Click - family - sound". Letter case and extra blanks do
// not matter, but "New Click-Wood" without the spaced dashes gives no family. A pad whose sample
// names none is passed over and the next is tried, which is how QUARTER supplies "Classic".
TEST(SetFacts, ClickFamilyComesFromTheFirstSampleThatNamesOne)
{
    EXPECT_EQ(clickFamilyFromPads({{"ACCENT", "New Click - Woodblock - Accent"}}), "Woodblock");
    EXPECT_EQ(clickFamilyFromPads({{"ACCENT", "New Click-Wood"}}), "");
    EXPECT_EQ(clickFamilyFromPads({{"ACCENT", "Click Accent"}, {"QUARTER", "new click -  Classic  - Quarter"}}), "Classic");
    EXPECT_EQ(clickFamilyFromPads({{"ACCENT", ""}}), "");
    EXPECT_EQ(clickFamilyFromPads({}), "");
}

TEST(SetFacts, ClickFamilyComesFromTheSampleNameElseItsClickFolder)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> padFiles;
        const char* family;
    };
    const std::string stock = "/Users/me/Music/Ableton/User Library/SelvyCore/Click Samples/";
    // Without the old name form, the family is the folder below "Click Samples", or the one below
    // "Click Tracks" if that comes between; neither of these two is a family itself. The file name
    // must also be a click sound, so "readme.wav" gives nothing. Names are tried over all pads
    // before folders: QUARTER's "Cowbell" wins although ACCENT comes first and lies in "Classic".
    const std::vector<Case> cases = {
        {"stock layout", {{"ACCENT", stock + "Classic/accent.wav"}, {"QUARTER", stock + "Classic/quarter.wav"}}, "Classic"},
        {"pack's Click Tracks folder", {{"ACCENT", stock + "Click Tracks/Wood/Accent.wav"}}, "Wood"},
        {"loose in Click Tracks", {{"ACCENT", stock + "Click Tracks/accent.wav"}}, ""},
        {"loose in Click Samples", {{"ACCENT", stock + "accent.wav"}}, ""},
        {"folder in any letter case", {{"ACCENT", "/L/click samples/Beep/accent.wav"}}, "Beep"},
        {"no click sound in the name", {{"ACCENT", stock + "Classic/readme.wav"}}, ""},
        {"outside Click Samples", {{"ACCENT", "/Users/me/Samples/Classic/accent.wav"}}, ""},
        {"old name form", {{"ACCENT", "Samples/Imported/New Click - Woodblock - Accent.wav"}}, "Woodblock"},
        {"name form wins over a folder",
         {{"ACCENT", stock + "Classic/accent.wav"}, {"QUARTER", stock + "Mixed/New Click - Cowbell - Quarter.wav"}}, "Cowbell"},
        {"empty files", {{"ACCENT", ""}, {"QUARTER", ""}}, ""},
        {"no pads", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(clickFamilyFromPadFiles(c.padFiles), c.family) << c.what;
    EXPECT_EQ(clickFamilyFromFolder(stock + "Classic/sixteenth-2.wav"), "Classic") << "Live's copy number is no part of the sound";
}

TEST(SetFacts, GuidePadNamesAreSortedUniqueAndUpperCased)
{
    // A pad without a note. It must not be listed, so BRIDGE is missing from the expected names.
    const std::string noNotePad = "<DrumBranch Id=\"0\"><Name><EffectiveName Value=\"Bridge\"/></Name></DrumBranch>";
    const std::string rack = test::drumRackXML(test::drumPadXML("Verse {2}", 36) + test::drumPadXML("VERSE", 37) +
                                               test::drumPadXML("Chorus", 38) + test::drumPadXML("", 39) + noNotePad);
    const auto set = test::parseSet(test::trackXML("MidiTrack", "+GUIDE", "", rack) +
                                    test::trackXML("MidiTrack", "+GUIDE 2", "", test::drumRackXML(test::drumPadXML("Outro", 40))));
    // "Verse {2}" and "VERSE" fall together once the braces are dropped and the letters
    // upper-cased, and the pad with an empty name adds no entry. OUTRO is missing because it sits
    // on "+GUIDE 2", which is not the guide lane.
    EXPECT_EQ(guidePadNames(set.root()), (std::vector<std::string>{"CHORUS", "VERSE"}));
    // The same rack on a track called CLICK gives no names, so it is the track's name that
    // decides.
    EXPECT_TRUE(guidePadNames(test::parseSet(test::trackXML("MidiTrack", "CLICK", "", rack)).root()).empty());
}

TEST(SetFacts, TempoPointsKeepTheLastEventOfABeat)
{
    // The envelope belongs to the tempo because its PointeeId 8 equals the Id of the tempo's
    // AutomationTarget; the two numbers must be changed together.
    const std::string tempo =
        "<MasterTrack><AutomationEnvelopes><Envelopes><AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"8\"/>"
        "</EnvelopeTarget><Automation><Events><FloatEvent Id=\"0\" Time=\"-63072000\" Value=\"120\"/>"
        "<FloatEvent Id=\"1\" Time=\"0\" Value=\"124\"/><FloatEvent Id=\"2\" Time=\"32\" Value=\"90\"/></Events></Automation>"
        "</AutomationEnvelope></Envelopes></AutomationEnvelopes><DeviceChain><Mixer><Tempo><Manual Value=\"120\"/>"
        "<AutomationTarget Id=\"8\"/></Tempo></Mixer></DeviceChain></MasterTrack>";
    const auto set = test::parseSet("", tempo);
    // The event far before the song gets no point of its own: beat 0 carries 124 from the event at
    // time 0, not the earlier 120.
    EXPECT_EQ(distinctTempoPoints(set.root()), (std::vector<TempoMap::Point>{{0, 124}, {32, 90}}));
}

TEST(SetFacts, FileReadersGiveNoneForFilesThatAreNoSets)
{
    test::TempDir dir;
    // This file exists but holds no set. The readers must answer with no value or an empty list,
    // as they do for a missing file, and not let an error out.
    test::writeBytes(dir / "plain.als", "plain text");
    EXPECT_FALSE(guideLaneKindOfSet(dir / "missing.als"));
    EXPECT_FALSE(guideLaneKindOfSet(dir / "plain.als"));
    EXPECT_FALSE(clickLaneKindOfSet(dir / "plain.als"));
    EXPECT_TRUE(readGuidePadNames(dir / "plain.als").empty());
    EXPECT_TRUE(readSetCustomLanes(dir / "plain.als").empty());

    const auto set = test::parseSet(test::trackXML("MidiTrack", "CLICK", "", test::drumRackXML(test::clickPadsXML())) +
                                    test::trackXML("MidiTrack", "+GUIDE", "", test::drumRackXML(test::drumPadXML("Verse", 36))));
    // Written to disk so that the file readers have a real set to open. The lane kind read from
    // the file must then match the one taken from the set in memory.
    set.write(dir / "song.als");
    EXPECT_EQ(guideLaneKindOfSet(dir / "song.als"), liveset::GuideLaneKind::drumRack);
    EXPECT_EQ(clickLaneKindOfSet(dir / "song.als"), racks::ClickLaneKind::drumRack);
    EXPECT_EQ(clickLaneKind(set.root()), racks::ClickLaneKind::drumRack);
    EXPECT_EQ(readGuidePadNames(dir / "song.als"), std::vector<std::string>{"VERSE"});
}

}  // namespace selvy
