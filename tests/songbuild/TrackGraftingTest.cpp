/*
 * Builds small Live sets and lanes as XML text, runs the track functions on them and reads the
 * resulting tree back. The grafting tests hand a donor lane and a set to graftLane, then check
 * position, Ids, clip times, sends and the set's NextPointeeId together, since a graft touches
 * them all. Further tests cover composing a template from two files, renaming tracks as one
 * all-or-nothing step, and preparing, colouring and routing stem tracks. XML nodes are handles
 * into their document, so each test keeps the owning document or fragment alive while it uses
 * them. A few tests load the bundled Skeleton and TracksTemplate sets instead of inline XML.
 */
#include "songbuild/TrackGrafting.h"

#include "foundation/Resources.h"
#include "liveset/ALSDocument.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "support/TestSupport.h"

#include "support/LiveAccepts.h"

#include <gtest/gtest.h>

#include <set>

namespace selvy {

namespace {

using namespace songbuild;
// The build option, not the set reader's class of the same name.
using StemOutput = songbuild::AudioOutput;
using XMLElement::attributeValue;
using XMLElement::childElements;
using XMLElement::descendantsNamed;
using XMLElement::valueAtPath;

// Holder Ids count up from 0, while the two targets in each send take a pair of Ids from 40 on:
// holder 0 gets 40 and 41, holder 1 gets 42 and 43. The pairs never overlap, so a duplicate target
// Id found after a graft was not in the donor to begin with.
std::string sendHolders(int holders)
{
    std::string xml = "<Sends>";
    for (int i = 0; i < holders; ++i)
        xml += "<TrackSendHolder Id=\"" + std::to_string(i) + "\"><Send><Manual Value=\"0.5\" /><AutomationTarget Id=\"" +
               std::to_string(40 + 2 * i) + "\" /><ModulationTarget Id=\"" + std::to_string(41 + 2 * i) +
               "\" /></Send><EnabledByUser Value=\"true\" /></TrackSendHolder>";
    return xml + "</Sends>";
}

// A lane with two clips, a send list and elements the graft resets.
std::string jumpGuideLaneXml(int holders = 1, bool groupId = true)
{
    // The values are chosen so that a skipped reset shows: LomId is 12 and 5, the selection flags
    // are true and the group is 3. The clip Ids 0 and 1 separate the Id that must stay from one
    // that must move, and the second clip's CurrentStart of "x" tests text that cannot be shifted.
    return "<MidiTrack Id=\"7\"><LomId Value=\"12\" /><IsContentSelectedInDocument Value=\"true\" />"
           "<Name><EffectiveName Value=\"+JUMPGUIDE\" /><UserName Value=\"+JUMPGUIDE\" /></Name><Color Value=\"13\" />" +
           std::string(groupId ? "<TrackGroupId Value=\"3\" />" : "") +
           "<DeviceChain><Mixer><On><AutomationTarget Id=\"9\" /></On>" + sendHolders(holders) +
           "</Mixer><MainSequencer><ClipTimeable><ArrangerAutomation><Events>"
           "<MidiClip Id=\"0\" Time=\"4\"><LomId Value=\"5\" /><CurrentStart Value=\"4\" /><CurrentEnd Value=\"12\" />"
           "<IsContentSelectedInDocument Value=\"true\" /></MidiClip>"
           "<MidiClip Id=\"1\" Time=\"2.5\"><CurrentStart Value=\"x\" /><CurrentEnd Value=\"3\" /></MidiClip>"
           "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
}

// The automation target's Id 100 is the largest in the set and NextPointeeId is one past it, so a
// test can work out the shifted Ids by hand. Return tracks take Ids from 50 and come last in the
// list, where a graft has to insert in front of them.
std::string setXml(int returns)
{
    std::string xml = "<Ableton><LiveSet><NextPointeeId Value=\"101\" /><Tracks>"
                      "<AudioTrack Id=\"1\"><Name><EffectiveName Value=\"Bass\" /></Name><AutomationTarget Id=\"100\" /></AudioTrack>";
    for (int i = 0; i < returns; ++i)
        xml += "<ReturnTrack Id=\"" + std::to_string(50 + i) + "\"><Name><EffectiveName Value=\"R" + std::to_string(i) +
               "\" /></Name></ReturnTrack>";
    return xml + "</Tracks></LiveSet></Ableton>";
}

// Gives the children of Tracks in document order, with group and return tracks among them, so
// indexes in the tests are positions in the whole list. The nodes point into the document and are
// valid only while it lives.
std::vector<pugi::xml_node> tracksOf(const ALSDocument& doc) { return childElements(doc.liveSet().child("Tracks")); }

// The first track with exactly this name wins. Without a match the result is an empty node, which
// tests as false, so callers can assert on it.
pugi::xml_node trackCalled(const ALSDocument& doc, std::string_view name)
{
    for (pugi::xml_node t : tracksOf(doc))
        if (liveset::trackName(t) == name) return t;
    return {};
}

// A holder without an Id gives an empty string instead of being skipped, so the list length still
// equals the number of holders.
std::vector<std::string> holderIds(pugi::xml_node track)
{
    std::vector<std::string> ids;
    for (pugi::xml_node h : descendantsNamed(track, "TrackSendHolder")) ids.push_back(attributeValue(h, "Id").value_or(""));
    return ids;
}

}  // namespace

TEST(TrackGrafting, GraftsALaneBeforeTheReturnsWithIdsPastTheSet)
{
    ALSDocument set = ALSDocument::parse(setXml(1), "set");
    // The fragment owns the donor's nodes and has to outlive the graft and the check on the donor
    // at the end of the test.
    const auto lane = parseFragment(jumpGuideLaneXml(), "lane");
    // Passes the document root, while the clip-moving test passes the LiveSet element; the graft
    // finds the track list from either.
    const pugi::xml_node grafted = graftLane(lane->document_element(), set.root(), 0);
    ASSERT_TRUE(grafted);

    // The order is now Bass, the lane, then the return: the lane went in ahead of the first
    // return, not at the end of the list.
    const auto tracks = tracksOf(set);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[1], grafted);
    EXPECT_STREQ(tracks[2].name(), "ReturnTrack");
    // Every nonzero Id moved past the set's largest (100); Id "0" stays.
    EXPECT_EQ(attributeValue(grafted, "Id"), "108");
    // The shift is 101, the largest Id plus one: the track goes from 7 to 108 and the second clip
    // from 1 to 102. The first clip's Id of 0 is left out of the shift and does not become 101.
    EXPECT_EQ(attributeValue(descendantsNamed(grafted, "MidiClip")[0], "Id"), "0");
    EXPECT_EQ(attributeValue(descendantsNamed(grafted, "MidiClip")[1], "Id"), "102");
    // The donor's group 3 belongs to another set, so the grafted lane is taken out of any group
    // with -1.
    EXPECT_EQ(valueAtPath(grafted, "TrackGroupId"), "-1");
    for (pugi::xml_node e : descendantsNamed(grafted, "LomId")) EXPECT_EQ(attributeValue(e, "Value"), "0");
    for (pugi::xml_node e : descendantsNamed(grafted, "IsContentSelectedInDocument")) EXPECT_EQ(attributeValue(e, "Value"), "false");
    // Start beat 0 leaves the clip texts as they were.
    const auto clips = descendantsNamed(grafted, "MidiClip");
    EXPECT_EQ(attributeValue(clips[0], "Time"), "4");
    EXPECT_EQ(attributeValue(clips[1], "Time"), "2.5");
    // The counter is compared with the largest Id after the graft, so it has to account for the
    // lane's own shifted Ids and not just the Ids the set had before.
    EXPECT_EQ(valueAtPath(set.liveSet(), "NextPointeeId"), std::to_string(ALSMerger::maxId(set.root()) + 1));
    EXPECT_EQ(attributeValue(lane->document_element(), "Id"), "7") << "the donor element is left as it was";
}

