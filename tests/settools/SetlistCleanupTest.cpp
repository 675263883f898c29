// Solo switches, click lanes and what the click lanes leave behind.
#include "settools/SetlistCleanup.h"

#include "liveset/SetFixtures.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

// Names and ids go into the XML unescaped, so keep quotes, ampersands and angle brackets out of
// them. A group of "-1" puts the track at top level; inner lands inside DeviceChain, where the
// mixer, devices and routings are looked for.
std::string track(const std::string& kind, const std::string& name, const std::string& id, const std::string& group = "-1",
                  const std::string& inner = "")
{
    return "<" + kind + " Id=\"" + id + "\"><Name><EffectiveName Value=\"" + name + "\"/></Name><TrackGroupId Value=\"" + group +
           "\"/><DeviceChain>" + inner + "</DeviceChain></" + kind + ">";
}

// The lower display string starts as "x", so a test can tell a routing that was reset, where it
// becomes empty, from one that was left alone.
std::string routing(const std::string& element, const std::string& target, const std::string& upper)
{
    return "<" + element + "><Target Value=\"" + target + "\"/><UpperDisplayString Value=\"" + upper +
           "\"/><LowerDisplayString Value=\"x\"/></" + element + ">";
}

// Reads the direct children of Tracks in order, whatever their kind. A track without a name gives
// an empty string and still counts.
std::vector<std::string> trackNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (pugi::xml_node t : XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Tracks")))
        names.push_back(XMLElement::valueAtPath(t, "Name/EffectiveName").value_or(""));
    return names;
}

}  // namespace

// Covers three places for a solo switch: a track's mixer, a Solo element with no Value yet, which
// has to gain one, and a drum pad deep inside a rack. The main track lies outside Tracks and keeps
// its switch on.
TEST(SetlistCleanup, ClearSoloUnsolosEveryTrackButNotTheMainTrack)
{
    const std::string rack = "<Devices><DrumGroupDevice><Branches><DrumBranch><MixerDevice><Solo Value=\"true\"/></MixerDevice>"
                             "</DrumBranch></Branches></DrumGroupDevice></Devices>";
    const auto set = test::parseSet(track("AudioTrack", "Bass", "1", "-1", "<Mixer><Solo Value=\"true\"/></Mixer>") +
                                        track("GroupTrack", "G", "2", "-1", "<Mixer><Solo/></Mixer>") +
                                        track("MidiTrack", "+GUIDE", "3", "-1", rack),
                                    "<MainTrack><Mixer><Solo Value=\"true\"/></Mixer></MainTrack>");
    SetlistCleanup::clearSolo(set.root());
    for (const pugi::xml_node solo : XMLElement::descendantsNamed(set.liveSet().child("Tracks"), "Solo"))
        EXPECT_EQ(solo.attribute("Value").value(), std::string("false"));
    EXPECT_EQ(XMLElement::valueAtPath(set.liveSet(), "MainTrack/Mixer/Solo"), "true");
}

// A lane has to be a MIDI track at top level whose whole name matches, in any case. In the third
// case the audio CLICK and the one in group 7 stay, and just the top-level "Click" goes, which
// leaves two tracks named CLICK. A guide lane is reported but never removed here.
TEST(SetlistGuideMode, ReportsAndRemovesExactlyTheTopLevelMidiClickLanes)
{
    struct Case {
        const char* what;
        std::string tracks;
        // The guide flag comes first and the click flag second, so a set with just a click lane is
        // {false, true}.
        SetlistGuideMode::LanePresence presence;
        std::vector<std::string> afterRemoval;
    };
    const std::vector<Case> cases{
        {"lower-case names count", track("MidiTrack", "+guide", "1") + track("MidiTrack", "click", "2"), {true, true}, {"+guide"}},
        {"near names do not", track("MidiTrack", "+GUIDE 2", "1") + track("MidiTrack", "CLICK 2", "2"), {false, false}, {"+GUIDE 2", "CLICK 2"}},
        {"audio and grouped clicks stay",
         track("AudioTrack", "CLICK", "1") + track("MidiTrack", "CLICK", "2", "7") + track("MidiTrack", "Click", "3"),
         {false, true},
         {"CLICK", "CLICK"}},
        {"two click lanes both go", track("MidiTrack", "CLICK", "1") + track("MidiTrack", "CLICK", "2"), {false, true}, {}},
    };
    for (const Case& c : cases) {
        const auto set = test::parseSet(c.tracks);
        EXPECT_EQ(SetlistGuideMode::lanePresence(set.root()), c.presence) << c.what;
        SetlistGuideMode::removeClickLanes(set.root(), false);
        EXPECT_EQ(trackNames(set.root()).size(), XMLElement::childElements(set.liveSet().child("Tracks")).size()) << c.what;
        SetlistGuideMode::removeClickLanes(set.root(), true);
        EXPECT_EQ(trackNames(set.root()), c.afterRemoval) << c.what;
    }

    for (const char* xml : {"<Ableton/>", "<Ableton><LiveSet/></Ableton>"}) {
        const auto empty = ALSDocument::parse(xml, "t");
        EXPECT_EQ(SetlistGuideMode::lanePresence(empty.root()), (SetlistGuideMode::LanePresence{false, false}));
        SetlistGuideMode::removeClickLanes(empty.root(), true);
        // Compares against a fresh parse of the same text, not the literal, because both sides
        // then pass through the same writer and differences in layout cannot matter.
        EXPECT_EQ(empty.xmlText(), ALSDocument::parse(xml, "t").xmlText());
    }
}

