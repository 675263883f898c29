/*
 * Checks how command lanes are written into a song set and how the guide lanes get their cue
 * clips. The lane tests parse a small set from XML text, pass a list of lanes to
 * `writeCustomLanes`, and read back the track order, clips, notes and controller envelopes. New
 * lanes depend on the OSC track of the set, which supplies the clip colour and the controller
 * targets. The last test takes its set from the guide fixtures instead and compares two lanes that
 * differ in name alone.
 */
#include "songbuild/CommandLanes.h"
#include "support/BeatLiterals.h"
#include "songbuild/LaneTracks.h"
#include "songbuild/SongBuilder.h"
#include "liveset/SetClips.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/GuideSetFixtures.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

namespace selvy {

using Names = std::vector<std::string>;

using selvy::music::operator""_beat;

namespace {

// `slotClips` lands in the session slot and `arranged` on the timeline, which are separate places
// in the track. `extra` goes inside `MainSequencer`, where `oscLane` puts the controller targets.
// The `LomId` of 7 is there to show that a new lane has it reset to 0.
std::string midiTrack(const std::string& name, const std::string& slotClips = "", const std::string& arranged = "",
                      const std::string& extra = "")
{
    return "<MidiTrack Id=\"30\"><LomId Value=\"7\" /><TrackGroupId Value=\"-1\" /><Name><EffectiveName Value=\"" + name +
           "\" /><UserName Value=\"\" /></Name><DeviceChain><MainSequencer><ClipSlotList><ClipSlot Id=\"0\"><ClipSlot><Value>" +
           slotClips + "</Value></ClipSlot></ClipSlot></ClipSlotList><ClipTimeable><ArrangerAutomation><Events>" + arranged +
           "</Events></ArrangerAutomation></ClipTimeable>" + extra + "</MainSequencer></DeviceChain></MidiTrack>";
}

// The number in a target's element name is the controller plus 2, so controller 7 aims at
// `ControllerTargets.9`. Controller 1 would need `ControllerTargets.3`, which is left out on
// purpose.
const std::string kControllers =
    "<MidiControllers><ControllerTargets.8 Id=\"31\" /><ControllerTargets.9 Id=\"32\" /></MidiControllers>";

// The lane that new ones are modelled on. Its slot clip's colour 41 turns up on the clips written
// later, and `arranged` decides whether the track itself counts as an old lane with content.
std::string oscLane(const std::string& arranged = "")
{
    return midiTrack("OSC Commands +OSC", "<MidiClip Id=\"0\"><Name Value=\"palette\" /><Color Value=\"41\" /></MidiClip>", arranged,
                     kControllers);
}

songbuild::SongBuilder laneSetOf(const std::string& tracks)
{
    return songbuild::SongBuilder(ALSDocument::parse(
        "<Ableton><LiveSet><NextPointeeId Value=\"40\" /><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>", "set"));
}

// "Old Lane" has an arranged clip and is the one to be replaced. The lyrics track marks the place
// that new lanes go in front of.
std::string otherTracks()
{
    return midiTrack("Old Lane", "", "<MidiClip Id=\"1\" Time=\"0\"><Name Value=\"/old\" /></MidiClip>") + midiTrack("CLICK") +
           midiTrack("Lyrics +LYRICS") + "<GroupTrack Id=\"50\"><Name><EffectiveName Value=\"Song\" /></Name></GroupTrack>";
}

// The initializer creates `cc`, so it can be dereferenced on the next line. The clip has envelopes
// for controllers 7 and 1 and no notes.
racks::CustomClip ccClip(double beat, const std::string& name)
{
    racks::CustomClip clip{beat, name, {}, racks::CustomClip::CC{}};
    clip.cc->lanes = {{7, {{0, 10, 0}, {1, 200, 0}}}, {1, {{0, 5, 0}}}};
    return clip;
}

}  // namespace

// Two of the four lanes are dropped: the first has a blank name despite its clip, and "Empty" has
// no clips. The OSC track stays because its arrangement is empty, while "Old Lane" goes.
TEST(CustomLanes, ReplaceOldLanesBeforeTheLyricsWithClipsNotesAndEnvelopes)
{
    songbuild::SongBuilder builder = laneSetOf(midiTrack("SONG TITLE") + oscLane() + otherTracks());
    songbuild::writeCustomLanes(builder.root(), {{"  ", {{0, "/x", {}, {}}}},
                                           {"Empty", {}},
                                           {"Lights +OSC", {{8, "/a", {62, 60}, {}}, ccClip(-2, "/b")}},
                                           {"Second", {{4, "x", {}, {}}}}});

    EXPECT_EQ(test::trackNamesOf(builder), (Names{"SONG TITLE", "OSC Commands +OSC", "CLICK", "Lights +OSC", "Second", "Lyrics +LYRICS", "Song"}));
    // The clips were given as beats 8 and -2. They come back in time order, with the negative beat
    // moved to 0.
    EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "Lights"), (std::vector<liveset::TimedName>{{0_beat, "/b"}, {8_beat, "/a"}}));
    const pugi::xml_node lane = liveset::trackNamed(builder.root(), "Lights");
    const auto clips = XMLElement::childElements(XMLElement::arrangerEvents(lane));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(XMLElement::valueAtPath(clips[0], "CurrentEnd"), "0.25") << "a zero envelope length is a quarter beat";
    EXPECT_EQ(XMLElement::valueAtPath(clips[0], "Color"), "41");
    EXPECT_EQ(XMLElement::descendantsNamed(clips[1], "MidiNoteEvent").size(), 2u);
    // The two notes use ids 1 and 2, so the next free id is 3.
    EXPECT_EQ(XMLElement::valueAtPath(clips[1], "Notes/NoteIdGenerator/NextId"), "3");
    EXPECT_EQ(XMLElement::valueAtPath(lane, "LomId"), "0");

    // The first envelope aims at controller 7's target in the new lane; the second lane's
    // controller 1 has no target there and stays at 0.
    const auto envelopes = XMLElement::descendantsNamed(clips[0], "ClipEnvelope");
    ASSERT_EQ(envelopes.size(), 2u);
    const pugi::xml_node target = lane.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "ControllerTargets.9"); });
    EXPECT_EQ(XMLElement::valueAtPath(envelopes[0], "EnvelopeTarget/PointeeId"), XMLElement::attributeValue(target, "Id"));
    EXPECT_NE(XMLElement::attributeValue(target, "Id"), "32") << "fresh ids";
    EXPECT_EQ(XMLElement::valueAtPath(envelopes[1], "EnvelopeTarget/PointeeId"), "0");
}