TEST(TrackGrafting, MovesArrangementClipsToTheStartBeat)
{
    ALSDocument set = ALSDocument::parse(setXml(0), "set");
    const auto lane = parseFragment(jumpGuideLaneXml(), "lane");
    // Start beat 8 is added to what each clip already holds: Time 4 becomes 12, CurrentEnd 12
    // becomes 20 and Time 2.5 becomes 10.5. The spacing between the clips is therefore kept.
    const pugi::xml_node grafted = graftLane(lane->document_element(), set.liveSet(), 8);
    const auto clips = descendantsNamed(grafted, "MidiClip");
    EXPECT_EQ(attributeValue(clips[0], "Time"), "12");
    EXPECT_EQ(valueAtPath(clips[0], "CurrentStart"), "12");
    EXPECT_EQ(valueAtPath(clips[0], "CurrentEnd"), "20");
    // Each value is moved on its own: the unreadable CurrentStart in this clip does not stop its
    // Time or its CurrentEnd, which goes from 3 to 11.
    EXPECT_EQ(attributeValue(clips[1], "Time"), "10.5");
    EXPECT_EQ(valueAtPath(clips[1], "CurrentStart"), "x") << "a value that is no number stays";
    EXPECT_EQ(valueAtPath(clips[1], "CurrentEnd"), "11");
    EXPECT_EQ(tracksOf(set).back(), grafted) << "without returns the lane goes last";
}

