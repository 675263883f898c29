/*
 * Checks the merger's timeline edits on small in-memory sets: initial events, events dropped or
 * cut at a beat, the value in force at a beat, and clips trimmed, shifted or cut at song
 * boundaries. Each test builds its XML from string helpers, parses it, lets an ALSMerger function
 * edit the nodes in place and reads the result back from the same document. Results are compared
 * as text, so a number the merger has rewritten shows up as "100.0" while one it left alone keeps
 * the spelling of the fixture. Several fixtures place a value half a millionth of a beat from a
 * limit to pin the tolerance.
 */
#include "merger/ALSMergerTimeline.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvy {

namespace {

// Gives one entry for each child element whatever its tag. pugixml returns an empty string for an
// absent attribute, so an event without Time appears as "" and is not lost from the list.
std::vector<std::string> eventTimes(pugi::xml_node events)
{
    // Texts are kept instead of numbers so that a rewritten Time would be noticed.
    std::vector<std::string> times;
    for (pugi::xml_node event : XMLElement::childElements(events)) times.push_back(event.attribute("Time").value());
    return times;
}

// Events sits directly below the root here, so the tests reach it with root().child("Events") and
// need no LiveSet around it.
ALSDocument eventsDocument(const std::string& events) { return ALSDocument::parse("<Ableton><Events>" + events + "</Events></Ableton>", "events.als"); }

/// An arrangement clip from `start` to `end` ("" leaves CurrentEnd out).
std::string timelineClipXml(const char* tag, const char* start, const char* end, const std::string& inner = "")
{
    // The start is written twice, as the Time attribute and as CurrentStart, because a shift has
    // to change both.
    std::string xml = std::string("<") + tag + " Time=\"" + start + "\"><CurrentStart Value=\"" + start + "\"/>";
    // An empty end omits the whole element, which clipEnds later reports as a text ending in a
    // dash, such as "70-".
    if (*end) xml += std::string("<CurrentEnd Value=\"") + end + "\"/>";
    return xml + inner + "</" + tag + ">";
}

// An AudioTrack keeps its arrangement events below Sample and other tags below ClipTimeable, so
// the wrapper element is picked from the tag. TrackGroupId is written in each case, with "-1" for
// a track outside a group.
std::string timelineTrackXml(const char* tag, const char* name, const char* group, const std::string& clips)
{
    const bool audio = std::string(tag) == "AudioTrack";
    return std::string("<") + tag + "><TrackGroupId Value=\"" + group + "\"/><Name><EffectiveName Value=\"" + name +
           "\"/></Name><DeviceChain><MainSequencer><" + (audio ? "Sample" : "ClipTimeable") + "><ArrangerAutomation><Events>" + clips +
           "</Events></ArrangerAutomation></" + (audio ? "Sample" : "ClipTimeable") + "></MainSequencer></DeviceChain></" + tag + ">";
}

// Lists the clips in file order as "start-end" with the raw texts. It searches for
// ArrangerAutomation at any depth, so the same helper serves audio and MIDI tracks.
std::vector<std::string> clipEnds(pugi::xml_node track)
{
    std::vector<std::string> ends;
    for (pugi::xml_node automation : XMLElement::descendantsNamed(track, "ArrangerAutomation"))
        for (pugi::xml_node clip : XMLElement::childElements(automation.child("Events")))
            ends.push_back(std::string(clip.child("CurrentStart").attribute("Value").value()) + "-" + clip.child("CurrentEnd").attribute("Value").value());
    return ends;
}

}  // namespace

TEST(MergerTimeline, InitialEventsAreFoundOrMadeFirst)
{
    // With no events there is nothing to update, so the call has to create the event together with
    // its Id and its time far before beat 0.
    ALSDocument empty = eventsDocument("");
    ALSMerger::setInitialEvent(empty.root().child("Events"), "FloatEvent", "120");
    const pugi::xml_node made = empty.root().child("Events").first_child();
    EXPECT_STREQ(made.name(), "FloatEvent");
    EXPECT_STREQ(made.attribute("Id").value(), "0");
    EXPECT_STREQ(made.attribute("Time").value(), "-63072000.0");
    EXPECT_STREQ(made.attribute("Value").value(), "120");

    // Both spellings of the initial time must be recognised as the same event. It stands second,
    // behind an event at beat 4, so it has to be found by its time and not by its position. The
    // count staying at 2 shows that it was updated and no further event was made.
    for (const char* time : {"-63072000", "-63072000.0"}) {
        ALSDocument existing = eventsDocument(std::string("<FloatEvent Time=\"4\" Value=\"90\"/><FloatEvent Id=\"3\" Time=\"") + time + "\" Value=\"100\"/>");
        ALSMerger::setInitialEvent(existing.root().child("Events"), "FloatEvent", "72");
        EXPECT_EQ(XMLElement::childElements(existing.root().child("Events")).size(), 2u) << time;
        EXPECT_STREQ(existing.root().child("Events").last_child().attribute("Value").value(), "72");
    }
}

