/*
 * Checks that ALSMerger::setInvariantViolations names the kinds of damage listed here and stays
 * silent on a sound set. One XML text of a complete small set is the common start: each broken
 * case parses it afresh, changes it through a callback and looks for the expected sentence in the
 * returned list. The parameterized fixture shares a temporary folder with a real audio file,
 * because the default options also look at the samples a set names. The remaining tests cover the
 * version option, a set without tracks, sets from the corpus, and the command line with its exit
 * codes.
 */
#include "merger/SetInvariants.h"

#include "fixtures/AudioFixtures.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/CliRun.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace selvy {
namespace {

namespace fs = std::filesystem;

/// A small clean Live 12 set: a group with an audio and a MIDI track, one return, one scene,
/// tempo and meter automation, a groove, a linked group, sends and slots numbered as Live does.
/// "SAMPLE" stands for the audio clip's sample path.
std::string cleanSetXml(const std::string& sample)
{
    // The cases quote these Ids in their expected sentences: tracks are 10 to 13, send targets 40
    // to 43, the volume target 20, tempo and meter 30 and 31, the linked group 50 and the
    // controller target 60. Sixty is the largest of them, so NextPointeeId 100 is high enough
    // while 50 is not. One scene means one slot in each slot list, and one return track means one
    // send per track and one SendPreBool. Changing a number here changes the sentences expected
    // below.
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12117" SchemaChangeCount="3" Creator="Ableton Live 12.1" Revision="">
<LiveSet>
<NextPointeeId Value="100" />
<Tracks>
<GroupTrack Id="10"><LomId Value="0" /><Name><EffectiveName Value="Song A" /></Name><TrackGroupId Value="-1" />
<Slots><GroupTrackSlot Id="0"><LomId Value="0" /></GroupTrackSlot></Slots>
<DeviceChain><AudioOutputRouting><Target Value="AudioOut/Main" /></AudioOutputRouting>
<Mixer><Sends><TrackSendHolder Id="0"><Send><AutomationTarget Id="40" /></Send></TrackSendHolder></Sends></Mixer>
<FreezeSequencer><ClipSlotList><ClipSlot Id="0" /></ClipSlotList></FreezeSequencer></DeviceChain></GroupTrack>
<AudioTrack Id="11"><Name><EffectiveName Value="Bass" /></Name><TrackGroupId Value="10" /><LinkedTrackGroupId Value="50" />
<AutomationEnvelopes><Envelopes><AutomationEnvelope Id="0"><EnvelopeTarget><PointeeId Value="20" /></EnvelopeTarget>
<Automation><Events><FloatEvent Id="1" Time="-63072000" Value="0.5" /><FloatEvent Id="2" Time="4" Value="0.7" /></Events></Automation></AutomationEnvelope></Envelopes></AutomationEnvelopes>
<DeviceChain><AudioOutputRouting><Target Value="AudioOut/GroupTrack" /></AudioOutputRouting>
<Mixer><Volume><AutomationTarget Id="20" /></Volume><Sends><TrackSendHolder Id="0"><Send><AutomationTarget Id="41" /></Send></TrackSendHolder></Sends></Mixer>
<MainSequencer><ClipSlotList><ClipSlot Id="0" /></ClipSlotList>
<Sample><ArrangerAutomation><Events>
<AudioClip Id="0" Time="0"><CurrentStart Value="0" /><CurrentEnd Value="8" /><Name Value="Bass" />
<Loop><LoopStart Value="0" /><LoopEnd Value="8" /><LoopOn Value="false" /></Loop>
<Fades><FadeInLength Value="0" /><FadeOutLength Value="1" /></Fades><PitchCoarse Value="2" />
<SampleRef><FileRef><RelativePathType Value="0" /><Path Value="SAMPLE" /></FileRef></SampleRef>
<IsWarped Value="true" /><WarpMarkers><WarpMarker Id="0" SecTime="0" BeatTime="0" /><WarpMarker Id="1" SecTime="4" BeatTime="8" /></WarpMarkers>
<GrooveId Value="0" /></AudioClip>
<AudioClip Id="1" Time="8"><CurrentStart Value="8" /><CurrentEnd Value="16" /><Name Value="Bass 2" /><IsWarped Value="false" /><GrooveId Value="-1" /></AudioClip>
</Events></ArrangerAutomation></Sample></MainSequencer>
<FreezeSequencer><ClipSlotList><ClipSlot Id="0" /></ClipSlotList></FreezeSequencer></DeviceChain></AudioTrack>
<MidiTrack Id="12"><Name><EffectiveName Value="Keys" /></Name><TrackGroupId Value="10" /><ControllerTargets.0 Id="60" />
<DeviceChain><AudioOutputRouting><Target Value="AudioOut/GroupTrack" /></AudioOutputRouting>
<Mixer><Sends><TrackSendHolder Id="0"><Send><AutomationTarget Id="42" /></Send></TrackSendHolder></Sends></Mixer>
<MainSequencer><ClipSlotList><ClipSlot Id="0" /></ClipSlotList><ClipTimeable><ArrangerAutomation><Events>
<MidiClip Id="0" Time="4"><CurrentStart Value="4" /><CurrentEnd Value="12" /><Name Value="Chords" />
<Envelopes><Envelopes><ClipEnvelope Id="0"><EnvelopeTarget><PointeeId Value="60" /></EnvelopeTarget></ClipEnvelope></Envelopes></Envelopes>
<Notes><KeyTracks><KeyTrack Id="0"><MidiKey Value="60" /></KeyTrack><KeyTrack Id="1"><MidiKey Value="64" /></KeyTrack></KeyTracks></Notes></MidiClip>
</Events></ArrangerAutomation></ClipTimeable></MainSequencer>
<FreezeSequencer><ClipSlotList><ClipSlot Id="0" /></ClipSlotList></FreezeSequencer></DeviceChain></MidiTrack>
<ReturnTrack Id="13"><Name><EffectiveName Value="A-Reverb" /></Name><TrackGroupId Value="-1" />
<DeviceChain><AudioOutputRouting><Target Value="AudioOut/Main" /></AudioOutputRouting>
<Mixer><Sends><TrackSendHolder Id="0"><Send><AutomationTarget Id="43" /></Send></TrackSendHolder></Sends></Mixer></DeviceChain></ReturnTrack>
</Tracks>
<MainTrack><AutomationEnvelopes><Envelopes>
<AutomationEnvelope Id="0"><EnvelopeTarget><PointeeId Value="30" /></EnvelopeTarget><Automation><Events>
<FloatEvent Id="3" Time="-63072000" Value="120" /><FloatEvent Id="4" Time="16" Value="90" /></Events></Automation></AutomationEnvelope>
<AutomationEnvelope Id="1"><EnvelopeTarget><PointeeId Value="31" /></EnvelopeTarget><Automation><Events>
<EnumEvent Id="5" Time="-63072000" Value="201" /></Events></Automation></AutomationEnvelope>
</Envelopes></AutomationEnvelopes>
<DeviceChain><Mixer><Tempo><Manual Value="120" /><AutomationTarget Id="30" /></Tempo><TimeSignature><AutomationTarget Id="31" /></TimeSignature>
<IsSongTempoLeader Value="true" /></Mixer></DeviceChain></MainTrack>
<SendsPre><SendPreBool Id="0" Value="false" /></SendsPre>
<Scenes><Scene Id="0" /></Scenes>
<LinkedTrackGroups><LinkedTrackGroup Id="50" /></LinkedTrackGroups>
<GroovePool><Grooves><Groove Id="0" /></Grooves></GroovePool>
</LiveSet>
</Ableton>
)";
    // The search is case-sensitive and replaces the first match only; Sample and SampleRef do not
    // match, so the hit is the Path value. The path goes in unescaped and must therefore hold no
    // double quote, ampersand or less-than sign.
    xml.replace(xml.find("SAMPLE"), 6, sample);
    return xml;
}

