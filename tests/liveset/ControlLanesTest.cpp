#include "liveset/ControlLanes.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace selvy::liveset {

namespace {

/// One track and the lane it is, if any.
struct LaneCase {
    std::string label;
    std::string element;
    std::string name;
    std::string group;  ///< the TrackGroupId, "" for none
    std::optional<ControlLane> lane;
};

void PrintTo(const LaneCase& c, std::ostream* out) { *out << c.label; }

std::string setWith(const LaneCase& c)
{
    std::string track = "<" + c.element + " Id=\"9\"><Name><EffectiveName Value=\"" + c.name + "\"/></Name>";
    if (!c.group.empty()) track += "<TrackGroupId Value=\"" + c.group + "\"/>";
    track += "</" + c.element + ">";
    return "<Ableton><LiveSet><Tracks><GroupTrack Id=\"5\"><Name><EffectiveName Value=\"SONG\"/></Name></GroupTrack>" + track +
           "</Tracks></LiveSet></Ableton>";
}

class ControlLanes : public ::testing::TestWithParam<LaneCase> {};

}  // namespace

TEST_P(ControlLanes, ATrackIsALaneByWhatItIsNotByItsNameAlone)
{
    const LaneCase& c = GetParam();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(setWith(c).c_str()));
    const pugi::xml_node track = doc.child("Ableton").child("LiveSet").child("Tracks").last_child();
    EXPECT_EQ(controlLaneOf(track), c.lane);
    if (c.lane) {
        EXPECT_EQ(controlLane(doc.child("Ableton"), *c.lane), track);
        EXPECT_EQ(controlLanes(doc.child("Ableton").child("LiveSet"), *c.lane).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, ControlLanes,
    ::testing::Values(LaneCase{"the click lane", "MidiTrack", "CLICK", "-1", ControlLane::click},
                      LaneCase{"an audio stem named click", "AudioTrack", "Click", "5", std::nullopt},
                      LaneCase{"a top level audio click stem", "AudioTrack", "CLICK", "-1", std::nullopt},
                      LaneCase{"the tempo lane", "AudioTrack", "TEMPO", "-1", ControlLane::tempo},
                      LaneCase{"a tempo lane without a group reference", "AudioTrack", "TEMPO", "", ControlLane::tempo},
                      LaneCase{"an audio stem named tempo in its group", "AudioTrack", "Tempo", "5", std::nullopt},
                      LaneCase{"a midi track named tempo", "MidiTrack", "TEMPO", "-1", std::nullopt},
                      LaneCase{"the time signature lane", "MidiTrack", "TIME SIG", "-1", ControlLane::timeSig},
                      LaneCase{"an audio stem named time sig", "AudioTrack", "Time Sig", "5", std::nullopt},
                      LaneCase{"the sections lane", "MidiTrack", "SECTIONS +CC", "-1", ControlLane::sections},
                      LaneCase{"an audio stem named sections", "AudioTrack", "Sections", "5", std::nullopt},
                      LaneCase{"the title lane", "MidiTrack", "SONG TITLE", "-1", ControlLane::songTitle},
                      LaneCase{"a title lane called song name", "MidiTrack", "SONG NAME", "-1", ControlLane::songTitle},
                      LaneCase{"the guide lane", "MidiTrack", "+GUIDE", "-1", ControlLane::guide},
                      LaneCase{"a guide lane hosting osc", "MidiTrack", "+GUIDE +OSC [/cues/say]", "-1", ControlLane::guide},
                      LaneCase{"the loop guide lane", "MidiTrack", "+LOOPGUIDE", "-1", ControlLane::loopGuide},
                      LaneCase{"the jump guide lane", "MidiTrack", "+JUMPGUIDE", "-1", ControlLane::jumpGuide},
                      LaneCase{"an audio stem named guide", "AudioTrack", "Guide", "5", std::nullopt},
                      LaneCase{"a group named click", "GroupTrack", "CLICK", "-1", std::nullopt}),
    test::LabelName{});

}  // namespace selvy::liveset
