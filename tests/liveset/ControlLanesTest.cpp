/*
 * Checks two sides of finding control lanes in an Ableton Live set: deciding whether one track is
 * a lane, and looking tracks up by name when stems share the lanes' names. The first suite builds
 * a small set around each case's track, asks which lane it is, then looks that lane up again from
 * the document. The second runs the lookups against one fixed set where the stems stand ahead of
 * the lanes, so a search that stopped at the first matching name would return the wrong Id.
 */
#include "liveset/ControlLanes.h"

#include "liveset/BuildError.h"
#include "liveset/SetTracks.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so a
// failure shows the label. It has to stay in the namespace of LaneCase for that.
void PrintTo(const LaneCase& c, std::ostream* out) { *out << c.label; }

// Puts the case's track after a group with Id 5, so a case whose group is "5" refers to a group
// that exists and the track is the last child of Tracks. Element, name and group go into the XML
// unescaped, so they must not hold markup characters.
std::string setWith(const LaneCase& c)
{
    std::string track = "<" + c.element + " Id=\"9\"><Name><EffectiveName Value=\"" + c.name + "\"/></Name>";
    // An empty group leaves the element out, which differs from "-1": that writes a reference to
    // no group. The tempo cases cover both forms and expect the same lane.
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
    // A recognised lane must also be found from the document: controlLane starts at the root
    // element, controlLanes at LiveSet. A count of 1 shows that the SONG group is not taken for
    // the lane as well.
    if (c.lane) {
        EXPECT_EQ(controlLane(doc.child("Ableton"), *c.lane), track);
        EXPECT_EQ(controlLanes(doc.child("Ableton").child("LiveSet"), *c.lane).size(), 1u);
    }
}

// The cases vary element, name and group against each other. TEMPO at "-1" is a lane as an
// AudioTrack but not as a MidiTrack, while CLICK at "-1" is one as a MidiTrack but not as an
// AudioTrack or GroupTrack. More text may follow the lane's word, as in "+GUIDE +OSC [/cues/say]",
// and both SONG TITLE and SONG NAME give the same lane.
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

namespace {

/// A lookup by a name and the tracks (by Id) that must answer it.
struct LookupCase {
    std::string label;
    std::string name;
    std::vector<std::string> found;  ///< Ids, in track order
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.label; }

/// A song whose stems, in its group and ahead of the lanes, are named like the lanes; its
/// "TIME SIG" is a stem only.
constexpr const char* kStemsBeforeLanes = R"(<Ableton><LiveSet><Tracks>
    <GroupTrack Id="5"><Name><EffectiveName Value="SONG"/></Name><TrackGroupId Value="-1"/></GroupTrack>
    <AudioTrack Id="11"><Name><EffectiveName Value="CLICK"/></Name><TrackGroupId Value="5"/></AudioTrack>
    <AudioTrack Id="12"><Name><EffectiveName Value="TEMPO"/></Name><TrackGroupId Value="5"/></AudioTrack>
    <AudioTrack Id="13"><Name><EffectiveName Value="SECTIONS +CC"/></Name><TrackGroupId Value="5"/></AudioTrack>
    <AudioTrack Id="14"><Name><EffectiveName Value="SONG TITLE"/></Name><TrackGroupId Value="5"/></AudioTrack>
    <AudioTrack Id="15"><Name><EffectiveName Value="TIME SIG"/></Name><TrackGroupId Value="5"/></AudioTrack>
    <AudioTrack Id="16"><Name><EffectiveName Value="Bass"/></Name><TrackGroupId Value="5"/></AudioTrack>
    <MidiTrack Id="21"><Name><EffectiveName Value="CLICK"/></Name><TrackGroupId Value="-1"/></MidiTrack>
    <AudioTrack Id="22"><Name><EffectiveName Value="TEMPO"/></Name><TrackGroupId Value="-1"/></AudioTrack>
    <MidiTrack Id="23"><Name><EffectiveName Value="SECTIONS +CC"/></Name><TrackGroupId Value="-1"/></MidiTrack>
    <MidiTrack Id="24"><Name><EffectiveName Value="SONG TITLE"/></Name><TrackGroupId Value="-1"/></MidiTrack>
    <MidiTrack Id="26"><Name><EffectiveName Value="Bass Synth"/></Name><TrackGroupId Value="-1"/></MidiTrack>
</Tracks></LiveSet></Ableton>)";

class LookupsByName : public ::testing::TestWithParam<LookupCase> {};

}  // namespace

// Every reader and writer that finds a lane by its name (the song build, the racks, the cards)
// goes through these lookups: a stem named like the lane must never answer for it.
TEST_P(LookupsByName, ALanesNameFindsTheLaneNeverAStemNamedLikeIt)
{
    const LookupCase& c = GetParam();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kStemsBeforeLanes));
    const pugi::xml_node root = doc.child("Ableton");
    std::vector<std::string> found;
    for (pugi::xml_node track : tracksWithPrefix(root, c.name)) found.push_back(track.attribute("Id").value());
    EXPECT_EQ(found, c.found);
    // trackNamed must agree with the first prefix match. With no match it has to give a node whose
    // Id reads as "", which is what pugixml returns for a null node.
    EXPECT_STREQ(trackNamed(root, c.name).attribute("Id").value(), c.found.empty() ? "" : c.found.front().c_str());
    // requireTrack wants the full name where the other lookups accept a prefix. "SECTIONS" finds
    // track 23, but that track is called "SECTIONS +CC", so exact is false and a BuildError is
    // expected; "SECTIONS +CC" itself is exact and returns 23.
    const bool exact = !c.found.empty() && trackName(trackNamed(root, c.name)) == c.name;
    if (exact) {
        EXPECT_STREQ(requireTrack(root.child("LiveSet"), c.name).attribute("Id").value(), c.found.front().c_str());
    } else {
        EXPECT_THROW(requireTrack(root.child("LiveSet"), c.name), BuildError);
    }
}

// "TIME SIG" exists only as stem 15, so nothing may be found. "Bass" is no lane name, so there the
// stem does answer, and the prefix brings in "Bass Synth" after it.
INSTANTIATE_TEST_SUITE_P(
    Tracks, LookupsByName,
    ::testing::Values(LookupCase{"click", "CLICK", {"21"}}, LookupCase{"tempo", "TEMPO", {"22"}},
                      LookupCase{"sections by its full name", "SECTIONS +CC", {"23"}}, LookupCase{"sections by its word", "SECTIONS", {"23"}},
                      LookupCase{"song title", "SONG TITLE", {"24"}}, LookupCase{"a lane only a stem is named like", "TIME SIG", {}},
                      LookupCase{"a name that is no lane's goes by the name", "Bass", {"16", "26"}}),
    test::LabelName{});

}  // namespace selvy::liveset