// Where a path has several matches, the cases count on getting the first one. The path to
// AutomationEnvelope under MainTrack, for example, reaches the tempo envelope of target 30, and
// the meter envelope is reached from there with next_sibling.
pugi::xml_node invariantNode(pugi::xml_node root, const std::string& path) { return XMLElement::elementAtPath(root, path); }

// The clean set holds one track of each kind, so the element name alone picks the track.
pugi::xml_node invariantTrack(pugi::xml_node root, const char* kind) { return invariantNode(root, std::string("LiveSet/Tracks/") + kind); }

/// The first and the last child element, passing over the text between elements.
pugi::xml_node firstElementOf(pugi::xml_node parent) { return parent.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }); }
pugi::xml_node lastElementOf(pugi::xml_node parent)
{
    // Walks back from the last child because that may be text. A parent without element children
    // yields a null node, which ends the loop and is returned as it is.
    pugi::xml_node node = parent.last_child();
    while (node && node.type() != pugi::node_element) node = node.previous_sibling();
    return node;
}

void setValueOf(pugi::xml_node element, const std::string& value) { XMLElement::setAttributeValue(element, "Value", value); }

/// Gives the clean set's MIDI clip notes with these Ids on its first key track and the
/// note Id generator `next`.
void giveNotes(pugi::xml_node root, const std::vector<std::string>& ids, const std::string& next)
{
    // find_node searches depth-first, so this is the first MidiClip in document order, the one
    // named Chords; the clean set has no other.
    const pugi::xml_node clip = root.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "MidiClip"); });
    // The path ends at the first key track, the one for key 60, and its notes go in front of
    // MidiKey. The key track for key 64 stays without notes.
    pugi::xml_node notes = XMLElement::elementAtPath(clip, "Notes/KeyTracks/KeyTrack").prepend_child("Notes");
    // The index serves as the Time, so two notes with the same NoteId still start at different
    // times and only the Id is repeated.
    for (size_t i = 0; i < ids.size(); ++i) {
        pugi::xml_node event = notes.append_child("MidiNoteEvent");
        event.append_attribute("Time").set_value(std::to_string(i).c_str());
        event.append_attribute("NoteId").set_value(ids[i].c_str());
    }
    // The generator belongs to the clip's outer Notes element, beside KeyTracks, not to the notes
    // of one key track. Every NoteId in the clip has to be below next: 1018 and 1019 with next 2
    // break that, while 1 and 1 with next 3 keep it and break only uniqueness.
    clip.child("Notes").append_child("NoteIdGenerator").append_child("NextId").append_attribute("Value").set_value(next.c_str());
}