TEST(TrackGrafting, GivesTheLaneOneSendPerReturn)
{
    struct Case {
        int holders;
        int returns;
        std::vector<std::string> ids;
    };
    // With three holders and one return the surplus is dropped, and with one holder and three
    // returns the list grows to Ids 0, 1 and 2. A lane that has no holder stays without one even
    // when the set has two returns, and a set without returns empties the list.
    const Case cases[] = {{3, 1, {"0"}}, {1, 3, {"0", "1", "2"}}, {0, 2, {}}, {2, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.holders) + " holders, " + std::to_string(c.returns) + " returns");
        ALSDocument set = ALSDocument::parse(setXml(c.returns), "set");
        const auto lane = parseFragment(jumpGuideLaneXml(c.holders), "lane");
        const pugi::xml_node grafted = graftLane(lane->document_element(), set.root(), 0);
        EXPECT_EQ(holderIds(grafted), c.ids);
        // The set drops repeats while the counter does not, so the two sizes differ as soon as two
        // targets share an Id. The whole document is searched, which also catches a clash between
        // the lane and the set's own target 100.
        std::set<std::string> pointees;
        size_t count = 0;
        for (const char* name : {"AutomationTarget", "ModulationTarget"})
            for (pugi::xml_node e : descendantsNamed(set.root(), name)) {
                pointees.insert(attributeValue(e, "Id").value_or(""));
                ++count;
            }
        EXPECT_EQ(pointees.size(), count) << "new send targets take fresh Ids";
        EXPECT_GT(std::stoll(valueAtPath(set.liveSet(), "NextPointeeId").value_or("0")), ALSMerger::maxId(set.root()));
    }
}

TEST(TrackGrafting, AddsAMissingGroupIdAndRefusesASetWithoutTracks)
{
    ALSDocument set = ALSDocument::parse(setXml(0), "set");
    // This lane is built without a TrackGroupId element, so the graft has to create it before it
    // can hold -1.
    const auto lane = parseFragment(jumpGuideLaneXml(1, false), "lane");
    const pugi::xml_node grafted = graftLane(lane->document_element(), set.root(), 0);
    EXPECT_EQ(valueAtPath(grafted, "TrackGroupId"), "-1");

    // Without a Tracks element there is nowhere to put the lane. The graft answers with an empty
    // node and must do so before it changes anything, which is why the whole text, NextPointeeId
    // of 5 included, is compared.
    ALSDocument empty = ALSDocument::parse("<Ableton><LiveSet><NextPointeeId Value=\"5\" /></LiveSet></Ableton>", "empty");
    const std::string before = empty.xmlText();
    EXPECT_FALSE(graftLane(lane->document_element(), empty.root(), 4));
    EXPECT_EQ(empty.xmlText(), before);
}

TEST(TrackGrafting, TemplateLanesGraftedIntoASkeletonKeepItOpenable)
{
    ALSDocument skeleton = ALSDocument::load(Resources::require("Skeleton", "als"));
    const ALSDocument tracksTemplate = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    // Taken before the first graft, so the check below measures the lane's Ids against what the
    // skeleton held by itself.
    const int64_t before = ALSMerger::maxId(skeleton.root());
    // The three lanes go into the same skeleton one after another, so each later graft starts from
    // the Ids and the counter the previous one left.
    for (const char* name : {"CLICK", "+JUMPGUIDE +OSC [/cues/say] [single] [playing]", "TIME SIG"}) {
        const pugi::xml_node grafted = graftLane(trackCalled(tracksTemplate, name), skeleton.root(), 16);
        ASSERT_TRUE(grafted) << name;
    }
    const pugi::xml_node click = trackCalled(skeleton, "CLICK");
    XMLElement::forEachElement(click, [&](pugi::xml_node e) {
        const auto id = attributeValue(e, "Id");
        // Two kinds of Id may stay small: 0, which a graft does not shift, and those of send
        // holders, which number the sends from 0 within each track.
        if (id && *id != "0" && !XMLElement::isNamed(e, "TrackSendHolder")) {
            EXPECT_GT(std::stoll(*id), before) << e.name();
        }
    });

    test::TempDir dir;
    skeleton.write(dir / "grafted.als");
    test::expectLive12Opens(dir / "grafted.als");
}

