/*
 * Checks where tracks play after a merge: the output target with its two display strings, and the
 * send levels that go with it. Small builders write tracks as XML text, the routing functions
 * change the parsed document in place, and two readers turn the result back into plain text for
 * comparison. The first tests cover single tracks, the later ones mostly whole passes, where role,
 * group and sends decide the route. Tracks are addressed by their position in the document, so a
 * track added to a fixture shifts the indices after it.
 */
#include "merger/ALSMergerRouting.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerSends.h"
#include "merger/ALSMergerTracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvy {

namespace {

/// A track: tag, Id, group, name, send levels ("" for a track without a send list).
std::string routedTrackXml(const char* tag, const char* id, const char* group, const char* name, const std::vector<const char*>& sends = {})
{
    // The track starts on "AudioOut/Main", so an expected Main route may be one that a pass left
    // alone. Without levels the Sends element is still written, but empty.
    std::string xml = std::string("<") + tag + " Id=\"" + id + "\"><TrackGroupId Value=\"" + group + "\"/><Name><EffectiveName Value=\"" +
                      name + "\"/></Name><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Main\"/>"
                      "<UpperDisplayString Value=\"Main\"/><LowerDisplayString Value=\"\"/></AudioOutputRouting><Mixer><Sends>";
    for (const char* level : sends) xml += std::string("<TrackSendHolder><Send><Manual Value=\"") + level + "\"/></Send></TrackSendHolder>";
    return xml + "</Sends></Mixer></DeviceChain></" + tag + ">";
}

std::string routeOf(pugi::xml_node track)
{
    // Missing elements read as empty text, so the result has two bars in any case;
    // "AudioOut/Main|Main|" ends in one because its lower string is empty.
    const pugi::xml_node routing = XMLElement::elementAtPath(track, "DeviceChain/AudioOutputRouting");
    return std::string(routing.child("Target").attribute("Value").value()) + "|" + routing.child("UpperDisplayString").attribute("Value").value() +
           "|" + routing.child("LowerDisplayString").attribute("Value").value();
}

std::vector<std::string> sendLevels(pugi::xml_node track)
{
    std::vector<std::string> levels;
    for (pugi::xml_node holder : XMLElement::childElements(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends")))
        levels.push_back(holder.child("Send").child("Manual").attribute("Value").value());
    return levels;
}

ALSDocument routedSet(const std::string& tracks) { return ALSDocument::parse("<Ableton><Tracks>" + tracks + "</Tracks></Ableton>", "routes.als"); }

const std::string kOffLevel(ALSMerger::kSendOffLevel);

}  // namespace

TEST(OutputRouting, DisplayStringsFollowTheTarget)
{
    struct Case {
        const char* target;
        const char* upper;
        const char* lower;
    };
    // Numbers in a target count from 0, the displayed channels from 1. A stereo target n covers
    // channels 2n + 1 and 2n + 2, so S2 shows 5/6, and mono M3 shows 4. A target without a usable
    // number, such as S-1, is shown unchanged as the upper string.
    const Case cases[] = {
        {"AudioOut/External/S0", "Ext. Out", "1/2"}, {"AudioOut/External/S2", "Ext. Out", "5/6"},
        {"AudioOut/External/M3", "Ext. Out", "4"},   {"AudioOut/Master", "Main", ""},
        {"AudioOut/Main", "Main", ""},               {"AudioOut/None", "Sends Only", ""},
        {"AudioOut/GroupTrack", "Group", ""},        {"AudioOut/External/S", "AudioOut/External/S", ""},
        {"AudioOut/External/S-1", "AudioOut/External/S-1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(ALSMerger::outputDisplayStrings(c.target), (std::pair<std::string, std::string>{c.upper, c.lower}));
    }
}

TEST(OutputRouting, WritersAddWhatIsMissing)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><AudioTrack><TrackGroupId Value=\"7\"/><DeviceChain><AudioOutputRouting><Target Value=\"x\"/></AudioOutputRouting>"
        "</DeviceChain></AudioTrack><MidiTrack/></Ableton>",
        "writers.als");
    const pugi::xml_node track = document.root().child("AudioTrack");
    ALSMerger::routeToOutput(track, AudioOutput::mono(0));
    EXPECT_EQ(routeOf(track), "AudioOut/External/M0|Ext. Out|1");
    EXPECT_STREQ(XMLElement::elementAtPath(track, "DeviceChain/AudioOutputRouting").last_child().name(), "LowerDisplayString");
    ALSMerger::setOutputTarget(track, "AudioOut/External/S2");
    EXPECT_EQ(routeOf(track), "AudioOut/External/S2|Ext. Out|5/6");
    ALSMerger::routeToMain(track);
    EXPECT_EQ(routeOf(track), "AudioOut/Main|Main|");
    // Going to Main also takes the track out of its group: the group Id changes from 7 to -1.
    EXPECT_STREQ(track.child("TrackGroupId").attribute("Value").value(), "-1");

    const pugi::xml_node bare = document.root().child("MidiTrack");
    ALSMerger::routeToMain(bare);
    EXPECT_STREQ(bare.child("TrackGroupId").attribute("Value").value(), "-1");
    EXPECT_FALSE(bare.child("DeviceChain"));
}

TEST(RoutingPasses, APlainMergeRoutesByRole)
{
    ALSDocument document = routedSet(routedTrackXml("AudioTrack", "1", "-1", "Guide Click") + routedTrackXml("AudioTrack", "2", "-1", "Bass") +
                                     routedTrackXml("MidiTrack", "3", "9", "Keys") + routedTrackXml("AudioTrack", "4", "9", "Pad") +
                                     routedTrackXml("GroupTrack", "9", "-1", "Song") + routedTrackXml("ReturnTrack", "5", "-1", "Bus") +
                                     routedTrackXml("MidiTrack", "6", "-1", "GUIDE"));
    ALSMerger::applyOutputRouting(document.root().child("Tracks"), {.stems = AudioOutput::stereo(1), .click = AudioOutput::mono(2),
                                                                    .guide = AudioOutput::mono(3)});
    std::vector<std::string> routes;
    for (pugi::xml_node track : XMLElement::childElements(document.root().child("Tracks"))) routes.push_back(routeOf(track));
    // "Guide Click" matches both roles and goes to the click output, so click takes precedence
    // over guide. Keys and Pad share group 9, yet the MIDI track goes to Main and the audio track
    // into the group. The group itself plays through sends only, and the return carries the stems
    // to S1.
    EXPECT_EQ(routes, (std::vector<std::string>{"AudioOut/External/M2|Ext. Out|3", "AudioOut/Main|Main|", "AudioOut/Main|Main|",
                                                "AudioOut/GroupTrack|Group|", "AudioOut/None|Sends Only|", "AudioOut/External/S1|Ext. Out|3/4",
                                                "AudioOut/External/M3|Ext. Out|4"}));
}

TEST(RoutingPasses, GroupedTracksTakeTheirFirstReturnWhenASongHasTwo)
{
    // With one return the pass has to leave everything as it is; with two, the group and its track
    // are both taken off their direct output.
    for (const int64_t returns : {1, 2}) {
        SCOPED_TRACE(returns);
        ALSDocument document = routedSet(routedTrackXml("GroupTrack", "9", "-1", "Song", {"1", "1"}) +
                                         routedTrackXml("AudioTrack", "1", "9", "Pad", {"0.5", "0.5"}) +
                                         routedTrackXml("AudioTrack", "2", "-1", "Top", {"0.5", "0.5"}));
        const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("Tracks"));
        ALSMerger::setOutputTarget(tracks[1], "AudioOut/GroupTrack");
        ALSMerger::setOutputTarget(tracks[2], "AudioOut/GroupTrack");
        tracks[2].child("TrackGroupId").attribute("Value").set_value("-1");
        // "Top" is not passed in, so its levels have to stay at 0.5 in both rounds.
        ALSMerger::sendGroupedTracksToFirstReturn({tracks[0], tracks[1]}, returns);
        if (returns == 1) {
            EXPECT_EQ(sendLevels(tracks[0]), (std::vector<std::string>{"1", "1"}));
            EXPECT_EQ(routeOf(tracks[1]), "AudioOut/GroupTrack|Group|");
        } else {
            // The group loses both its output and its sends, as its track now reaches the first
            // return by itself: send 0 at full level, send 1 off.
            EXPECT_EQ(routeOf(tracks[0]), "AudioOut/None|Sends Only|");
            EXPECT_EQ(sendLevels(tracks[0]), (std::vector<std::string>{kOffLevel, kOffLevel}));
            EXPECT_EQ(routeOf(tracks[1]), "AudioOut/None|Sends Only|");
            EXPECT_EQ(sendLevels(tracks[1]), (std::vector<std::string>{"1", kOffLevel}));
        }
        EXPECT_EQ(sendLevels(tracks[2]), (std::vector<std::string>{"0.5", "0.5"}));
    }
}