TEST(SetlistGuideMode, RemovingTheClickLeavesNothingPointingAtIt)
{
    // A lane fed by the click, a lane sending into it, and a main-track envelope aimed at the
    // click's volume (target 50); an unrelated routing and envelope stay as they were.
    const std::string click = track("MidiTrack", "CLICK", "4", "-1", "<Mixer><Volume><AutomationTarget Id=\"50\"/></Volume></Mixer>");
    // Track 40 is there because its number begins with the click's 4. Matching ids by prefix would
    // cut this routing too, though it has nothing to do with the click.
    const std::string fed = track("MidiTrack", "Pads", "5", "-1",
                                  routing("MidiInputRouting", "MidiIn/Track.4/TrackOut", "4-CLICK") +
                                      routing("AudioOutputRouting", "AudioOut/Track.40/TrackIn", "40-Other"));
    const std::string sender = track("AudioTrack", "Keys", "6", "-1", routing("AudioOutputRouting", "AudioOut/Track.4/TrackIn", "4-CLICK"));
    // The first envelope points at id 50, which lies inside the click track and goes with it. Id
    // 51 is defined nowhere in this set, yet its envelope has to stay: what counts is that the id
    // was in the removed track, not whether it can be found.
    const std::string envelopes =
        "<MainTrack><AutomationEnvelopes><Envelopes>"
        "<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"50\"/></EnvelopeTarget></AutomationEnvelope>"
        "<AutomationEnvelope Id=\"1\"><EnvelopeTarget><PointeeId Value=\"51\"/></EnvelopeTarget></AutomationEnvelope>"
        "</Envelopes></AutomationEnvelopes></MainTrack>";
    const auto set = test::parseSet(click + fed + sender, envelopes);
    SetlistGuideMode::removeClickLanes(set.root(), true);

    EXPECT_EQ(trackNames(set.root()), (std::vector<std::string>{"Pads", "Keys"}));
    const pugi::xml_node tracks = set.liveSet().child("Tracks");
    // With the click gone Pads is the first track and Keys its next sibling; the checks below rely
    // on that order.
    const pugi::xml_node pads = tracks.first_child();
    EXPECT_EQ(XMLElement::valueAtPath(pads, "DeviceChain/MidiInputRouting/Target"), "MidiIn/None");
    EXPECT_EQ(XMLElement::valueAtPath(pads, "DeviceChain/MidiInputRouting/UpperDisplayString"), "No Input");
    EXPECT_EQ(XMLElement::valueAtPath(pads, "DeviceChain/MidiInputRouting/LowerDisplayString"), "");
    EXPECT_EQ(XMLElement::valueAtPath(pads, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Track.40/TrackIn");
    // The part before the slash is kept and the rest becomes None, so an audio output ends as
    // AudioOut/None with "No Output", where the MIDI input above ended as MidiIn/None with "No
    // Input".
    EXPECT_EQ(XMLElement::valueAtPath(pads.next_sibling(), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/None");
    EXPECT_EQ(XMLElement::valueAtPath(pads.next_sibling(), "DeviceChain/AudioOutputRouting/UpperDisplayString"), "No Output");
    const auto left = XMLElement::descendantsNamed(set.liveSet().child("MainTrack"), "PointeeId");
    // Has to be an ASSERT: with an empty list the next line would read past its end.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].attribute("Value").value(), std::string("51"));
}

}  // namespace selvy
