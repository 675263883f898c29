/*
 * Checks the merger's edits to title and click lanes, sends, target ids and envelopes, and its
 * reading of track names, on small Live sets written as XML strings. The helpers build a document,
 * an ALSMerger call works on its tree in place, and the assertions read the same tree back through
 * node handles, so the document has to stay alive until the checks are done. Calls that take an
 * IdSource draw new ids from it in sequence, so the expected ids depend on the calls made before
 * them.
 */
#include "merger/ALSMergerControlLanes.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace selvy {

namespace {

// The nesting gives the DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events path that
// the tests walk to reach the clips. The default group of -1 means an ungrouped track; the grouped
// click case passes 5.
std::string midiTrackXml(const char* name, const std::string& clips, const char* group = "-1")
{
    return std::string("<MidiTrack><TrackGroupId Value=\"") + group + "\"/><Name><EffectiveName Value=\"" + name +
           "\"/></Name><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>" + clips +
           "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
}

// Later title clips are modelled on this one. Its ids 4 and 9 and its length of 64 differ from
// what the second song expects, so a value left over from copying shows up.
std::string titleClipXml(const char* time)
{
    return std::string("<MidiClip Id=\"4\" Time=\"") + time + "\"><CurrentStart Value=\"" + time +
           "\"/><CurrentEnd Value=\"64\"/><Loop><LoopStart Value=\"0\"/><LoopEnd Value=\"64\"/><OutMarker Value=\"64\"/>"
           "<HiddenLoopStart Value=\"0\"/><HiddenLoopEnd Value=\"64\"/></Loop><Name Value=\"FIRST\"/>"
           "<Notes><KeyTracks><KeyTrack Id=\"9\"/></KeyTracks></Notes></MidiClip>";
}

/// A click clip at `time` whose notes (clip-relative times) all sit on one key track.
std::string clickClipXml(const char* time, const std::vector<const char*>& notes)
{
    // Key track Id 0 and key 60 are both values that re-keying replaces, which makes an untouched
    // clip easy to tell apart.
    std::string xml = std::string("<MidiClip Time=\"") + time + "\"><Notes><KeyTracks><KeyTrack Id=\"0\"><Notes>";
    int id = 1;
    for (const char* note : notes) xml += std::string("<MidiNoteEvent Time=\"") + note + "\" Duration=\"0.25\" NoteId=\"" + std::to_string(id++) + "\"/>";
    return xml + "</Notes><MidiKey Value=\"60\"/></KeyTrack></KeyTracks></Notes></MidiClip>";
}

// An empty `meters` still writes a Meters element, just without events; the click test expects
// that to be read as 4/4.
ALSDocument tracksDocument(const std::string& tracks, const std::string& meters = "")
{
    return ALSDocument::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks><Meters>" + meters + "</Meters></LiveSet></Ableton>",
                              "lanes.als");
}

// Returns a non-owning handle, so it must not be used after the document is gone.
pugi::xml_node laneTracks(const ALSDocument& document) { return document.root().child("LiveSet").child("Tracks"); }

/// key → the note times on it, in order.
std::map<std::string, std::vector<std::string>> keyedNotes(pugi::xml_node clip)
{
    // The map sorts by key, so the order of the key tracks is not compared, while the lists keep
    // document order and so check the order of the notes.
    std::map<std::string, std::vector<std::string>> keyed;
    for (pugi::xml_node keyTrack : XMLElement::elementAtPath(clip, "Notes/KeyTracks").children("KeyTrack")) {
        // operator[] adds the key even when its track holds no notes, so an emptied key track left
        // in the clip would fail the comparison.
        auto& times = keyed[keyTrack.child("MidiKey").attribute("Value").value()];
        for (pugi::xml_node note : keyTrack.child("Notes").children("MidiNoteEvent")) times.push_back(note.attribute("Time").value());
    }
    return keyed;
}

}  // namespace