/// One broken invariant: how the clean set is broken and a piece of the sentence that names it.
struct BrokenCase {
    std::string label;
    // Gets the document element, Ableton, and edits the tree in place; paths from it therefore
    // begin with LiveSet.
    std::function<void(pugi::xml_node root)> breakSet;
    // Matched as a substring of one violation, so it may leave a part out, as the placeholder case
    // does with the beginning of its sentence.
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of BrokenCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BrokenCase& value, std::ostream* out) { *out << value.label; }

// The list is built on the first call and kept for the whole run, so its use does not depend on
// the order in which globals of different files are set up.
const std::vector<BrokenCase>& brokenCases()
{
    // The expected numbers follow from the clean set. Raising the first audio clip's end from 8 to
    // 9 makes it overlap the clip starting at 8, and a fade of 9 exceeds a clip 8 beats long.
    // Values one past a limit mark the range: MIDI key 128 against 127, pitch 49 against 48. Some
    // breaks are reported elsewhere than where they are made: renumbering controller target 60 to
    // 61 leaves the clip envelope's PointeeId pointing at nothing, and a return track put in front
    // makes a track behind it the offender.
    static const std::vector<BrokenCase> cases = {
        {"return before a track",
         [](pugi::xml_node r) { invariantNode(r, "LiveSet/Tracks").prepend_copy(invariantTrack(r, "ReturnTrack")).attribute("Id").set_value("14"); },
         "MidiTrack \"Keys\" (Id 12) comes after a return track."},
        {"member outside its group block",
         [](pugi::xml_node r) { invariantNode(r, "LiveSet/Tracks").prepend_move(invariantTrack(r, "MidiTrack")); },
         "MidiTrack \"Keys\" (Id 12) is not inside the block of its group 10."},
        {"group Id nothing carries", [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "MidiTrack"), "TrackGroupId"), "77"); },
         "TrackGroupId in MidiTrack \"Keys\" (Id 12) points at Id 77, which nothing in the set carries."},
        {"empty group",
         [](pugi::xml_node r) {
             // Both members leave the group together, as a single remaining track would keep it
             // from being empty.
             setValueOf(invariantNode(invariantTrack(r, "AudioTrack"), "TrackGroupId"), "-1");
             setValueOf(invariantNode(invariantTrack(r, "MidiTrack"), "TrackGroupId"), "-1");
             // A track in no group may not route to AudioOut/GroupTrack, so the routing changes
             // along with the membership. Otherwise this case would also break the rule, tested
             // further down, on group routing outside a group.
             setValueOf(invariantNode(invariantTrack(r, "AudioTrack"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main");
             setValueOf(invariantNode(invariantTrack(r, "MidiTrack"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main");
         },
         "GroupTrack \"Song A\" (Id 10) holds no tracks."},
        {"group inside itself",
         [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "GroupTrack"), "TrackGroupId"), "10"); },
         "GroupTrack \"Song A\" (Id 10) lies inside itself through its groups."},
        {"send missing", [](pugi::xml_node r) { invariantNode(invariantTrack(r, "MidiTrack"), "DeviceChain/Mixer/Sends").remove_child("TrackSendHolder"); },
         "MidiTrack \"Keys\" (Id 12) Sends has 0 TrackSendHolder where 1 belong."},
        {"send numbered wrongly", [](pugi::xml_node r) { invariantNode(invariantTrack(r, "ReturnTrack"), "DeviceChain/Mixer/Sends/TrackSendHolder").attribute("Id").set_value("3"); },
         "ReturnTrack \"A-Reverb\" (Id 13) Sends does not number its TrackSendHolder 0 to 0 in order."},
        {"sends pre short", [](pugi::xml_node r) { invariantNode(r, "LiveSet/SendsPre").remove_child("SendPreBool"); },
         "LiveSet SendsPre has 0 SendPreBool where 1 belong."},
        {"sibling Ids repeat",
         [](pugi::xml_node r) { lastElementOf(invariantNode(invariantTrack(r, "AudioTrack"), "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events")).attribute("Id").set_value("0"); },
         "AudioClip Id 0 in AudioTrack \"Bass\" (Id 11) repeats the Id of an earlier sibling."},
        {"track Ids repeat", [](pugi::xml_node r) { invariantTrack(r, "MidiTrack").attribute("Id").set_value("11"); },
         "MidiTrack \"Keys\" (Id 11) repeats the Id of another track."},
        {"target Ids repeat", [](pugi::xml_node r) { invariantNode(invariantTrack(r, "MidiTrack"), "DeviceChain/Mixer/Sends/TrackSendHolder/Send/AutomationTarget").attribute("Id").set_value("41"); },
         "AutomationTarget Id 41 in MidiTrack \"Keys\" (Id 12) repeats the target Id of AutomationTarget Id 41 in AudioTrack \"Bass\" (Id 11)."},
        {"clip envelope to nothing",
         [](pugi::xml_node r) { invariantNode(invariantTrack(r, "MidiTrack"), "ControllerTargets.0").attribute("Id").set_value("61"); },
         "PointeeId in MidiTrack \"Keys\" (Id 12) points at Id 60, which nothing in the set carries."},
        {"pointer to nothing", [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "AudioTrack"), "AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId"), "99"); },
         "PointeeId in AudioTrack \"Bass\" (Id 11) points at Id 99, which nothing in the set carries."},
        {"main envelope on a foreign target",
         [](pugi::xml_node r) { setValueOf(invariantNode(r, "LiveSet/MainTrack/AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId"), "20"); },
         "AutomationEnvelope of target 20 in MainTrack automates nothing on the main track."},
        {"next pointee too low", [](pugi::xml_node r) { setValueOf(invariantNode(r, "LiveSet/NextPointeeId"), "50"); },
         "LiveSet NextPointeeId \"50\" is not above the largest Id 60."},
        {"group placeholder left", [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "GroupTrack"), "Name/EffectiveName"), "__GROUP_NAME__"); },
         "still holds the placeholder \"__GROUP_NAME__\"."},
        {"clip slots short", [](pugi::xml_node r) { invariantNode(r, "LiveSet/Scenes").append_child("Scene").append_attribute("Id").set_value("1"); },
         "AudioTrack \"Bass\" (Id 11) ClipSlotList has 1 ClipSlot where 2 belong."},
        {"group slots short", [](pugi::xml_node r) { invariantNode(invariantTrack(r, "GroupTrack"), "Slots").remove_child("GroupTrackSlot"); },
         "GroupTrack \"Song A\" (Id 10) Slots has 0 GroupTrackSlot where 1 belong."},
        {"linked group missing", [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "AudioTrack"), "LinkedTrackGroupId"), "51"); },
         "LinkedTrackGroupId in AudioTrack \"Bass\" (Id 11) points at Id 51, which nothing in the set carries."},
        {"groove missing", [](pugi::xml_node r) { setValueOf(r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "GrooveId"); }), "7"); },
         "GrooveId in AudioTrack \"Bass\" (Id 11) points at groove \"7\", which the groove pool does not hold."},
        {"clips out of order",
         [](pugi::xml_node r) {
             pugi::xml_node events = invariantNode(invariantTrack(r, "AudioTrack"), "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
             // The clips start at beats 0 and 8 and now stand in the order 8, 0. The clip at beat
             // 0 is the one reported, since it follows a clip that starts later.
             events.prepend_move(lastElementOf(events));
         },
         "AudioClip \"Bass\" at beat 0 on AudioTrack \"Bass\" (Id 11) comes after a clip that starts later."},
        {"clips overlap", [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "AudioTrack"), "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip/CurrentEnd"), "9"); },
         "AudioClip \"Bass 2\" at beat 8 on AudioTrack \"Bass\" (Id 11) overlaps the clip before it."},
        {"clip ends before it starts", [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "MidiTrack"), "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip/CurrentEnd"), "4"); },
         "MidiClip \"Chords\" at beat 4 on MidiTrack \"Keys\" (Id 12) does not end after it starts."},
        {"clip before beat zero",
         [](pugi::xml_node r) {
             pugi::xml_node clip = invariantNode(invariantTrack(r, "MidiTrack"), "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip");
             // CurrentStart and Time move together. Changing one alone would also break the
             // separate rule that a clip's Time equals its CurrentStart, which has its own case
             // below.
             setValueOf(clip.child("CurrentStart"), "-1");
             clip.attribute("Time").set_value("-1");
         },
         "MidiClip \"Chords\" at beat -1 on MidiTrack \"Keys\" (Id 12) starts before beat 0."},
        {"time is not the start",
         [](pugi::xml_node r) { invariantNode(invariantTrack(r, "MidiTrack"), "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip").attribute("Time").set_value("5"); },
         "MidiClip \"Chords\" at beat 4 on MidiTrack \"Keys\" (Id 12) has a Time that is not its CurrentStart."},
        {"warp markers go back",
         [](pugi::xml_node r) { r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "WarpMarker"); }).next_sibling().attribute("SecTime").set_value("0"); },
         "AudioClip \"Bass\" at beat 0 on AudioTrack \"Bass\" (Id 11) has warp markers that do not increase."},
        {"warped clip past its file",
         [](pugi::xml_node r) { r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "WarpMarker"); }).next_sibling().attribute("SecTime").set_value("20"); },
         "AudioClip \"Bass\" at beat 0 on AudioTrack \"Bass\" (Id 11) plays to second 20 of a file that lasts 5 s."},
        {"fade longer than the clip", [](pugi::xml_node r) { setValueOf(r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "FadeOutLength"); }), "9"); },
         "AudioClip \"Bass\" at beat 0 on AudioTrack \"Bass\" (Id 11) has a FadeOutLength of 9, longer than the clip."},
        {"automation out of order",
         [](pugi::xml_node r) {
             // The path reaches the volume envelope of target 20, whose events lie at the initial
             // time -63072000 and at beat 4.
             pugi::xml_node events = invariantNode(invariantTrack(r, "AudioTrack"), "AutomationEnvelopes/Envelopes/AutomationEnvelope/Automation/Events");
             pugi::xml_node later = events.append_copy(lastElementOf(events));
             // The copy stands behind the event at beat 4, so a Time of 1 makes the sequence run
             // backwards.
             later.attribute("Time").set_value("1");
             // The copy would otherwise share Id 2 with the event it was made from and break the
             // rule on sibling Ids as well.
             later.attribute("Id").set_value("9");
         },
         "AutomationEnvelope of target 20 in AudioTrack \"Bass\" (Id 11) has events out of time order."},
        {"no initial event",
         [](pugi::xml_node r) {
             pugi::xml_node events = invariantNode(invariantTrack(r, "AudioTrack"), "AutomationEnvelopes/Envelopes/AutomationEnvelope/Automation/Events");
             // The remaining event lies at beat 4, so the envelope no longer opens with an event
             // at -63072000.
             events.remove_child(firstElementOf(events));
         },
         "AutomationEnvelope of target 20 in AudioTrack \"Bass\" (Id 11) does not begin with its initial event."},
        {"two initial events",
         [](pugi::xml_node r) { lastElementOf(invariantNode(invariantTrack(r, "AudioTrack"), "AutomationEnvelopes/Envelopes/AutomationEnvelope/Automation/Events")).attribute("Time").set_value("-63072000"); },
         "AutomationEnvelope of target 20 in AudioTrack \"Bass\" (Id 11) has more than one initial event."},
        {"tempo out of range",
         [](pugi::xml_node r) { lastElementOf(invariantNode(r, "LiveSet/MainTrack/AutomationEnvelopes/Envelopes/AutomationEnvelope/Automation/Events")).attribute("Value").set_value("1200"); },
         "AutomationEnvelope of target 30 in MainTrack has the tempo \"1200\", outside 20…999 BPM."},
        {"manual tempo out of range", [](pugi::xml_node r) { setValueOf(invariantNode(r, "LiveSet/MainTrack/DeviceChain/Mixer/Tempo/Manual"), "10"); },
         "The main track's tempo 10 lies outside 20…999 BPM."},
        {"meter code invalid",
         [](pugi::xml_node r) { firstElementOf(invariantNode(r, "LiveSet/MainTrack/AutomationEnvelopes/Envelopes/AutomationEnvelope").next_sibling("AutomationEnvelope").child("Automation").child("Events")).attribute("Value").set_value("2.5"); },
         "AutomationEnvelope of target 31 in MainTrack has the meter code \"2.5\", which is no time signature."},
        {"two tempo leaders",
         [](pugi::xml_node r) { invariantNode(invariantTrack(r, "AudioTrack"), "DeviceChain").append_child("IsSongTempoLeader").append_attribute("Value").set_value("true"); },
         "The set has 2 tracks leading the tempo."},
        {"midi key out of range",
         [](pugi::xml_node r) { setValueOf(r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "MidiKey"); }), "128"); },
         "MidiClip Id 0 in MidiTrack \"Keys\" (Id 12) \"Chords\" has the MIDI key \"128\", outside 0…127."},
        {"midi key twice",
         [](pugi::xml_node r) { setValueOf(r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "MidiKey"); }), "64"); },
         "MidiClip Id 0 in MidiTrack \"Keys\" (Id 12) \"Chords\" has two key tracks for MIDI key 64."},
        {"pitch out of range", [](pugi::xml_node r) { setValueOf(r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "PitchCoarse"); }), "49"); },
         "PitchCoarse \"49\" of AudioClip Id 0 in AudioTrack \"Bass\" (Id 11) is outside -48…48."},
        {"native warp mark left",
         [](pugi::xml_node r) { r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "AudioClip"); }).append_attribute("SelvyNativeWarpFrom").set_value("0"); },
         "AudioClip Id 0 in AudioTrack \"Bass\" (Id 11) still carries the native-warp mark."},
        {"relative sample path", [](pugi::xml_node r) { setValueOf(r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "Path"); }), "Samples/a.wav"); },
         "FileRef in AudioTrack \"Bass\" (Id 11) has the relative Path \"Samples/a.wav\"."},
        {"missing sample", [](pugi::xml_node r) { setValueOf(r.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "Path"); }), "/nowhere/a.wav"); },
         "FileRef in AudioTrack \"Bass\" (Id 11) names the missing file \"/nowhere/a.wav\"."},
        {"routing of the other version", [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "ReturnTrack"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Master"); },
         "ReturnTrack \"A-Reverb\" (Id 13) routes to \"AudioOut/Master\", which Live 12 does not know."},
        {"group routing outside a group", [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "GroupTrack"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/GroupTrack"); },
         "GroupTrack \"Song A\" (Id 10) routes to its group track but lies in no group."},
        {"note Id past its generator", [](pugi::xml_node r) { giveNotes(r, {"1018", "1019"}, "2"); },
         "MidiClip Id 0 in MidiTrack \"Keys\" (Id 12) \"Chords\" has the NoteId 1018, not below its NextId 2."},
        {"note Id used twice in a clip", [](pugi::xml_node r) { giveNotes(r, {"1", "1"}, "3"); },
         "MidiClip Id 0 in MidiTrack \"Keys\" (Id 12) \"Chords\" repeats the NoteId 1."},
        {"routing to a track that is not there",
         [](pugi::xml_node r) { setValueOf(invariantNode(invariantTrack(r, "MidiTrack"), "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Track.77/TrackIn"); },
         "MidiTrack \"Keys\" (Id 12) routes to track Id 77, which the set does not hold."},
    };
    return cases;
}

// The same fixture class serves a plain TEST_F and the TEST_P cases. GetParam is valid only in the
// latter, so neither the suite setup nor the clean-set test may call it.
class SetInvariantsBroken : public ::testing::TestWithParam<BrokenCase> {
public:
    // GoogleTest runs this once per suite, not once per test. The plain test and the instantiated
    // cases count as separate suites, so the folder and the file are made anew for each of them.
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir;
        // This string is written into the set as the sample's Path. It has to be absolute, since a
        // relative Path is itself a violation.
        s_sample = (s_dir->path() / "Bass.wav").string();
        // The warped clip's last marker puts beat 8 at second 4, so five seconds of audio cover
        // it. The case that moves this marker to second 20 runs past the end, and its sentence
        // quotes the 5 s.
        fixtures::writeAudio(s_sample, fixtures::silence(5, 8000));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        // Setup can run again for the next suite, so no pointer to the deleted folder is left
        // behind.
        s_dir = nullptr;
    }

protected:
    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite. A plain
    // pointer lets the folder live exactly that long instead of as long as the program's globals.
    static test::TempDir* s_dir;
    static std::string s_sample;
};

