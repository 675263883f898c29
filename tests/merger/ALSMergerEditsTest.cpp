/*
 * Exercises the edits that fit a song's tracks into a merged set: crossfade flags, clip slot
 * counts, envelope pairing, clip copies, track keys and renames, and the highest id in use. The
 * tests parse small XML documents, run ALSMerger calls on their nodes and mostly read the result
 * from the same tree. The clip copy test differs: its source document is destroyed before the
 * copies are read, so it also checks who owns them.
 */
#include "merger/ALSMergerEdits.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace selvy {

namespace {

// Ids start at 7 and the slots carry a Mark child, so a test can see both the renumbering from 0
// and whether a kept slot still has its content.
std::string slotsXml(const char* slotName, int count)
{
    std::string xml;
    for (int i = 0; i < count; ++i) xml += std::string("<") + slotName + " Id=\"" + std::to_string(i + 7) + "\"><Mark Value=\"" + std::to_string(i) + "\"/></" + slotName + ">";
    return xml;
}

// A null `list` yields an empty result, because a null pugi node has no children; the cases
// without a Slots element rely on this.
std::vector<std::string> slotIds(pugi::xml_node list, const char* slotName)
{
    std::vector<std::string> ids;
    for (pugi::xml_node slot : list.children(slotName)) ids.push_back(slot.attribute("Id").value());
    return ids;
}

}  // namespace

// The length that is already there is set to 0, and the three absent flags are added behind it.
TEST(MergerEdits, CrossfadeInMarksTheIncomingFade)
{
    ALSDocument document = ALSDocument::parse("<Ableton><Fades><FadeInLength Value=\"2.5\"/></Fades></Ableton>", "fades.als");
    // const applies to the handle and not to the XML behind it, so the call can still edit the
    // element.
    const pugi::xml_node fades = document.root().child("Fades");
    ALSMerger::markCrossfadeIn(fades);
    std::vector<std::string> written;
    // Listing all child elements in order makes an extra or doubled element fail as well as a
    // wrong value.
    for (pugi::xml_node child : XMLElement::childElements(fades)) written.push_back(std::string(child.name()) + "=" + child.attribute("Value").value());
    EXPECT_EQ(written, (std::vector<std::string>{"FadeInLength=0", "CrossfadeInState=1", "IsDefaultFadeIn=false", "ClipFadesAreInitialized=true"}));
}

