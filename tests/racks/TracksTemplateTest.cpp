// What the builds, the rack refills and the lane writers find in the built-in song template.
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/MidiClipContent.h"
#include "cuenames/KnownCueNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace selvy {

namespace {

using XMLElement::attributeValue;
using XMLElement::descendantsNamed;
using XMLElement::elementAtPath;
using XMLElement::firstChildNamed;
using XMLElement::valueAtPath;

// Appended to a lane's name to form the full name of its plug-in variant. `track` compares whole
// names, so the leading space matters: "+GUIDE" becomes "+GUIDE +OSC [/cues/say] [single]
// [playing]".
const std::string kCuesTag = " +OSC [/cues/say] [single] [playing]";

// One template document serves the whole suite. The tests only read it, so they can run in any
// order; a test that edited the tree would change what the later ones see.
class TracksTemplate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_set = new ALSDocument(ALSDocument::load(Resources::require("TracksTemplate", "als"))); }
    static void TearDownTestSuite()
    {
        // The nodes the helpers return are handles into this document, so none may be kept beyond
        // the suite.
        delete s_set;
        s_set = nullptr;
    }

    static pugi::xml_node liveSet() { return s_set->liveSet(); }
    // Grouped tracks stand in this same flat list; a track's TrackGroupId, not nesting, tells
    // which group it belongs to.
    static std::vector<pugi::xml_node> tracks() { return XMLElement::childElements(firstChildNamed(liveSet(), "Tracks")); }
    static std::string nameOf(pugi::xml_node track) { return valueAtPath(track, "Name/EffectiveName").value_or(""); }
    /// The track named exactly `name`; empty when there is none.
    static pugi::xml_node track(const std::string& name)
    {
        // The first match in document order wins. Because the comparison is exact, "+GUIDE" finds
        // the drum rack and not the plug-in track whose name merely starts that way.
        for (pugi::xml_node t : tracks())
            if (nameOf(t) == name) return t;
        return {};
    }
    // Collects the clips of one kind from a track's session slots. Slots without such a clip are
    // skipped, so an index into the result counts filled slots and is not a scene number.
    static std::vector<pugi::xml_node> slotClips(pugi::xml_node track, std::string_view kind = "MidiClip")
    {
        std::vector<pugi::xml_node> clips;
        // A slot is a ClipSlot element that wraps a second ClipSlot, and the clip hangs below the
        // inner one's Value.
        for (pugi::xml_node slot : XMLElement::childrenNamed(elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList"), "ClipSlot"))
            if (pugi::xml_node clip = elementAtPath(slot, "ClipSlot/Value/" + std::string(kind))) clips.push_back(clip);
        return clips;
    }
    // Returns the pad's stored note, or -1 when the element or its value is absent. The stored
    // number runs against the MIDI key: key 36 is stored as 128 - 36 = 92.
    static int receivingNote(pugi::xml_node pad)
    {
        const auto v = descendantsNamed(pad, "ReceivingNote");
        return v.empty() ? -1 : std::stoi(attributeValue(v.front(), "Value").value_or("-1"));
    }

    static ALSDocument* s_set;
};

ALSDocument* TracksTemplate::s_set = nullptr;

}  // namespace

TEST_F(TracksTemplate, HoldsEveryControlTrackByExactNameWithAnArrangementClipContainer)
{
    for (const char* name : {"SONG TITLE", "TEMPO", "TIME SIG", "CLICK", "SECTIONS +CC", "OSC Commands +OSC",
                             "Lyrics +LYRICS", "Numbers +LYRICS"}) {
        SCOPED_TRACE(name);
        const pugi::xml_node t = track(name);
        // Stops here when the lane is absent, since the checks below would only repeat the same
        // failure on an empty node.
        ASSERT_TRUE(t);
        EXPECT_TRUE(XMLElement::arrangerEvents(t));
        // An empty node has no first child either, so this passes for a track without a container;
        // the line before is what proves the container exists.
        EXPECT_FALSE(XMLElement::arrangerEvents(t).first_child()) << "template arrangements start empty";
    }
    // TEMPO has to be an audio track because its palette clip is an AudioClip, which a MIDI track
    // cannot hold.
    EXPECT_STREQ(track("TEMPO").name(), "AudioTrack");
}

