// Which tracks of a set are control lanes.
#include "settools/SetlistLanes.h"

#include "liveset/SetFixtures.h"
#include "racks/RackFixtures.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy {

using SetlistLanes::ControlLane;

// The match is loose on purpose of these cases: a plus may stand anywhere, case does not matter,
// and a marker may sit inside a longer word, as in "Oscillator Pad". An empty name has neither and
// is no control name.
TEST(SetlistLanes, ControlNamesHoldAPlusOrAMarker)
{
    for (const char* name : {"Click", "Bass+", "Oscillator Pad", "Lights", "+GUIDE", "count-in", "Full Mix"})
        EXPECT_TRUE(SetlistLanes::isControlName(name)) << name;
    for (const char* name : {"Bass", "Keys", ""}) EXPECT_FALSE(SetlistLanes::isControlName(name)) << name;
}

// Of five tracks two are listed. Bass has no control name, and the group and the return are the
// wrong kind despite theirs. In the expected values the first flag is true for a track at top
// level, so it is false for the one in group 2, and the second is true when the track holds a drum
// rack.
TEST(SetlistLanes, ListsAudioAndMidiControlTracksInOrder)
{
    const std::string grouped = "<MidiTrack Id=\"4\"><Name><EffectiveName Value=\"+GUIDE\"/></Name><TrackGroupId Value=\"2\"/>" +
                                test::drumRackXML(test::drumPadXML("Verse", 36)) + "</MidiTrack>";
    const auto set = test::parseSet(test::trackXML("MidiTrack", "Click") + test::trackXML("AudioTrack", "Bass") +
                                    test::trackXML("GroupTrack", "+GUIDE") + grouped + test::trackXML("ReturnTrack", "CLICK"));
    const auto lanes = SetlistLanes::controlLanes(set.root());
    ASSERT_TRUE(lanes);
    EXPECT_EQ(*lanes, (std::vector<ControlLane>{{"Click", "MidiTrack", true, false, false}, {"+GUIDE", "MidiTrack", false, true, false}}));

    // A set with no track list at all gives no value, while one with an empty list gives an empty
    // vector. Callers have to tell the two apart before they dereference the result.
    EXPECT_FALSE(SetlistLanes::controlLanes(ALSDocument::parse("<Ableton><LiveSet/></Ableton>", "t").root()));
    EXPECT_EQ(SetlistLanes::controlLanes(test::parseSet("").root()), std::vector<ControlLane>{});
}

namespace {

struct LaneCase {
    std::string label;
    std::string track;                        // one child of Tracks
    std::optional<ControlLane> expected;      // none: not a control lane
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LaneCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const LaneCase& c, std::ostream* os) { *os << c.label; }

struct ControlLaneOfTrack : ::testing::TestWithParam<LaneCase> {};

// Puts the drum rack inside a branch of an audio effect rack, so it is found only by a search that
// goes down through nested devices.
const std::string kNestedRack = "<AudioEffectGroupDevice><Branches><AudioEffectBranch><DeviceChain><Devices>" +
                                test::drumRackXML(test::drumPadXML("Verse", 36)) +
                                "</Devices></DeviceChain></AudioEffectBranch></Branches></AudioEffectGroupDevice>";

}  // namespace

// Each set holds a single track, so the result is either the one expected lane or an empty list.
// An empty list, not an absent value, is what a passed-over track gives.
TEST_P(ControlLaneOfTrack, DescribesTheTrackOrPassesItOver)
{
    const LaneCase& c = GetParam();
    const auto lanes = SetlistLanes::controlLanes(test::parseSet(c.track).root());
    ASSERT_TRUE(lanes);
    EXPECT_EQ(*lanes, c.expected ? std::vector<ControlLane>{*c.expected} : std::vector<ControlLane>{});
}

// The group id alone decides the nesting. The +LYRICS track names group 3, which its one-track set
// does not contain, and still counts as nested; a TrackGroupId without a value counts as top
// level.
INSTANTIATE_TEST_SUITE_P(
    SetlistLanes, ControlLaneOfTrack,
    ::testing::Values(
        LaneCase{"a click", test::trackXML("MidiTrack", "Click"), ControlLane{"Click", "MidiTrack", true, false, false}},
        LaneCase{"a stem", test::trackXML("AudioTrack", "Bass"), std::nullopt},
        LaneCase{"a plus anywhere", test::trackXML("AudioTrack", "Bass+"), ControlLane{"Bass+", "AudioTrack", true, false, false}},
        LaneCase{"a marker inside a word", test::trackXML("AudioTrack", "Oscillator Pad"),
                 ControlLane{"Oscillator Pad", "AudioTrack", true, false, false}},
        LaneCase{"a group is never one", test::trackXML("GroupTrack", "+GUIDE"), std::nullopt},
        LaneCase{"a return is never one", test::trackXML("ReturnTrack", "CLICK"), std::nullopt},
        LaneCase{"an unnamed track", test::trackXML("MidiTrack", ""), std::nullopt},
        LaneCase{"a group id without a value is top level",
                 "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"CLICK\"/></Name><TrackGroupId/></MidiTrack>",
                 ControlLane{"CLICK", "MidiTrack", true, false, false}},
        LaneCase{"a nested track", "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"+LYRICS\"/></Name><TrackGroupId Value=\"3\"/></MidiTrack>",
                 ControlLane{"+LYRICS", "MidiTrack", false, false, false}},
        LaneCase{"a rack inside another device", test::trackXML("MidiTrack", "+GUIDE", "", kNestedRack),
                 ControlLane{"+GUIDE", "MidiTrack", true, true, false}}),
    test::LabelName{});

}  // namespace selvy