// Surplus slots are cut, short lists are filled up to the scene count, and the slots that remain
// are renumbered.
TEST(MergerEdits, ClipSlotsFollowTheSceneCount)
{
    struct Case {
        const char* label;
        const char* tag;
        int mainSlots;
        int freezeSlots;
        int groupSlots;
        int64_t count;
        // When false, the group's freeze slots are removed altogether, as in the Live 11 case.
        bool keepFreeze;
        size_t mainAfter;
        size_t freezeAfter;
        size_t groupAfter;
    };
    // Group tracks differ in their freeze list: with 12 scenes, 340 slots are cut to 12 but 3 stay
    // 3, whereas the 3 freeze slots of the MIDI track are filled to 5. A count of 0 empties both
    // lists. The return keeps its 8 slots even though 3 are asked for.
    const Case cases[] = {
        {"cut to 3", "AudioTrack", 8, 8, 0, 3, true, 3, 3, 0},
        {"filled to 5", "MidiTrack", 3, 3, 0, 5, true, 5, 5, 0},
        {"group keeps its freeze slots", "GroupTrack", 4, 340, 2, 12, true, 12, 12, 12},
        {"group in a Live 11 set", "GroupTrack", 4, 340, 20, 12, false, 12, 0, 12},
        {"group freeze slots are never filled", "GroupTrack", 4, 3, 2, 12, true, 12, 3, 12},
        {"a return is left alone", "ReturnTrack", 8, 8, 0, 3, true, 8, 8, 0},
        {"no scenes", "AudioTrack", 4, 4, 0, 0, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string tag = c.tag;
        // Other track kinds get no Slots element, so their expected group count is 0.
        const std::string groupSlots = tag == "GroupTrack" ? "<Slots>" + slotsXml("GroupTrackSlot", c.groupSlots) + "</Slots>" : "";
        ALSDocument document = ALSDocument::parse(
            "<Ableton><" + tag + "><DeviceChain><MainSequencer><ClipSlotList>" + slotsXml("ClipSlot", c.mainSlots) +
                "</ClipSlotList></MainSequencer><FreezeSequencer><ClipSlotList>" + slotsXml("ClipSlot", c.freezeSlots) +
                "</ClipSlotList></FreezeSequencer></DeviceChain>" + groupSlots + "</" + tag + "></Ableton>",
            "slots.als");
        const pugi::xml_node track = document.root().first_child();
        ALSMerger::fitClipSlots(track, c.count, c.keepFreeze);
        const pugi::xml_node main = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
        const pugi::xml_node freeze = XMLElement::elementAtPath(track, "DeviceChain/FreezeSequencer/ClipSlotList");
        EXPECT_EQ(slotIds(main, "ClipSlot").size(), c.mainAfter);
        EXPECT_EQ(slotIds(freeze, "ClipSlot").size(), c.freezeAfter);
        EXPECT_EQ(slotIds(track.child("Slots"), "GroupTrackSlot").size(), c.groupAfter);
        // The return was not touched and still has ids from 7, so the numbering check would fail
        // for it.
        if (tag != "ReturnTrack") {
            const std::vector<std::string> ids = slotIds(main, "ClipSlot");
            for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], std::to_string(i));
        }
    }

    // A filled slot is an empty one as Live writes it; the kept ones keep their content.
    ALSDocument document = ALSDocument::parse(
        "<Ableton><AudioTrack><ClipSlotList>" + slotsXml("ClipSlot", 1) + "</ClipSlotList></AudioTrack></Ableton>", "fill.als");
    // The list sits right under the track here, with no sequencer around it, and is still found
    // and filled.
    const pugi::xml_node list = document.root().child("AudioTrack").child("ClipSlotList");
    ALSMerger::fitClipSlots(document.root().child("AudioTrack"), 2, true);
    EXPECT_TRUE(list.first_child().child("Mark"));
    const pugi::xml_node added = list.last_child();
    // The kept slot went from 7 to 0, so the new one follows as 1.
    EXPECT_STREQ(added.attribute("Id").value(), "1");
    EXPECT_STREQ(added.child("HasStop").attribute("Value").value(), "true");
    EXPECT_STREQ(added.child("NeedRefreeze").attribute("Value").value(), "true");
    EXPECT_TRUE(added.child("ClipSlot").child("Value"));
}

// A pair is made when the PointeeId equals an element's Id inside the main track. Of the four
// envelopes, those for 8 and 9 match. The one for 44 names an audio track outside the main track
// and the third names nothing, so both are left out.
TEST(MergerEdits, MainTrackEnvelopesPairWithWhatTheyAutomate)
{
    // The main track has to be found under either element name.
    for (const char* main : {"MainTrack", "MasterTrack"}) {
        SCOPED_TRACE(main);
        const std::string tag = main;
        ALSDocument document = ALSDocument::parse(
            "<Ableton><LiveSet><" + tag + "><Tempo><AutomationTarget Id=\"8\"/></Tempo><Volume Id=\"9\"/>"
            "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"8\"/></EnvelopeTarget></AutomationEnvelope>"
            "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"44\"/></EnvelopeTarget></AutomationEnvelope>"
            "<AutomationEnvelope><EnvelopeTarget/></AutomationEnvelope>"
            "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"9\"/></EnvelopeTarget></AutomationEnvelope>"
            "</" + tag + "><AudioTrack Id=\"44\"/></LiveSet></Ableton>",
            "main.als");
        const auto pairs = ALSMerger::mainTrackEnvelopes(document.root());
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_STREQ(pairs[0].second.name(), "AutomationTarget");
        // Volume carries Id 9 itself, so a match is not limited to AutomationTarget elements.
        EXPECT_STREQ(pairs[1].second.name(), "Volume");
    }
    // A set without a main track gives no pairs rather than an error.
    const ALSDocument none = ALSDocument::parse("<Ableton><LiveSet/></Ableton>", "none.als");
    EXPECT_TRUE(ALSMerger::mainTrackEnvelopes(none.root()).empty());
}