TEST(RoutingPasses, APlannedMergeOpensTheGroupsOfTracksThatPlayThroughThem)
{
    ALSDocument document = routedSet(
        routedTrackXml("GroupTrack", "10", "-1", "Outer", {"1"}) + routedTrackXml("GroupTrack", "20", "10", "Inner", {"1"}) +
        routedTrackXml("AudioTrack", "1", "20", "Pad", {kOffLevel.c_str()}) + routedTrackXml("GroupTrack", "30", "-1", "Other", {"1"}) +
        routedTrackXml("AudioTrack", "2", "-1", "Top") + routedTrackXml("AudioTrack", "3", "30", "Silent") +
        routedTrackXml("AudioTrack", "4", "30", "Sent", {"1"}) + routedTrackXml("AudioTrack", "5", "30", "Unsent", {kOffLevel.c_str()}) +
        routedTrackXml("MidiTrack", "6", "-1", "click") + routedTrackXml("ReturnTrack", "7", "-1", "Bus"));
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("Tracks"));
    // The pairs name tracks with a direct routing. Pad is in Inner, which is in Outer, so both
    // groups have to be opened on the way to Main. Silent is listed twice, and its first entry,
    // nothing, decides.
    ALSMerger::applyPlannedOutputRouting(document.root().child("Tracks"), AudioOutput::mono(2), AudioOutput::mono(3),
                                         {{tracks[2], ALSMerger::ReturnPlan::Direct::songGroup},
                                          {tracks[4], ALSMerger::ReturnPlan::Direct::songGroup},
                                          {tracks[5], ALSMerger::ReturnPlan::Direct::nothing},
                                          {tracks[5], ALSMerger::ReturnPlan::Direct::songGroup}});
    EXPECT_EQ(routeOf(tracks[2]), "AudioOut/GroupTrack|Group|");
    EXPECT_EQ(routeOf(tracks[1]), "AudioOut/GroupTrack|Group|");
    EXPECT_EQ(routeOf(tracks[0]), "AudioOut/Main|Main|");
    // An opened group has its own sends turned off; otherwise the tracks inside it would reach the
    // returns as well.
    EXPECT_EQ(sendLevels(tracks[0]), (std::vector<std::string>{kOffLevel}));
    EXPECT_EQ(sendLevels(tracks[1]), (std::vector<std::string>{kOffLevel}));
    // Silent's deciding entry is nothing, so no track opens Other: it stays on sends only and
    // keeps its level.
    EXPECT_EQ(routeOf(tracks[3]), "AudioOut/None|Sends Only|");
    EXPECT_EQ(sendLevels(tracks[3]), (std::vector<std::string>{"1"}));
    // Top is listed for the song group but belongs to none, so it goes to Main.
    EXPECT_EQ(routeOf(tracks[4]), "AudioOut/Main|Main|");
    EXPECT_EQ(routeOf(tracks[5]), "AudioOut/None|Sends Only|");
    // For tracks that are not listed the level decides: Sent has a send at 1 and is on Main,
    // Unsent has only an off send and goes into the group.
    EXPECT_EQ(routeOf(tracks[6]), "AudioOut/Main|Main|");
    EXPECT_EQ(routeOf(tracks[7]), "AudioOut/GroupTrack|Group|");
    EXPECT_EQ(routeOf(tracks[8]), "AudioOut/External/M2|Ext. Out|3");
    EXPECT_EQ(routeOf(tracks[9]), "AudioOut/Main|Main|");
}

TEST(RoutingPasses, ContainsTrackNamedMatchesMissingNamesToo)
{
    const ALSDocument document = routedSet(routedTrackXml("MidiTrack", "1", "-1", "+LYRICS") + "<AudioTrack/><MidiTrack/>");
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("Tracks"));
    EXPECT_TRUE(ALSMerger::containsTrackNamed({tracks[0]}, tracks[0]));
    EXPECT_FALSE(ALSMerger::containsTrackNamed({tracks[0]}, tracks[1]));
    // Two tracks without a name count as equal, even an AudioTrack and a MidiTrack.
    EXPECT_TRUE(ALSMerger::containsTrackNamed({tracks[0], tracks[1]}, tracks[2]));
    EXPECT_FALSE(ALSMerger::containsTrackNamed({}, tracks[2]));
}

}  // namespace selvy
