// The shared readers of a set's tracks, clips and main-track automation.
#include "liveset/ArrangementReaders.h"

#include "liveset/SetFixtures.h"

#include <gtest/gtest.h>

namespace selvy::liveset {

namespace {

std::vector<std::string> namesOf(const std::vector<pugi::xml_node>& nodes)
{
    std::vector<std::string> names;
    for (const pugi::xml_node node : nodes) names.emplace_back(node.name());
    return names;
}

// A main track with Tempo (target 10) and TimeSignature (target 11) and the given envelopes.
std::string mainTrack(const std::string& element, const std::string& envelopes, const std::string& tempoExtra = "")
{
    // The arguments are pasted in as raw XML. Envelopes land in the track's own
    // AutomationEnvelopes, outside Tempo, so only the id ties them to it; tempoExtra lands inside
    // Tempo itself.
    return "<" + element + "><DeviceChain><Mixer><Tempo><Manual Value=\"120\"/><AutomationTarget Id=\"10\"/>" + tempoExtra +
           "</Tempo><TimeSignature><AutomationTarget Id=\"11\"/></TimeSignature></Mixer></DeviceChain>"
           "<AutomationEnvelopes><Envelopes>" + envelopes + "</Envelopes></AutomationEnvelopes></" + element + ">";
}

std::string envelope(const std::string& pointee, const std::string& events)
{
    // The PointeeId is the link to a parameter: "10" aims at Tempo and "11" at TimeSignature in
    // the track built by mainTrack.
    return "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"" + pointee + "\"/></EnvelopeTarget><Automation><Events>" +
           events + "</Events></Automation></AutomationEnvelope>";
}

}  // namespace

TEST(ArrangementReaders, ListsPlayingTracksInDocumentOrder)
{
    // The return track stands between the others, so the expected list shows that it is skipped
    // while the rest keep their order.
    const auto set = test::parseSet(test::trackXML("AudioTrack", "A") + test::trackXML("ReturnTrack", "R") +
                                    test::trackXML("GroupTrack", "G") + test::trackXML("MidiTrack", "M"));
    EXPECT_EQ(namesOf(liveSetTracks(set.root())), (std::vector<std::string>{"AudioTrack", "GroupTrack", "MidiTrack"}));
    // A root without a LiveSet gives an empty list, not an error.
    EXPECT_TRUE(liveSetTracks(ALSDocument::parse("<Ableton/>", "t").root()).empty());
}

TEST(ArrangementReaders, ClipsComeFromTheTracksClipContainer)
{
    // The WarpMarker between the clips must be passed over, so a reader that returned each child
    // of the container would fail here.
    const std::string clips = test::clipXML("MidiClip", "0", "a") + "<WarpMarker/>" + test::clipXML("AudioClip", "4", "b");
    const auto set = test::parseSet(test::trackXML("MidiTrack", "M", clips) + test::trackXML("GroupTrack", "G"));
    const auto tracks = liveSetTracks(set.root());
    EXPECT_EQ(namesOf(trackArrangementClips(tracks[0])), (std::vector<std::string>{"MidiClip", "AudioClip"}));
    // The group track was built without clips and yields an empty list.
    EXPECT_TRUE(trackArrangementClips(tracks[1]).empty());

    // The audio container wins whenever it exists, even empty.
    const auto both = ALSDocument::parse(
        "<T><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events/></ArrangerAutomation></Sample>"
        "<ClipTimeable><ArrangerAutomation><Events><MidiClip/></Events></ArrangerAutomation></ClipTimeable>"
        "</MainSequencer></DeviceChain></T>",
        "t");
    // The MidiClip under ClipTimeable is ignored because Sample has its own Events element.
    // Falling back to the second container when the first is empty would return one clip here.
    EXPECT_TRUE(trackArrangementClips(both.root()).empty());
}

TEST(ArrangementReaders, AutomationTimesFollowTheParametersEnvelope)
{
    struct Case {
        const char* what;
        std::string afterTracks;
        std::vector<double> tempoTimes;
    };
    // Of these five events two survive, at 0 and 64. The times -63072000 and -1000000 are dropped
    // as too far back, and "x" is dropped because it is not a number.
    const std::string tempoEvents = "<FloatEvent Time=\"-63072000\" Value=\"120\"/><FloatEvent Time=\"0\" Value=\"120\"/>"
                                    "<FloatEvent Time=\"64\" Value=\"90\"/><FloatEvent Time=\"-1000000\" Value=\"1\"/>"
                                    "<FloatEvent Time=\"x\" Value=\"1\"/>";
    // Times come from a single envelope on a single track. With both a MasterTrack and a MainTrack
    // present the result is 8 alone, and with two envelopes aimed at target 10 it is 2 alone, with
    // nothing merged in from the second. An empty list stands for no matching envelope or no main
    // track.
    const std::vector<Case> cases{
        {"initial and far-back events dropped", mainTrack("MainTrack", envelope("10", tempoEvents)), {0, 64}},
        {"master track before main track",
         mainTrack("MasterTrack", envelope("10", "<FloatEvent Time=\"8\" Value=\"1\"/>")) + mainTrack("MainTrack", envelope("10", tempoEvents)),
         {8}},
        {"an envelope aimed elsewhere is not the tempo's", mainTrack("MainTrack", envelope("11", tempoEvents)), {}},
        {"the parameter's own automation is not read",
         mainTrack("MainTrack", "", "<ArrangerAutomation><Events><FloatEvent Time=\"4\" Value=\"1\"/></Events></ArrangerAutomation>"),
         {}},
        {"only the first envelope aimed at the target",
         mainTrack("MainTrack", envelope("10", "<FloatEvent Time=\"2\" Value=\"1\"/>") + envelope("10", tempoEvents)), {2}},
        {"no main track", "", {}},
    };
    for (const Case& c : cases) {
        const auto set = test::parseSet("", c.afterTracks);
        // The vectors are compared exactly, which works because the expected times are whole
        // numbers that a double holds without rounding.
        EXPECT_EQ(mainTrackAutomationTimes(set.root(), "Tempo"), c.tempoTimes) << c.what;
    }
}

}  // namespace selvy::liveset