TEST(TrackGrafting, ComposesASetFromTheLanesTheBaseLacks)
{
    test::TempDir dir;
    // Writes the XML through ALSDocument, so the compose calls read real set files, and hands back
    // the path for use as an argument.
    const auto write = [&](const std::string& name, const std::string& xml) {
        ALSDocument::parse(xml, name).write(dir / name);
        return dir / name;
    };
    // The donor's +GUIDE has colour 1 and the base's has colour 7, so the colour in the output
    // tells which of the two lanes was kept.
    const std::string lanes = "<Ableton><LiveSet><NextPointeeId Value=\"10\" /><Tracks>"
                              "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"+GUIDE\" /></Name><Color Value=\"1\" /></MidiTrack>"
                              "<MidiTrack Id=\"2\"><Name><EffectiveName Value=\"+LOOPGUIDE\" /></Name></MidiTrack>"
                              "</Tracks></LiveSet></Ableton>";
    const auto base = write("base.als", "<Ableton><LiveSet><NextPointeeId Value=\"10\" /><Tracks>"
                                        "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"+GUIDE\" /></Name><Color Value=\"7\" /></MidiTrack>"
                                        "</Tracks></LiveSet></Ableton>");
    const auto donor = write("donor.als", lanes);

    // Each name meets a different case: +GUIDE is already in the base, +LOOPGUIDE is in the donor
    // alone and gets grafted, and +JUMPGUIDE is in neither file and is passed over without an
    // error. That leaves two tracks.
    composeGuideTemplate(base, donor, {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}, dir / "out.als");
    const ALSDocument out = ALSDocument::load(dir / "out.als");
    const auto tracks = tracksOf(out);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(valueAtPath(tracks[0], "Color"), "7") << "the base keeps its own lane";
    EXPECT_EQ(liveset::trackName(tracks[1]), "+LOOPGUIDE");

    composeGuideTemplate(base, donor, {"+JUMPGUIDE"}, dir / "same.als");
    EXPECT_EQ(tracksOf(ALSDocument::load(dir / "same.als")).size(), 1u) << "written although nothing was grafted";

    // A base that parses but holds no LiveSet gives no output file and no exception, whereas a
    // base file that does not exist throws, even with an empty list of names.
    const auto noSet = write("noset.als", "<Ableton />");
    composeGuideTemplate(noSet, donor, {"+LOOPGUIDE"}, dir / "none.als");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.als"));
    EXPECT_ANY_THROW(composeGuideTemplate(dir / "missing.als", donor, {}, dir / "x.als"));
}

TEST(TrackGrafting, RenamesInstrumentTracksKeepingTheNoShiftMarker)
{
    ALSDocument set = ALSDocument::parse(
        "<Ableton><LiveSet><Tracks>"
        "<AudioTrack><Name><EffectiveName Value=\"Keys [noshift]\" /><UserName Value=\"Keys [noshift]\" /></Name></AudioTrack>"
        "<AudioTrack><Name><EffectiveName Value=\"Keys 2\" /><UserName Value=\"\" /></Name></AudioTrack>"
        "<AudioTrack><Name><EffectiveName Value=\"Pad\" /><UserName Value=\"\" /></Name></AudioTrack>"
        "<AudioTrack><Name><EffectiveName Value=\"Bass [NOSHIFT]\" /><UserName Value=\"\" /></Name></AudioTrack>"
        "<GroupTrack><Name><EffectiveName Value=\"Keys\" /></Name></GroupTrack>"
        "<ReturnTrack><Name><EffectiveName Value=\"Keys\" /></Name></ReturnTrack>"
        "</Tracks></LiveSet></Ableton>",
        "set");
    // Spaces around the old and new names are trimmed, so " Pad" finds Pad and its new name is the
    // same as before. The match is on the whole name without the [noshift] marker: Keys finds
    // "Keys [noshift]" but not "Keys 2". The marker is case-sensitive, so "Bass [NOSHIFT]" is a
    // different name from Bass and stays.
    renameInstrumentTracks(set.root(), {{"Keys", " Piano "}, {" Pad", "Pad  "}, {"Bass", "Sub"}});
    std::vector<std::string> names;
    for (pugi::xml_node t : tracksOf(set)) names.push_back(liveset::trackName(t));
    // The group and the return called Keys keep their names, because the renames apply to
    // instrument tracks.
    EXPECT_EQ(names, (std::vector<std::string>{"Piano [noshift]", "Keys 2", "Pad", "Bass [NOSHIFT]", "Keys", "Keys"}));
    EXPECT_EQ(valueAtPath(tracksOf(set)[0], "Name/UserName"), "Piano [noshift]");
}