// Static members declared this way in the class need one definition outside it. Both are empty
// until SetUpTestSuite fills them, so nothing may read them earlier, such as the list of cases.
test::TempDir* SetInvariantsBroken::s_dir = nullptr;
std::string SetInvariantsBroken::s_sample;

// The baseline for the broken cases: an empty list here shows that what they report comes from
// their own change. Comparing with an empty vector makes a failure print the sentences found.
TEST_F(SetInvariantsBroken, TheCleanSetKeepsEveryInvariant)
{
    const auto doc = parseFragment(cleanSetXml(s_sample), "clean set");
    EXPECT_EQ(ALSMerger::setInvariantViolations(doc->document_element()), std::vector<std::string>{});
}

TEST_P(SetInvariantsBroken, TheBrokenInvariantIsNamed)
{
    // Parsed anew for each case, so the damage done by one case cannot reach another.
    const auto doc = parseFragment(cleanSetXml(s_sample), "set");
    GetParam().breakSet(doc->document_element());
    const std::vector<std::string> violations = ALSMerger::setInvariantViolations(doc->document_element());
    // One break can bring others with it: the copied return track, for one, not only stands in the
    // wrong place but also carries send target 43 a second time. It is therefore enough that one
    // sentence contains the expected piece.
    const bool named = std::any_of(violations.begin(), violations.end(), [](const std::string& v) { return v.find(GetParam().expected) != std::string::npos; });
    EXPECT_TRUE(named) << ::testing::PrintToString(violations);
    // The list must come back in sorted order, not in the order in which the rules happen to be
    // checked.
    EXPECT_TRUE(std::is_sorted(violations.begin(), violations.end()));
}