// The first song takes over the clip already on the track and draws no id. A later song gets a new
// clip, which draws one id for itself and one for its key track.
TEST(MergerControlLanes, EachSongGetsOneTitleClipInTimeOrder)
{
    ALSDocument document = tracksDocument(midiTrackXml("Intro", "<MidiClip Time=\"0\"/>") + midiTrackXml("My Song Title", titleClipXml("0")));
    ALSMerger::IdSource ids(1500000000);
    ALSMerger::addSongTitleClip(laneTracks(document), "First", ids, 0, 64);
    ALSMerger::addSongTitleClip(laneTracks(document), "Second song", ids, 64, 32);
    // The title track is the last one, so the clip on the Intro track does not enter the count.
    const pugi::xml_node list = XMLElement::elementAtPath(laneTracks(document).last_child(), "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    const std::vector<pugi::xml_node> clips = XMLElement::childElements(list);
    ASSERT_EQ(clips.size(), 2u);
    const pugi::xml_node added = clips[1];
    EXPECT_STREQ(added.attribute("Time").value(), "64.0");
    EXPECT_STREQ(added.child("CurrentStart").attribute("Value").value(), "64.0");
    // Start 64 plus length 32 gives 96, in arrangement time.
    EXPECT_STREQ(added.child("CurrentEnd").attribute("Value").value(), "96.0");
    // Loop positions count from the clip's own start, so the end is the length 32 and not 96.
    EXPECT_STREQ(added.child("Loop").child("LoopEnd").attribute("Value").value(), "32.0");
    EXPECT_STREQ(added.child("Loop").child("OutMarker").attribute("Value").value(), "32.0");
    EXPECT_STREQ(added.child("Loop").child("HiddenLoopEnd").attribute("Value").value(), "32.0");
    // The text is still 0 as in the source clip, while rewritten positions have the form 32.0.
    EXPECT_STREQ(added.child("Loop").child("LoopStart").attribute("Value").value(), "0");
    EXPECT_STREQ(added.child("Name").attribute("Value").value(), "SECOND SONG");
    // The source was started at 1500000000, and the first id it hands out is one higher.
    EXPECT_STREQ(added.attribute("Id").value(), "1500000001");
    EXPECT_STREQ(XMLElement::elementAtPath(added, "Notes/KeyTracks/KeyTrack").attribute("Id").value(), "1500000002");
    EXPECT_STREQ(clips[0].attribute("Id").value(), "4");

    // A song placed before the first one still ends up in time order; an audio title track is not used.
    ALSMerger::addSongTitleClip(laneTracks(document), "Earlier", ids, -32, 32);
    // `list` still refers to the same Events element, so it sees the new clip, which sorts by
    // number: -32 comes before 0.
    EXPECT_STREQ(XMLElement::childElements(list).front().attribute("Time").value(), "-32.0");
    ALSDocument audio = tracksDocument("<AudioTrack><Name><EffectiveName Value=\"SONG TITLE\"/></Name></AudioTrack>");
    ALSMerger::addSongTitleClip(laneTracks(audio), "x", ids, 0, 4);
    // Two added clips took two ids each, 1500000001 to 1500000004; the call on the audio track
    // took none.
    EXPECT_EQ(ids.last(), 1500000004);
}

// Key 36 is for the start of a bar, 37 for the other main pulses, 38 for the eighths between them
// and 39 for finer positions.
TEST(MergerControlLanes, ClickNotesGoToThePadTheirPlaceInTheBarCallsFor)
{
    struct Case {
        const char* label;
        std::string meters;
        std::vector<const char*> notes;
        // Times are compared as text, because a note moves to another key without its Time being
        // rewritten.
        std::map<std::string, std::vector<std::string>> expected;
    };
    // In 4/4 a bar is 4 beats, so note 4 starts the second bar and joins 0 on 36. In 6/8 the
    // second pulse is at 1.5, so that note goes to 37 there but to 38 in 4/4. Without a meter,
    // 8.0000004 is close enough to 8 to count as a bar start, and the unreadable x counts as 0 and
    // sorts ahead of it. An event at beat 64 also governs the notes before it, since 1.5 lands on
    // 37.
    const std::vector<Case> cases = {
        {"4/4", "<EnumEvent Time=\"-63072000\" Value=\"201\"/>", {"0", "1", "1.5", "2.25", "4"},
         {{"36", {"0", "4"}}, {"37", {"1"}}, {"38", {"1.5"}}, {"39", {"2.25"}}}},
        {"6/8", "<EnumEvent Time=\"-63072000\" Value=\"302\"/>", {"0", "1.5", "0.5", "1"},
         {{"36", {"0"}}, {"37", {"1.5"}}, {"38", {"0.5", "1"}}}},
        {"7/8 pulses on the beat", "<EnumEvent Time=\"-63072000\" Value=\"303\"/>", {"0", "1", "1.5"},
         {{"36", {"0"}}, {"37", {"1"}}, {"38", {"1.5"}}}},
        {"no meter is 4/4", "", {"8.0000004", "x", "3"}, {{"36", {"x", "8.0000004"}}, {"37", {"3"}}}},
        {"before the first meter event", "<EnumEvent Time=\"64\" Value=\"302\"/>", {"1.5"}, {{"37", {"1.5"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The name has a number after the word and still counts as a click lane.
        ALSDocument document = tracksDocument(midiTrackXml("Click 2", clickClipXml("0", c.notes)), c.meters);
        ALSMerger::rekeyClickNotes(laneTracks(document), document.root().child("LiveSet").child("Meters"));
        const pugi::xml_node clip = XMLElement::elementAtPath(laneTracks(document).first_child(), "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip");
        EXPECT_EQ(keyedNotes(clip), c.expected);
        const std::vector<pugi::xml_node> keyTracks = XMLElement::childElements(XMLElement::elementAtPath(clip, "Notes/KeyTracks"));
        // Key tracks are renumbered from 1 in document order, although the source track had Id 0.
        for (size_t i = 0; i < keyTracks.size(); ++i) EXPECT_EQ(keyTracks[i].attribute("Id").as_int(), static_cast<int>(i + 1));
    }

    // A click track inside a group and one with another word first in its name are both left
    // alone. In 4/4 a note at beat 1 would move to 37, so key 60 shows that nothing was re-keyed.
    ALSDocument grouped = tracksDocument(midiTrackXml("CLICK", clickClipXml("0", {"1"}), "5") + midiTrackXml("My Click", clickClipXml("0", {"1"})));
    ALSMerger::rekeyClickNotes(laneTracks(grouped), {});
    for (pugi::xml_node track : XMLElement::childElements(laneTracks(grouped)))
        EXPECT_EQ(keyedNotes(XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip")),
                  (std::map<std::string, std::vector<std::string>>{{"60", {"1"}}}));
}

// Click wins when a name holds both words. A track without a Name element gives no kind, written
// here as a dash.
TEST(MergerControlLanes, ClickOrGuideKindReadsTheName)
{
    const ALSDocument document = tracksDocument(midiTrackXml("Guide Click", "") + midiTrackXml("Guide", "") + midiTrackXml("Keys", "") + "<MidiTrack/>");
    std::vector<std::string> kinds;
    for (pugi::xml_node track : XMLElement::childElements(laneTracks(document))) kinds.push_back(ALSMerger::clickOrGuideKind(track).value_or("-"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"click", "guide", "-", "-"}));
}

// Three ReturnTrack elements make three the target count: a list of 2 is filled, a list of 5 is
// cut, and the empty list on the first return is filled although it has no send to copy.
TEST(MergerControlLanes, EveryTrackGetsOneSendPerReturn)
{
    // Holder ids start at 20, so renumbering from 0 shows.
    const auto sendsXml = [](int count, const char* level) {
        std::string xml = "<DeviceChain><Mixer><Sends>";
        for (int i = 0; i < count; ++i)
            xml += std::string("<TrackSendHolder Id=\"") + std::to_string(i + 20) + "\"><Send><Manual Value=\"" + level +
                   "\"/><AutomationTarget Id=\"7\"/><ModulationTarget Id=\"8\"/></Send></TrackSendHolder>";
        return xml + "</Sends></Mixer></DeviceChain>";
    };
    ALSDocument document = tracksDocument("<AudioTrack/><AudioTrack>" + sendsXml(2, "0.5") + "</AudioTrack><AudioTrack>" + sendsXml(5, "1") +
                                          "</AudioTrack><ReturnTrack>" + sendsXml(0, "1") + "</ReturnTrack><ReturnTrack/><ReturnTrack/>");
    // The result is the next free id: four new sends take two target ids each, so 100 + 4 * 2 =
    // 108.
    EXPECT_EQ(ALSMerger::matchSendsToReturns(laneTracks(document), 100), 108);  // one send added to the first track, three to the return
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(laneTracks(document));
    // Indexes 1 to 3 are the two audio tracks with sends and the first return.
    for (size_t t : {1u, 2u, 3u}) {
        const std::vector<pugi::xml_node> holders = XMLElement::childElements(XMLElement::elementAtPath(tracks[t], "DeviceChain/Mixer/Sends"));
        ASSERT_EQ(holders.size(), 3u) << t;
        for (size_t i = 0; i < holders.size(); ++i) EXPECT_EQ(holders[i].attribute("Id").as_int(), static_cast<int>(i));
    }
    const pugi::xml_node added = XMLElement::childElements(XMLElement::elementAtPath(tracks[1], "DeviceChain/Mixer/Sends"))[2];
    // The added send gets fresh target ids from the start value, automation first and then
    // modulation, so it shares no target with its neighbours.
    EXPECT_STREQ(XMLElement::elementAtPath(added, "Send/AutomationTarget").attribute("Id").value(), "100");
    EXPECT_STREQ(XMLElement::elementAtPath(added, "Send/ModulationTarget").attribute("Id").value(), "101");
    // The new send has the same level as the ones already on the track.
    EXPECT_STREQ(XMLElement::elementAtPath(added, "Send/Manual").attribute("Value").value(), "0.5");
    // A track without a mixer is skipped; no DeviceChain is created to hold sends.
    EXPECT_FALSE(tracks[0].child("DeviceChain"));
}

// The first holder of an id in document order keeps it and a later one draws a new id, even when
// the element names differ, as with 600. If a PointeeId names the id, the duplicate keeps it too,
// since a new number would cut an envelope off from what it drives.
TEST(MergerControlLanes, DuplicateTargetsAreRenumberedUnlessAnEnvelopeNamesThem)
{
    const char* xml =
        "<Ableton><A><VolumeModulationTarget Id=\"500\"/></A><B><VolumeModulationTarget Id=\"500\"/></B>"
        "<C><ModulationTarget Id=\"600\"/><AutomationTarget Id=\"600\"/></C>%s</Ableton>";
    for (const bool referenced : {false, true}) {
        SCOPED_TRACE(referenced ? "referenced" : "not referenced");
        std::string text = xml;
        // The reference lands at the end of the document, after the targets it names, so
        // references must be known before the first target is renumbered.
        text.replace(text.find("%s"), 2, referenced ? "<PointeeId Value=\"500\"/>" : "");
        ALSDocument document = ALSDocument::parse(text, "targets.als");
        ALSMerger::IdSource ids(900);
        ALSMerger::dedupeTargetIds(document.root(), ids);
        EXPECT_STREQ(document.root().child("B").child("VolumeModulationTarget").attribute("Id").value(), referenced ? "500" : "901");
        // With 500 protected, 600 is the only duplicate that draws an id, so it gets 901 instead
        // of 902.
        EXPECT_STREQ(document.root().child("C").child("AutomationTarget").attribute("Id").value(), referenced ? "901" : "902");
    }

    ALSDocument envelopes = ALSDocument::parse(
        "<Ableton><AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"3\"/></EnvelopeTarget></AutomationEnvelope>"
        "<Tempo><AutomationTarget Id=\"812\"/></Tempo><AutomationEnvelope/></Ableton>",
        "envelopes.als");
    const pugi::xml_node root = envelopes.root();
    // A pair holds an envelope and the element it should follow; the Id 812 of that element
    // replaces the old pointee 3. The second envelope has no EnvelopeTarget, and the call has to
    // get past it without failing.
    ALSMerger::repointEnvelopes({{root.child("AutomationEnvelope"), root.child("Tempo").child("AutomationTarget")},
                                 {root.last_child(), root.child("Tempo").child("AutomationTarget")}});
    EXPECT_STREQ(XMLElement::elementAtPath(root, "AutomationEnvelope/EnvelopeTarget/PointeeId").attribute("Value").value(), "812");
}

}  // namespace selvy