TEST(MergerEdits, ArrangementClipsAreCopiesThatOutliveNothingOfTheSong)
{
    // Declared outside the inner block so that it is still there after `song` is destroyed. The
    // copies must own their nodes, since pugi handles into a destroyed document dangle.
    ALSMerger::ClipCopies copies;
    {
        const ALSDocument song = ALSDocument::parse(
            "<Ableton><MidiTrack><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>"
            "<MidiClip Id=\"1\"/><Marker/><MidiClip Id=\"2\"/></Events></ArrangerAutomation></ClipTimeable></MainSequencer>"
            "</DeviceChain></MidiTrack></Ableton>",
            "song.als");
        copies = ALSMerger::arrangementClips(song.root().child("MidiTrack"));
        // The song still has both clips, so the call copied them and did not move them.
        EXPECT_EQ(XMLElement::descendantsNamed(song.root(), "MidiClip").size(), 2u);
    }
    // The Marker between the two clips is not taken along.
    ASSERT_EQ(copies.clips.size(), 2u);
    EXPECT_STREQ(copies.clips[1].attribute("Id").value(), "2");
    // A track with no arrangement events gives an empty result.
    const ALSDocument group = ALSDocument::parse("<Ableton><GroupTrack/></Ableton>", "group.als");
    EXPECT_TRUE(ALSMerger::arrangementClips(group.root().child("GroupTrack")).clips.empty());
}

TEST(MergerEdits, TrackKeysAndRenames)
{
    ALSDocument document = ALSDocument::parse(
        "<Ableton><AudioTrack><Name><EffectiveName Value=\"Bass\"/></Name></AudioTrack>"
        "<MidiTrack><Name><EffectiveName Value=\"Keys\"/><UserName Value=\"\"/></Name></MidiTrack>"
        "<GroupTrack><Name><EffectiveName Value=\"Bass\"/></Name></GroupTrack><AudioTrack/></Ableton>",
        "keys.als");
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root());
    // A key is the track name, the byte \x01 and the element name. AudioTrack has to stay in its
    // own literal: a hex escape takes in the hex digits that follow, so \x01A would be read as one
    // character.
    const std::map<std::string, int> known = {{std::string("Bass\x01") + "AudioTrack", 1}};
    EXPECT_EQ(ALSMerger::trackKey(tracks[0], &known), std::string("Bass\x01") + "AudioTrack");
    // The group is called Bass too, but its key ends in GroupTrack, which the map does not hold.
    EXPECT_FALSE(ALSMerger::trackKey(tracks[2], &known));
    // Without a map to look in there is no key; the cast gives the null pointer its map type.
    EXPECT_FALSE(ALSMerger::trackKey(tracks[0], static_cast<const std::map<std::string, int>*>(nullptr)));
    EXPECT_FALSE(ALSMerger::trackKeyText(tracks[3]));

    // The audio track Bass is renamed and gets the UserName it lacked, while the group of the same
    // name keeps its own. Renaming Keys to Keys changes nothing, so its empty UserName stays
    // empty.
    ALSMerger::applyTrackRenames(tracks, {{"Bass", "Bass DI"}, {"Keys", "Keys"}});
    EXPECT_STREQ(tracks[0].child("Name").child("EffectiveName").attribute("Value").value(), "Bass DI");
    EXPECT_STREQ(tracks[0].child("Name").child("UserName").attribute("Value").value(), "Bass DI");
    // The first character of an empty string is the terminating zero, which reads as false.
    EXPECT_FALSE(tracks[1].child("Name").child("UserName").attribute("Value").value()[0]);
    EXPECT_STREQ(tracks[2].child("Name").child("EffectiveName").attribute("Value").value(), "Bass");
}

// Values of reference elements such as PointeeId count along with Id attributes, which is why 57
// beats the largest Id, 40. The 99 on Other is no reference and is ignored, and -1 and abc do not
// affect the result.
TEST(MergerEdits, MaxReferencedIdCountsReferencesToo)
{
    const ALSDocument document = ALSDocument::parse(
        "<Ableton Id=\"3\"><A Id=\"40\"/><PointeeId Value=\"57\"/><TrackGroupId Value=\"-1\"/><Other Value=\"99\"/>"
        "<LockId Value=\"abc\"/><B Id=\"+12\"/></Ableton>",
        "ids.als");
    EXPECT_EQ(ALSMerger::maxReferencedId(document.root()), 57);
    // Negative and unreadable ids do not count, so the result stays at 0.
    const ALSDocument empty = ALSDocument::parse("<Ableton><A Id=\"-5\"/><B Id=\"x\"/></Ableton>", "none.als");
    EXPECT_EQ(ALSMerger::maxReferencedId(empty.root()), 0);
}

}  // namespace selvy