// Each entry of brokenCases becomes a test of its own, so covering another rule takes only a new
// entry there. ValuesIn copies the entries, callbacks included.
INSTANTIATE_TEST_SUITE_P(Cases, SetInvariantsBroken, ::testing::ValuesIn(brokenCases()), test::LabelName{});

TEST(SetInvariants, TheVersionDecidesTheMainOutputName)
{
    const test::TempDir dir;
    // No file has to exist at this path, since the options below switch the file checks off.
    const auto doc = parseFragment(cleanSetXml("/x.wav"), "set");
    // The text is still the Live 12 one; only the version it is judged by differs. Its own routing
    // name and the group's freeze slot thereby turn into violations.
    ALSMerger::InvariantOptions options{.version = LiveVersion::live11, .checkFiles = false};
    const std::vector<std::string> violations = ALSMerger::setInvariantViolations(doc->document_element(), options);
    // std::find compares whole sentences, unlike the substring match of the broken cases. The
    // mirror image of this check is the case that routes to AudioOut/Master in a Live 12 set.
    EXPECT_NE(std::find(violations.begin(), violations.end(), "ReturnTrack \"A-Reverb\" (Id 13) routes to \"AudioOut/Main\", which Live 11 does not know."),
              violations.end())
        << ::testing::PrintToString(violations);
    EXPECT_NE(std::find(violations.begin(), violations.end(), "GroupTrack \"Song A\" (Id 10) freeze ClipSlotList has 1 ClipSlot where 0 belong."),
              violations.end())
        << "a Live 11 group keeps no freeze slots";
}