// Each lane comes in two forms that must not mix: a rack track with no plug-in, and a tagged track
// with one plug-in and no rack.
TEST_F(TracksTemplate, HoldsEachGuideLaneAsDrumRackAndAsCuesPlugin)
{
    for (const std::string lane : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) {
        SCOPED_TRACE(lane);
        const pugi::xml_node rack = track(lane);
        ASSERT_TRUE(rack);
        EXPECT_FALSE(descendantsNamed(rack, "DrumGroupDevice").empty());
        EXPECT_TRUE(descendantsNamed(rack, "PluginDevice").empty());

        const pugi::xml_node plugin = track(lane + kCuesTag);
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(descendantsNamed(plugin, "DrumGroupDevice").empty());
        const auto devices = descendantsNamed(plugin, "PluginDevice");
        // Exactly one device, which also makes `devices.front()` below valid.
        ASSERT_EQ(devices.size(), 1u);
        bool named = false;
        // The plug-in may be identified in any of these three fields, but both words must occur in
        // the same one. Text is lowered first, so the spelling's case does not matter.
        for (const char* field : {"BrowserContentPath", "PlugName", "Name"})
            for (pugi::xml_node e : descendantsNamed(devices.front(), field)) {
                std::string text = attributeValue(e, "Value").value_or("");
                std::transform(text.begin(), text.end(), text.begin(), ::tolower);
                named = named || (text.find("ableset") != std::string::npos && text.find("cues") != std::string::npos);
            }
        EXPECT_TRUE(named);

        // Both variants offer one slot clip per cue, named after it; the plug-in speaks names only.
        const auto rackClips = slotClips(rack);
        const auto pluginClips = slotClips(plugin);
        // Slot clips and pads are both matched to cues by position, so a wrong count here would
        // shift every later name.
        ASSERT_EQ(rackClips.size(), cuenames::knownCueNames().size());
        ASSERT_EQ(pluginClips.size(), rackClips.size());
        for (pugi::xml_node clip : pluginClips) EXPECT_TRUE(descendantsNamed(clip, "MidiNoteEvent").empty());
    }
}

// Cue order, pad order and clip order are one and the same. Inserting a cue in the middle of the
// known names moves every later pad to another key, and the template must follow.
TEST_F(TracksTemplate, GuideRacksHoldOnePadPerKnownCueInPadOrder)
{
    const auto& cues = cuenames::knownCueNames();
    for (const std::string lane : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) {
        SCOPED_TRACE(lane);
        const pugi::xml_node t = track(lane);
        // Takes only the direct DrumBranch children of the first Branches element, in document
        // order.
        const auto pads = XMLElement::childrenNamed(descendantsNamed(t, "Branches").front(), "DrumBranch");
        // Must stop on a mismatch, because the loop uses the pad's index to read `cues`.
        ASSERT_EQ(pads.size(), cues.size());
        for (size_t i = 0; i < pads.size(); ++i) {
            SCOPED_TRACE(cues[i]);
            EXPECT_EQ(valueAtPath(pads[i], "Name/EffectiveName"), cues[i]);
            EXPECT_EQ(valueAtPath(pads[i], "Name/UserName"), cues[i]);
            // Stored notes count down from 92 as keys count up from 36: pad 0 holds 92, pad 1
            // holds 91, pad 2 holds 90.
            EXPECT_EQ(receivingNote(pads[i]), 128 - (36 + static_cast<int>(i)));
        }
        // The slot clip of cue i is named after it and plays its pad.
        const auto clips = slotClips(t);
        for (size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(valueAtPath(clips[i], "Name"), cues[i]);
            const auto keys = descendantsNamed(clips[i], "KeyTrack");
            ASSERT_EQ(keys.size(), 1u);
            // Clips store the plain key, unlike pads. Cue 2 has MidiKey 38 in its clip and 90 as
            // its pad's ReceivingNote, and 128 - 90 = 38 ties the two together.
            EXPECT_EQ(valueAtPath(keys.front(), "MidiKey"), std::to_string(36 + i));
            EXPECT_EQ(descendantsNamed(keys.front(), "MidiNoteEvent").size(), 1u);
            // With a single note and no loop, a launched clip triggers its cue once instead of
            // repeating it.
            EXPECT_EQ(valueAtPath(clips[i], "Loop/LoopOn"), "false");
        }
    }
}