// Three cases, each on a fresh set: the OSC track has arranged content and is replaced, the only
// lane given is empty, and the set has no place for a lane.
TEST(CustomLanes, TheTemplateLaneGoesOnlyWithContentAndNothingChangesWithoutLanes)
{
    {
        // The old "/cmd" clip must be gone afterwards, and the lane of the same name moves from
        // the front to just before the lyrics.
        songbuild::SongBuilder builder = laneSetOf(oscLane("<MidiClip Id=\"1\" Time=\"0\"><Name Value=\"/cmd\" /></MidiClip>") + otherTracks());
        songbuild::writeCustomLanes(builder.root(), {{"OSC Commands +OSC", {{2, "/new", {}, {}}}}});
        EXPECT_EQ(test::trackNamesOf(builder), (Names{"CLICK", "OSC Commands +OSC", "Lyrics +LYRICS", "Song"}));
        EXPECT_EQ(liveset::clipsOnTrack(builder.root(), "OSC Commands +OSC"), (std::vector<liveset::TimedName>{{2_beat, "/new"}}));
    }
    {
        // "Blank" has no clips, so there is nothing to write and even "Old Lane" with its content
        // must survive.
        songbuild::SongBuilder builder = laneSetOf(oscLane() + otherTracks());
        songbuild::writeCustomLanes(builder.root(), {{"Blank", {}}});
        EXPECT_EQ(test::trackNamesOf(builder), (Names{"OSC Commands +OSC", "Old Lane", "CLICK", "Lyrics +LYRICS", "Song"}));
    }
    {
        // With neither a lyrics track nor a group track, the lane is not added and both existing
        // tracks stay.
        songbuild::SongBuilder noGroup = laneSetOf(oscLane() + midiTrack("Old Lane"));
        songbuild::writeCustomLanes(noGroup.root(), {{"Lane", {{0, "/x", {}, {}}}}});
        EXPECT_EQ(test::trackNamesOf(noGroup), (Names{"OSC Commands +OSC", "Old Lane"}));
    }
}

// `rack` is a copy of `plugin` under another name, so any difference in the result comes from the
// name. The lane with "[/cues/say]" swaps INTRO for the cues of the group, in their order, while
// "+LOOPGUIDE" keeps its own clip.
TEST(GuideLaneSetUp, CuesSayLanesTakeTheCuePalette)
{
    test::GuideSetBuilder guides;
    test::GuideTrackSpec plugin;
    plugin.name = "+GUIDE +OSC [/cues/say] [single] [playing]";
    plugin.slotClips = {{"INTRO", 36}};
    plugin.emptySlots = 2;
    test::GuideTrackSpec rack = plugin;
    rack.name = "+LOOPGUIDE";
    ALSDocument doc = guides.document({plugin, rack});
    SoundLibrary::CueGroup group;
    group.name = "Structure";
    group.color = 5;
    group.cues = {"VERSE", "CHORUS"};
    songbuild::setUpGuideLanes(doc.root(), nullptr, "", {group});

    // Lanes are looked up without their tags, so "+GUIDE" finds the track with the long name.
    // Empty slots hold no `MidiClip` and add nothing to the list.
    const auto slotNames = [&](const char* lane) {
        Names names;
        for (pugi::xml_node clip : XMLElement::descendantsNamed(liveset::trackNamed(doc.root(), lane), "MidiClip"))
            names.push_back(XMLElement::valueAtPath(clip, "Name").value_or(""));
        return names;
    };
    EXPECT_EQ(slotNames("+GUIDE"), (Names{"VERSE", "CHORUS"}));
    EXPECT_EQ(slotNames("+LOOPGUIDE"), (Names{"INTRO"}));
}

}  // namespace selvy