TEST(MergerTimeline, EventsAreDroppedAndCutAtABeat)
{
    // With the limit at 64, the event at 64.0000005 is within the tolerance and stays, while 64.01
    // goes. The FloatEvent without a Time stays, and so does the EnumEvent at 99, because only the
    // named tag is considered.
    ALSDocument after = eventsDocument("<FloatEvent Time=\"64.0000005\"/><FloatEvent Time=\"64.01\"/><FloatEvent/><EnumEvent Time=\"99\"/>");
    ALSMerger::dropEventsAfter(after.root().child("Events"), "FloatEvent", 64);
    EXPECT_EQ(eventTimes(after.root().child("Events")), (std::vector<std::string>{"64.0000005", "", "99"}));

    // The flag decides whether an event exactly at the cut survives. Two events share beat 32:
    // with true the first of them, "b", stays and "c" goes, with false both go. The event at 40
    // goes either way.
    for (const bool keep : {true, false}) {
        ALSDocument cut = eventsDocument("<EnumEvent Time=\"0\" Value=\"a\"/><EnumEvent Time=\"32\" Value=\"b\"/><EnumEvent Time=\"32\" Value=\"c\"/>"
                                         "<EnumEvent Time=\"40\" Value=\"d\"/>");
        ALSMerger::cutEventsAt(cut.root().child("Events"), "EnumEvent", keep, 32);
        std::vector<std::string> values;
        for (pugi::xml_node event : XMLElement::childElements(cut.root().child("Events"))) values.push_back(event.attribute("Value").value());
        EXPECT_EQ(values, keep ? (std::vector<std::string>{"a", "b"}) : (std::vector<std::string>{"a"}));
    }
}

TEST(MergerTimeline, TheValueInForceAtABeat)
{
    // The pairs are deliberately unsorted, so the lookup cannot rely on their order.
    const std::vector<std::pair<double, std::string>> pairs = {{16, "c"}, {ALSMerger::kInitialEventTime, "a"}, {0, "b"}};
    struct Case {
        double beat;
        std::optional<std::string> value;
    };
    // Beat 15.9999995 counts as 16 and gives "c", while 15.99 still gives "b". Beat -1 gives no
    // value, although the list has a pair at the initial event time.
    const Case cases[] = {{16, "c"}, {15.9999995, "c"}, {15.99, "b"}, {0, "b"}, {-1, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ALSMerger::eventValueAt(pairs, c.beat), c.value) << c.beat;
    EXPECT_FALSE(ALSMerger::eventValueAt({}, 3));
}

TEST(MergerTimeline, ClipsAreTrimmedOnControlTracksOnly)
{
    // For a cut at 100 these clips start on the cut, run across it, end within the tolerance of
    // it, and have no end at all.
    const std::string clips = timelineClipXml("MidiClip", "100", "120") + timelineClipXml("MidiClip", "80", "110") +
                              timelineClipXml("MidiClip", "80", "100.0000005") + timelineClipXml("MidiClip", "70", "");
    // The tracks vary name, tag and group: "CLICK" and "Tempo" are ungrouped control names on a
    // MIDI and an audio track, "Drums" is no control name, and "Click" sits in group 4.
    ALSDocument document = ALSDocument::parse(
        "<Ableton><Tracks>" + timelineTrackXml("MidiTrack", "CLICK", "-1", clips) + timelineTrackXml("AudioTrack", "Tempo", "-1", clips) +
            timelineTrackXml("AudioTrack", "Drums", "-1", clips) + timelineTrackXml("MidiTrack", "Click", "4", clips) + "</Tracks></Ableton>",
        "trim.als");
    ALSMerger::trimControlTracksAt(document.root().child("Tracks"), 100);
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("Tracks"));
    // The clip starting at 100 is removed and 80-110 is shortened to 100.0. The clip ending at
    // 100.0000005 and the one without an end keep their texts.
    const std::vector<std::string> trimmed = {"80-100.0", "80-100.0000005", "70-"};
    const std::vector<std::string> untouched = {"100-120", "80-110", "80-100.0000005", "70-"};
    EXPECT_EQ(clipEnds(tracks[0]), trimmed);
    EXPECT_EQ(clipEnds(tracks[1]), trimmed);
    EXPECT_EQ(clipEnds(tracks[2]), untouched);
    EXPECT_EQ(clipEnds(tracks[3]), untouched);
    // Letter case does not matter, and the time signature name is accepted with or without its
    // space.
    for (const char* name : {"Time Sig", "SONG NAME", "sections", "timesig"}) EXPECT_TRUE(ALSMerger::isControlTrackName(name)) << name;
    for (const char* name : {"Drums", "Rescue", ""}) EXPECT_FALSE(ALSMerger::isControlTrackName(name)) << name;
}