// Walks every pad of the click and guide racks and checks the fields that must be there for a pad
// to be refilled with another sample, together with the place its sample is looked up.
TEST_F(TracksTemplate, PadsAreSimplersOnTheStockPacksInTheUserLibrary)
{
    for (const std::string lane : {"CLICK", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) {
        SCOPED_TRACE(lane);
        for (pugi::xml_node pad : descendantsNamed(track(lane), "DrumBranch")) {
            const auto simplers = descendantsNamed(pad, "OriginalSimpler");
            // One sampler per pad, so the Globals, SampleRef and MultiSamplePart found below
            // belong to the same device.
            ASSERT_EQ(simplers.size(), 1u);
            const pugi::xml_node globals = descendantsNamed(simplers.front(), "Globals").front();
            EXPECT_EQ(valueAtPath(globals, "IsSimpler"), "true");
            EXPECT_TRUE(firstChildNamed(globals, "PlaybackMode"));
            EXPECT_TRUE(valueAtPath(simplers.front(), "VolumeAndPan/Volume/Manual"));
            EXPECT_TRUE(valueAtPath(descendantsNamed(pad, "TransposeKey").front(), "Manual"));
            EXPECT_EQ(valueAtPath(descendantsNamed(pad, "Speaker").front(), "Manual"), "true");

            // No folder of one machine: the library-relative place "kestrova packs install" fills.
            const pugi::xml_node ref = firstChildNamed(descendantsNamed(pad, "SampleRef").front(), "FileRef");
            EXPECT_EQ(valueAtPath(ref, "RelativePathType"), "6");
            EXPECT_EQ(valueAtPath(ref, "Path"), "");
            const std::string relative = valueAtPath(ref, "RelativePath").value_or("");
            EXPECT_TRUE(relative.starts_with(lane == "CLICK" ? "SelvyCore/Click Samples/Classic/"
                                                             : "SelvyCore/Guide Samples/Stock/English/MAIN/"))
                << relative;
            // A set keeps the note where Live reads it, the mixer's settings directly in its place.
            EXPECT_TRUE(firstChildNamed(pad, "BranchInfo"));
            // BranchInfo being present is not enough: a pad that carried ZoneSettings as well, or
            // a mixer wrapped in a further element, fails on these two lines.
            EXPECT_FALSE(firstChildNamed(pad, "ZoneSettings"));
            EXPECT_FALSE(elementAtPath(pad, "MixerDevice/AudioBranchMixerDevice"));
            const pugi::xml_node part = descendantsNamed(pad, "MultiSamplePart").front();
            // Only the presence of a value is checked, as the numbers differ with each sample's
            // length.
            for (const char* path : {"SampleStart", "SampleEnd", "Name", "SustainLoop/Start", "SustainLoop/End",
                                     "ReleaseLoop/Start", "ReleaseLoop/End"})
                EXPECT_TRUE(valueAtPath(part, path)) << path;
        }
    }
}

// Pad names, stored notes, sample files and the bar clip all follow the order of `clickPadNames`,
// so a change to that list has to be made in the template too.
TEST_F(TracksTemplate, ClickRackPlaysTheFourClickPartsOnNotes36To39)
{
    const pugi::xml_node click = track("CLICK");
    const auto pads = descendantsNamed(click, "DrumBranch");
    // Named as the core names the click notes, the first pad on the bar's first step.
    const std::vector<std::string> names = liveset::clickPadNames();
    ASSERT_EQ(pads.size(), names.size());
    for (size_t i = 0; i < pads.size(); ++i) {
        EXPECT_EQ(valueAtPath(pads[i], "Name/EffectiveName"), names[i]);
        // The four pads store 92, 91, 90 and 89, which are keys 36 to 39.
        EXPECT_EQ(receivingNote(pads[i]), 92 - static_cast<int>(i));
        // The stock Classic click, as the click pack installs it.
        const auto relative = valueAtPath(descendantsNamed(pads[i], "SampleRef").front(), "FileRef/RelativePath").value_or("");
        EXPECT_EQ(relative, "SelvyCore/Click Samples/Classic/" + Text::lower(names[i]) + ".wav");
    }
    // The bar clip holds each key once, with all of that key's notes.
    const auto bar = slotClips(click);
    ASSERT_FALSE(bar.empty());
    // Maps each key to its number of notes. A key found twice would overwrite its first count,
    // which is why the loop reports duplicates before storing.
    std::map<std::string, size_t> notesByKey;
    for (pugi::xml_node key : descendantsNamed(bar.front(), "KeyTrack")) {
        const std::string midiKey = valueAtPath(key, "MidiKey").value_or("");
        EXPECT_FALSE(notesByKey.count(midiKey)) << "key " << midiKey << " twice";
        notesByKey[midiKey] = descendantsNamed(key, "MidiNoteEvent").size();
    }
    // The counts add up to sixteen notes, 1 + 3 + 4 + 8. Comparing the whole map also catches a
    // missing key or a fifth one.
    EXPECT_EQ(notesByKey, (std::map<std::string, size_t>{{"36", 1}, {"37", 3}, {"38", 4}, {"39", 8}}));
    const auto palette = slotClips(click);
    ASSERT_FALSE(palette.empty());
    // The colour must read as an integer, not merely be present.
    EXPECT_TRUE(music::parseInteger(valueAtPath(palette.front(), "Color").value_or("")));
}

// Checks the clips that serve as patterns for written ones; renaming or removing one here takes
// away what is copied.
TEST_F(TracksTemplate, OffersThePaletteClipsTheWritersCopy)
{
    const auto tempo = slotClips(track("TEMPO"), "AudioClip");
    ASSERT_EQ(tempo.size(), 1u);
    // A set, so markers on the same beat count once: two markers both at "0" give a size of 1 and
    // fail the check for two distinct beats. The match is on text, and "0.0" would not count as
    // "0".
    std::set<std::string> beatTimes;
    for (pugi::xml_node marker : descendantsNamed(tempo.front(), "WarpMarker")) beatTimes.insert(attributeValue(marker, "BeatTime").value_or(""));
    EXPECT_TRUE(beatTimes.count("0"));
    EXPECT_GE(beatTimes.size(), 2u);
    EXPECT_TRUE(firstChildNamed(tempo.front(), "IsSongTempoLeader"));
    EXPECT_EQ(valueAtPath(tempo.front(), "SampleRef/FileRef/RelativePath"), "SelvyCore/Tools/Blank Audio File (Tempo).aif");

    EXPECT_EQ(slotClips(track("TIME SIG")).size(), 1u);
    EXPECT_EQ(slotClips(track("OSC Commands +OSC")).size(), 1u);
    std::map<std::string, std::string> sections;
    for (pugi::xml_node clip : slotClips(track("SECTIONS +CC")))
        sections[valueAtPath(clip, "Name").value_or("")] = valueAtPath(clip, "Color").value_or("");
    // Further section names are allowed; only these four are required.
    for (const char* name : {"INTRO", "VERSE", "CHORUS", "BRIDGE"}) EXPECT_TRUE(sections.count(name)) << name;

    bool intro = false;
    for (pugi::xml_node clip : slotClips(track("+GUIDE"))) intro = intro || valueAtPath(clip, "Name") == "INTRO";
    EXPECT_TRUE(intro) << "custom recordings copy the INTRO clip";
}

TEST_F(TracksTemplate, SongGroupHoldsThePlaceholderLaneAndTheReturnFeedsTracks)
{
    const auto all = tracks();
    // Takes the first group track in document order; its Id is what the members' TrackGroupId must
    // equal.
    const auto group = std::find_if(all.begin(), all.end(), [](pugi::xml_node t) { return std::string_view(t.name()) == "GroupTrack"; });
    ASSERT_NE(group, all.end());
    const std::string groupId = attributeValue(*group, "Id").value_or("");
    ASSERT_FALSE(groupId.empty());
    std::vector<pugi::xml_node> members;
    // Only audio tracks count as members here, so a MIDI lane inside the group cannot stand in for
    // the placeholder.
    for (pugi::xml_node t : all)
        if (std::string_view(t.name()) == "AudioTrack" && valueAtPath(t, "TrackGroupId") == groupId) members.push_back(t);
    ASSERT_FALSE(members.empty());
    // The first audio member is the placeholder lane. It needs a colour, routing to the group, a
    // speaker switch, a send and an arrangement container.
    const pugi::xml_node stem = members.front();
    EXPECT_TRUE(firstChildNamed(stem, "Color"));
    EXPECT_EQ(valueAtPath(stem, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/GroupTrack");
    EXPECT_TRUE(valueAtPath(stem, "DeviceChain/Mixer/Speaker/Manual"));
    EXPECT_TRUE(elementAtPath(stem, "DeviceChain/Mixer/Sends/TrackSendHolder"));
    EXPECT_TRUE(elementAtPath(stem, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"));

    // Returns are counted first because the last check compares every track's sends with this
    // number, the group and the returns themselves included.
    size_t returns = 0;
    bool tracksReturn = false;
    for (pugi::xml_node t : all)
        if (std::string_view(t.name()) == "ReturnTrack") {
            ++returns;
            tracksReturn = tracksReturn || nameOf(t).find("TRACKS") != std::string::npos;
        }
    EXPECT_TRUE(tracksReturn);
    // One send per return on every track.
    for (pugi::xml_node t : all) EXPECT_EQ(descendantsNamed(elementAtPath(t, "DeviceChain/Mixer/Sends"), "TrackSendHolder").size(), returns) << nameOf(t);
}

TEST_F(TracksTemplate, MainTrackCarriesTempoAndMeterWithTheirEnvelopes)
{
    const pugi::xml_node main = firstChildNamed(liveSet(), "MainTrack");
    for (const char* parameter : {"Tempo", "TimeSignature"}) {
        SCOPED_TRACE(parameter);
        const pugi::xml_node p = elementAtPath(main, std::string("DeviceChain/Mixer/") + parameter);
        ASSERT_TRUE(firstChildNamed(p, "Manual"));
        // The parameter and its envelope are joined only by this Id: the envelope's PointeeId
        // repeats the AutomationTarget's Id.
        const auto id = attributeValue(firstChildNamed(p, "AutomationTarget"), "Id");
        ASSERT_TRUE(id);
        size_t aimed = 0;
        // Searches the whole set and not just the main track, so a second envelope elsewhere aimed
        // at the same parameter is counted too.
        for (pugi::xml_node envelope : descendantsNamed(liveSet(), "AutomationEnvelope"))
            if (valueAtPath(envelope, "EnvelopeTarget/PointeeId") == *id) {
                ++aimed;
                EXPECT_TRUE(elementAtPath(envelope, "Automation/Events"));
            }
        // None would leave the parameter without automation to fill; two would compete for it.
        EXPECT_EQ(aimed, 1u);
    }
    EXPECT_TRUE(elementAtPath(liveSet(), "Locators/Locators"));
}

TEST_F(TracksTemplate, KeepsIdsUniqueBelowNextPointeeIdAndSlotsInStepWithScenes)
{
    const auto next = music::parseInteger(valueAtPath(liveSet(), "NextPointeeId").value_or(""));
    ASSERT_TRUE(next);
    // Strictly greater, so the next Id handed out is free: with a highest Id of 500, the value
    // must be at least 501.
    EXPECT_GT(*next, ALSMerger::maxId(s_set->root()));

    // Compares the number of pointee elements with the number of distinct Ids. Elements lacking an
    // Id all enter as empty text, so two of them show up as a duplicate.
    std::set<std::string> pointees;
    size_t count = 0;
    XMLElement::forEachElement(s_set->root(), [&](pugi::xml_node e) {
        const std::string_view name = e.name();
        // Modulation targets are known by their ending and controller targets by a prefix followed
        // by an index, so "ControllerTargets.0" and "ControllerTargets.1" both match.
        const bool pointee = name == "AutomationTarget" || name == "Pointee" || name.ends_with("ModulationTarget") ||
                             name.starts_with("ControllerTargets.");
        if (!pointee) return;
        ++count;
        pointees.insert(attributeValue(e, "Id").value_or(""));
    });
    EXPECT_EQ(pointees.size(), count);
    EXPECT_FALSE(pointees.count("0"));

    const size_t scenes = XMLElement::childElements(firstChildNamed(liveSet(), "Scenes")).size();
    // Each cue clip takes one slot and each slot needs a scene, so there can be no fewer scenes
    // than cues.
    EXPECT_GE(scenes, cuenames::knownCueNames().size());
    for (pugi::xml_node t : tracks()) {
        // Tracks without a slot list are passed over; where a list exists, it needs one slot per
        // scene, filled or empty.
        if (pugi::xml_node list = elementAtPath(t, "DeviceChain/MainSequencer/ClipSlotList")) {
            EXPECT_EQ(XMLElement::childElements(list).size(), scenes) << nameOf(t);
        }
    }
}

}  // namespace selvy
