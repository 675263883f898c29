// Which tracks of a set are control lanes.
#include "settools/SetlistLanes.h"

#include "liveset/SetFixtures.h"
#include "racks/RackFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

using SetlistLanes::ControlLane;

TEST(SetlistLanes, ControlNamesHoldAPlusOrAMarker)
{
    for (const char* name : {"Click", "Bass+", "Oscillator Pad", "Lights", "+GUIDE", "count-in", "Full Mix"})
        EXPECT_TRUE(SetlistLanes::isControlName(name)) << name;
    for (const char* name : {"Bass", "Keys", ""}) EXPECT_FALSE(SetlistLanes::isControlName(name)) << name;
}

TEST(SetlistLanes, ListsAudioAndMidiControlTracksInOrder)
{
    const std::string grouped = "<MidiTrack Id=\"4\"><Name><EffectiveName Value=\"+GUIDE\"/></Name><TrackGroupId Value=\"2\"/>" +
                                test::drumRackXML(test::drumPadXML("Verse", 36)) + "</MidiTrack>";
    const auto set = test::parseSet(test::trackXML("MidiTrack", "Click") + test::trackXML("AudioTrack", "Bass") +
                                    test::trackXML("GroupTrack", "+GUIDE") + grouped + test::trackXML("ReturnTrack", "CLICK"));
    const auto lanes = SetlistLanes::controlLanes(set.root());
    ASSERT_TRUE(lanes);
    EXPECT_EQ(*lanes, (std::vector<ControlLane>{{"Click", "MidiTrack", true, false, false}, {"+GUIDE", "MidiTrack", false, true, false}}));

    EXPECT_FALSE(SetlistLanes::controlLanes(ALSDocument::parse("<Ableton><LiveSet/></Ableton>", "t").root()));
    EXPECT_EQ(SetlistLanes::controlLanes(test::parseSet("").root()), std::vector<ControlLane>{});
}

}  // namespace selvy