TEST(MergerTimeline, ClipsAndEventsMoveAndLateClipsGo)
{
    // The second and third clips start 0.5 and 0.75 beats past an end of 100. Only the third is
    // dropped, so the allowance for a late start is at least half a beat.
    ALSDocument document = ALSDocument::parse(
        "<Ableton><Tracks>" +
            timelineTrackXml("AudioTrack", "Bass", "-1",
                             timelineClipXml("AudioClip", "0", "16", "<WarpMarkers><WarpMarker BeatTime=\"4\"/></WarpMarkers>") +
                                 timelineClipXml("AudioClip", "100.5", "110") + timelineClipXml("AudioClip", "100.75", "110")) +
            "</Tracks><FloatEvent Time=\"8\"/></Ableton>",
        "shift.als");
    const pugi::xml_node track = document.root().child("Tracks").first_child();
    ALSMerger::dropClipsPastEnd({track}, 100);
    EXPECT_EQ(clipEnds(track), (std::vector<std::string>{"0-16", "100.5-110"}));
    ALSMerger::shiftArrangementClips(track, 32);
    EXPECT_EQ(clipEnds(track), (std::vector<std::string>{"32.0-48.0", "132.5-142.0"}));
    const pugi::xml_node clip = XMLElement::descendantsNamed(track, "AudioClip").front();
    EXPECT_STREQ(clip.attribute("Time").value(), "32.0");
    // The clip moved by 32 beats, yet its marker keeps BeatTime 4, since marker beats count within
    // the clip and not along the arrangement.
    EXPECT_STREQ(XMLElement::elementAtPath(clip, "WarpMarkers/WarpMarker").attribute("BeatTime").value(), "4");
    ALSMerger::shiftTimedElement(document.root().child("FloatEvent"), 32);
    EXPECT_STREQ(document.root().child("FloatEvent").attribute("Time").value(), "40.0");
}

TEST(MergerTimeline, ClickAndGuideAudioIsCutAtSongBoundaries)
{
    // The loop values of a warped clip are beats, and those of an unwarped clip are seconds into
    // the sample. The cut therefore has to convert only for the second fixture.
    const std::string loop = "<Loop><LoopStart Value=\"0\"/><LoopEnd Value=\"80\"/><OutMarker Value=\"80\"/><HiddenLoopEnd Value=\"80\"/></Loop>";
    const std::string unwarpedLoop = "<Loop><LoopStart Value=\"1.5\"/><LoopEnd Value=\"60\"/><OutMarker Value=\"60\"/></Loop><IsWarped Value=\"false\"/>";
    ALSDocument document = ALSDocument::parse(
        "<Ableton><Tracks>" +
            timelineTrackXml("AudioTrack", "Click", "-1",
                             timelineClipXml("AudioClip", "0", "80", loop + "<IsWarped Value=\"true\"/>") +
                                 timelineClipXml("AudioClip", "63.5", "80", loop + "<IsWarped Value=\"true\"/>") +
                                 timelineClipXml("AudioClip", "0", "64.5", loop + "<IsWarped Value=\"true\"/>")) +
            timelineTrackXml("AudioTrack", "Guide", "-1", timelineClipXml("AudioClip", "0", "80", unwarpedLoop)) +
            timelineTrackXml("AudioTrack", "Bass", "-1", timelineClipXml("AudioClip", "0", "80", loop)) + "</Tracks></Ableton>",
        "cut.als");
    // The one boundary is beat 64 and the tempo is a steady 120, so the 64 beats before the cut
    // last 32 seconds.
    ALSMerger::cutClickGuideAudio(document.root().child("Tracks"), {64}, {{0, 120}});
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("Tracks"));
    // Only the first clip is cut. The second starts half a beat before the boundary and the third
    // ends half a beat after it, and both are left whole.
    EXPECT_EQ(clipEnds(tracks[0]), (std::vector<std::string>{"0-64.0", "63.5-80", "0-64.5"}));
    const pugi::xml_node warped = XMLElement::descendantsNamed(tracks[0], "AudioClip").front();
    EXPECT_STREQ(XMLElement::elementAtPath(warped, "Loop/OutMarker").attribute("Value").value(), "64.0");
    EXPECT_STREQ(XMLElement::elementAtPath(warped, "Loop/LoopEnd").attribute("Value").value(), "64.0");
    EXPECT_STREQ(XMLElement::elementAtPath(warped, "Loop/HiddenLoopEnd").attribute("Value").value(), "64.0");
    const pugi::xml_node unwarped = XMLElement::descendantsNamed(tracks[1], "AudioClip").front();
    EXPECT_STREQ(XMLElement::elementAtPath(unwarped, "Loop/OutMarker").attribute("Value").value(), "33.5");  // 1.5 s + 32 s
    EXPECT_STREQ(XMLElement::elementAtPath(unwarped, "Loop/LoopEnd").attribute("Value").value(), "33.5");
    // The Bass clip crosses the same boundary but its track is neither click nor guide, so it is
    // not touched.
    EXPECT_EQ(clipEnds(tracks[2]), (std::vector<std::string>{"0-80"}));
}

}  // namespace selvy