TEST(SetInvariants, ASetWithoutTracksSaysSo)
{
    const auto doc = parseFragment("<Ableton><LiveSet/></Ableton>", "set");
    // This sentence is the whole result: nothing is said about the other absent parts, such as
    // NextPointeeId or SendsPre.
    EXPECT_EQ(ALSMerger::setInvariantViolations(doc->document_element()), std::vector<std::string>{"The set has no LiveSet with Tracks."});
}

/// Sets Live itself saved keep every invariant (their samples live on other machines).
TEST(SetInvariants, RealLive12SetsAreClean)
{
    // Has to come first, because the directory iterator below throws when its folder does not
    // exist.
    SKIP_WITHOUT_CORPUS();
    std::vector<fs::path> sets = {test::corpusDir() / "als/live12-default.als"};
    for (const auto& entry : fs::directory_iterator(test::corpusDir() / "live12"))
        if (entry.path().extension() == ".als") sets.push_back(entry.path());
    // A directory iterator gives its entries in no fixed order; sorting makes the sets run in the
    // same order each time.
    std::sort(sets.begin(), sets.end());
    for (const fs::path& set : sets) {
        SCOPED_TRACE(set.filename().string());
        // This overload takes the path of the set instead of a parsed element. Only checkFiles is
        // given, so the version option keeps its default.
        EXPECT_EQ(ALSMerger::setInvariantViolations(set, {.checkFiles = false}), std::vector<std::string>{});
    }
}