TEST(TrackGrafting, RefusesARenameOntoAControlLaneOrAnotherTracksNameAndRenamesNothing)
{
    const std::string tracks = "<Ableton><LiveSet><Tracks>"
                               "<MidiTrack><Name><EffectiveName Value=\"CLICK\" /><UserName Value=\"\" /></Name></MidiTrack>"
                               "<AudioTrack><Name><EffectiveName Value=\"Bass\" /><UserName Value=\"\" /></Name></AudioTrack>"
                               "<AudioTrack><Name><EffectiveName Value=\"Keys [noshift]\" /><UserName Value=\"\" /></Name></AudioTrack>"
                               "<AudioTrack><Name><EffectiveName Value=\"Pad\" /><UserName Value=\"\" /></Name></AudioTrack>"
                               "<GroupTrack><Name><EffectiveName Value=\"Evening\" /></Name></GroupTrack>"
                               "</Tracks></LiveSet></Ableton>";
    struct Case {
        const char* name;
        std::map<std::string, std::string> renames;
        const char* said;
    };
    // Control lane names are reserved in any case, even when the set has no such lane. Names are
    // compared without the marker, so Keys clashes with "Keys [noshift]", and a group's name
    // counts as taken although groups are not renamed themselves. The last case clashes only
    // between the new names.
    const Case cases[] = {
        {"the click lane's name", {{"Bass", "CLICK"}}, "control lane"},
        {"a guide lane's name in another case, where the set has none", {{"Bass", "+guide"}}, "control lane"},
        {"another stem's name", {{"Bass", "Pad"}}, "another track"},
        {"a stem's name without its marker", {{"Pad", "Keys"}}, "another track"},
        {"the song group's name", {{"Pad", "Evening"}}, "another track"},
        {"two stems onto one name", {{"Bass", "Low"}, {"Pad", "Low"}}, "another track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALSDocument set = ALSDocument::parse(tracks, "set");
        try {
            renameInstrumentTracks(set.root(), c.renames);
            ADD_FAILURE() << "renamed";
        } catch (const TrackRenameError& error) {
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
        }
        // Reading all the names after the exception shows that the renames are checked together
        // before the first one is written.
        std::vector<std::string> names;
        for (pugi::xml_node t : tracksOf(set)) names.push_back(liveset::trackName(t));
        EXPECT_EQ(names, (std::vector<std::string>{"CLICK", "Bass", "Keys [noshift]", "Pad", "Evening"}));
    }

    // Two stems trading their names leave no two tracks of one name.
    ALSDocument set = ALSDocument::parse(tracks, "set");
    // The check looks at the names as they will be at the end, not after each step, where Bass
    // would briefly clash with Pad. Each track is also renamed once from its old name, so Bass
    // does not turn into Pad and back again.
    renameInstrumentTracks(set.root(), {{"Bass", "Pad"}, {"Pad", "Bass"}});
    std::vector<std::string> names;
    for (pugi::xml_node t : tracksOf(set)) names.push_back(liveset::trackName(t));
    EXPECT_EQ(names, (std::vector<std::string>{"CLICK", "Pad", "Keys [noshift]", "Bass", "Evening"}));
}

TEST(TrackGrafting, PreparesStemTracksFromTheTemplateLane)
{
    const ALSDocument tracksTemplate = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    const pugi::xml_node stemLane = trackCalled(tracksTemplate, "Stem");
    ASSERT_TRUE(stemLane);
    ColorPicker picker = makeColorPicker(existingTrackColors({stemLane}));
    struct Case {
        const char* name;
        int expected;
    };
    // Chosen colours are limited to 0 through 69: 75 becomes 69, -3 becomes 0 and 40 passes
    // unchanged. "Drums 2" has no chosen colour, so the picker decides and gives 14.
    const std::map<std::string, int, std::less<>> chosen = {{"Loud", 75}, {"Dark", -3}, {"Mid", 40}};
    const Case cases[] = {{"Loud", 69}, {"Dark", 0}, {"Mid", 40}, {"Drums 2", 14}};
    for (const Case& c : cases) {
        // The returned holder owns the new track's document, so it has to stay in scope for as
        // long as the track node is read.
        const auto holder = prepareStemTrack(c.name, StemOutput::externalStereo(3), stemLane, chosen, picker);
        const pugi::xml_node track = holder->document_element();
        EXPECT_EQ(valueAtPath(track, "Color"), std::to_string(c.expected)) << c.name;
        EXPECT_EQ(valueAtPath(track, "Name/EffectiveName"), c.name);
        EXPECT_EQ(valueAtPath(track, "Name/UserName"), c.name);
        EXPECT_EQ(valueAtPath(track, "TrackGroupId"), "-1");
        // Output 3 is the first channel of the second stereo pair; pairs are numbered from 0,
        // which gives S1 and the label 3/4.
        EXPECT_EQ(valueAtPath(track, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/S1");
        EXPECT_EQ(valueAtPath(track, "DeviceChain/AudioOutputRouting/LowerDisplayString"), "3/4");
        EXPECT_FALSE(XMLElement::arrangerEvents(track).first_child());
    }
    EXPECT_TRUE(XMLElement::arrangerEvents(stemLane).first_child()) << "the template lane keeps its clip";
}

TEST(TrackGrafting, PicksStemColoursFromTheTableTheTemplateAndTheFreeColours)
{
    std::vector<TrackColor> full;
    // Colours 0 to 68 are taken, which leaves 69 as the one free colour. The second unknown name
    // gets it again instead of failing.
    for (int c = 0; c <= 68; ++c) full.push_back({"Track " + std::to_string(c), c});
    ColorPicker crowded = makeColorPicker(full);
    EXPECT_EQ(crowded("Whistle"), 69);
    EXPECT_EQ(crowded("Kazoo"), 69);

    // Colours 0 to 4 and 33 are in use, so unknown names are given 5, 6, 7 and so on in the order
    // they are asked for. A name found in the table or matching a template track gets its colour
    // without using up one of these.
    ColorPicker picker = makeColorPicker({{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"Electric Gtr", 33}});
    EXPECT_EQ(picker("Whistle"), 5);
    EXPECT_EQ(picker("Kazoo"), 6);
    EXPECT_EQ(picker("Bass"), 65) << "a table name does not move the counter";
    EXPECT_EQ(picker("Electric Gtr 2"), 33) << "a matching template track lends its colour";
    EXPECT_EQ(picker("Theremin"), 7);
    EXPECT_EQ(picker("DRUMS GROUP"), 14);
    EXPECT_EQ(picker("Synth Bass"), 66);

    ColorPicker copy = picker;
    EXPECT_EQ(copy("Spoons"), 8);
    EXPECT_EQ(picker("Bell Tree"), 9) << "copies share one counter";

    // A track needs both a name and a whole-number colour to be listed, so the unnamed one and the
    // one with "3.0" are dropped. The value -4 is kept as it is, without being limited to the
    // palette here. The fragment is a temporary that lives until the end of this statement, long
    // enough for the nodes to be read.
    const auto pairs = existingTrackColors(childElements(
        parseFragment("<T><A><Name><EffectiveName Value=\"x\" /></Name><Color Value=\"-4\" /></A><A><Color Value=\"3\" /></A>"
                      "<A><Name><EffectiveName Value=\"y\" /></Name><Color Value=\"3.0\" /></A></T>",
                      "t")
            ->document_element()));
    EXPECT_EQ(pairs, (std::vector<TrackColor>{{"x", -4}}));
}

TEST(TrackGrafting, RoutesAndSetsSendLevels)
{
    EXPECT_EQ(StemOutput::main(), (StemOutput{"AudioOut/Main", "Main", ""}));
    EXPECT_EQ(StemOutput::groupTrack(), (StemOutput{"AudioOut/GroupTrack", "Group", ""}));
    // A stereo output is named by its first channel counted from 1, while the target counts pairs
    // from 0: channel 1 gives S0 and channel 3 gives S1. A mono target is the channel less one, so
    // channel 4 gives M3.
    EXPECT_EQ(StemOutput::externalStereo(1), (StemOutput{"AudioOut/External/S0", "Ext. Out", "1/2"}));
    EXPECT_EQ(StemOutput::externalStereo(3), (StemOutput{"AudioOut/External/S1", "Ext. Out", "3/4"}));
    EXPECT_EQ(StemOutput::externalMono(4), (StemOutput{"AudioOut/External/M3", "Ext. Out", "4"}));

    const auto doc = parseFragment("<AudioTrack><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Main\" />"
                                   "<LowerDisplayString Value=\"\" /></AudioOutputRouting><Mixer>" +
                                       sendHolders(3) + "</Mixer></DeviceChain></AudioTrack>",
                                   "track");
    const pugi::xml_node track = doc->document_element();
    // The routing in this track has no UpperDisplayString, so the call may update the elements
    // that exist but must not add the missing one.
    setAudioOutput(track, StemOutput::externalMono(7));
    EXPECT_EQ(valueAtPath(track, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/M6");
    EXPECT_EQ(valueAtPath(track, "DeviceChain/AudioOutputRouting/LowerDisplayString"), "7");
    EXPECT_FALSE(XMLElement::elementAtPath(track, "DeviceChain/AudioOutputRouting/UpperDisplayString")) << "never created";

    const auto levels = [&] {
        std::vector<std::string> v;
        for (pugi::xml_node m : descendantsNamed(track, "Manual")) v.push_back(attributeValue(m, "Value").value_or(""));
        return v;
    };
    // Send 1 is raised to "1" and the others get the given text exactly as written, with no number
    // formatting in between. Without an index, as in the next call, all three sends get that text.
    setSendLevels(track, 1, "0.0003162277571");
    EXPECT_EQ(levels(), (std::vector<std::string>{"0.0003162277571", "1", "0.0003162277571"}));
    setSendLevels(track, std::nullopt, "0.0003162277571");
    EXPECT_EQ(levels(), (std::vector<std::string>(3, "0.0003162277571")));
}

TEST(TrackGrafting, AnswersTheTrackAndStemQuestions)
{
    struct Case {
        const char* file;
        ControlStemKind kind;
    };
    // The first flag stands for click and the second for guide. The words are found in any case
    // and inside longer words such as Clicks, but the file extension is ignored, so "Drums.click"
    // is neither. A name without an extension works too.
    const Case cases[] = {{"Click Guide.wav", {true, true}}, {"GUIDE.aif", {false, true}}, {"Clicks.mp3", {true, false}},
                          {"Drums.click", {false, false}}, {"guide", {false, true}}};
    for (const Case& c : cases) EXPECT_EQ(controlStemKind(c.file), c.kind) << c.file;

    const ALSDocument tracksTemplate = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    EXPECT_TRUE(hasTemplateTrackLayout(tracksTemplate.root()));
    EXPECT_FALSE(hasTemplateTrackLayout(ALSDocument::load(Resources::require("Skeleton", "als")).root()));

    const auto tracks = tracksOf(tracksTemplate);
    const pugi::xml_node group = trackCalled(tracksTemplate, "SONG");
    const std::string groupId = attributeValue(group, "Id").value_or("");
    EXPECT_TRUE(isAudioTrackInGroup(trackCalled(tracksTemplate, "Stem"), groupId));
    EXPECT_FALSE(isAudioTrackInGroup(trackCalled(tracksTemplate, "TEMPO"), groupId));
    // The group track itself is refused because it is not an audio track.
    EXPECT_FALSE(isAudioTrackInGroup(group, "-1"));
    // The template has a match for both values of the flag, while the TEMPO track alone or an
    // empty list gives false.
    EXPECT_TRUE(hasTrackNamedLike(true, tracks));
    EXPECT_TRUE(hasTrackNamedLike(false, tracks));
    EXPECT_FALSE(hasTrackNamedLike(true, {trackCalled(tracksTemplate, "TEMPO")}));
    EXPECT_FALSE(hasTrackNamedLike(false, {}));
}

}  // namespace selvy