TEST(SetInvariants, CommandLineListsViolationsAsJson)
{
    const test::TempDir dir;
    const fs::path sample = dir / "Bass.wav";
    fixtures::writeAudio(sample, fixtures::silence(5, 8000));
    ALSDocument clean = ALSDocument::parse(cleanSetXml(sample.string()), "clean set");
    // Saved before the next change, as both files come from the same document object.
    clean.write(dir / "Clean.als");
    // The value 3 is below the largest Id, the controller target 60. It breaks this one rule and
    // no other, which is why the run on Broken.als can expect a list of exactly one sentence.
    setValueOf(invariantNode(clean.root(), "LiveSet/NextPointeeId"), "3");
    clean.write(dir / "Broken.als");

    // Exit code 0 means a clean set, 1 a set with violations, and 2 a run that could not check a
    // set at all. With 0 and 1 the output is a JSON array, which is empty when nothing is wrong.
    const test::RunResult ok = test::kestrova("set invariants " + test::q(dir / "Clean.als"));
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(nlohmann::json::parse(ok.out), nlohmann::json::array());

    const test::RunResult broken = test::kestrova("set invariants " + test::q(dir / "Broken.als"));
    EXPECT_EQ(broken.exitCode, 1) << broken.err;
    EXPECT_EQ(nlohmann::json::parse(broken.out), nlohmann::json::array({"LiveSet NextPointeeId \"3\" is not above the largest Id 60."}));

    // The sample may go only now: the runs above check files, and both sets name this one.
    fs::remove(sample);
    // Clean.als itself is unchanged, so the flag alone decides between exit code 0 here and 1 in
    // the run after it.
    const test::RunResult files = test::kestrova("set invariants --skip-files " + test::q(dir / "Clean.als"));
    EXPECT_EQ(files.exitCode, 0) << "sample files are not opened with --skip-files";
    EXPECT_EQ(test::kestrova("set invariants " + test::q(dir / "Clean.als")).exitCode, 1) << "a missing sample is a violation";

    // No set, two sets and an unknown option are all usage errors: the command takes exactly one
    // set.
    for (const std::string& usage : std::vector<std::string>{"set invariants", "set invariants a.als b.als", "set invariants --bogus a.als"})
        EXPECT_EQ(test::kestrova(usage).exitCode, 2) << usage;
    // Nothing has written none.als. Code 2 keeps this failure apart from code 1, which a calling
    // script would take for a set that was read and found broken.
    EXPECT_EQ(test::kestrova("set invariants " + test::q(dir / "none.als")).exitCode, 2) << "an unreadable set is no clean set";
}

}  // namespace
}  // namespace selvy
