/*
 * Checks how the merger reads, orders and regroups the flat track list of a set, where a track
 * belongs to a group only through its TrackGroupId. Fixtures are built by trackXml and trackSet,
 * edited in place where the function under test changes the list, and compared as lists of track
 * names. The tests fix the resulting order: members directly behind their group, returns at the
 * end, and unknown names after known ones. They also cover the routing written when a track enters
 * a group and the grouping of tracks by output target.
 */
#include "merger/ALSMergerTrackList.h"

#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/MergeError.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace selvy {

namespace {

/// A track element: tag, its Id ("" for none), its group ("" for no TrackGroupId) and name.
std::string trackXml(const char* tag, const char* id, const char* group, const char* name)
{
    // An empty id or group leaves the attribute or element out completely, which is a different
    // input from "-1" and is tested as such.
    std::string xml = std::string("<") + tag + (*id ? std::string(" Id=\"") + id + "\"" : "") + ">";
    if (*group) xml += std::string("<TrackGroupId Value=\"") + group + "\"/>";
    xml += std::string("<Name><EffectiveName Value=\"") + name + "\"/></Name>";
    return xml + "</" + tag + ">";
}

// The nesting Ableton, LiveSet, Tracks is needed because trackLists is given the root and throws
// when either inner element is absent.
ALSDocument trackSet(const std::string& tracks)
{
    return ALSDocument::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>", "list.als");
}

// The returned node is a handle into the document and not a copy. Edits made through it change the
// document even though the parameter is const, and the document has to outlive it.
pugi::xml_node listElementOf(const ALSDocument& document) { return document.root().child("LiveSet").child("Tracks"); }

// A track without a readable name becomes "?", so the list keeps one entry per track and positions
// stay comparable.
std::vector<std::string> namesOf(const std::vector<pugi::xml_node>& tracks)
{
    std::vector<std::string> names;
    for (pugi::xml_node track : tracks) names.push_back(ALSMerger::effectiveName(track).value_or("?"));
    return names;
}

// Takes the children in file order, return tracks included, so a misplaced return shows up as
// well.
std::vector<std::string> order(const ALSDocument& document) { return namesOf(XMLElement::childElements(listElementOf(document))); }

}  // namespace

TEST(MergerTrackLists, SplitLooseTracksFromTheGroupBlock)
{
    // Click has group "-1" and Cues has no TrackGroupId, and both count as loose. The group track
    // itself goes into the block together with its member Bass. The return track is in neither
    // list.
    const ALSDocument grouped = trackSet(trackXml("AudioTrack", "1", "-1", "Click") + trackXml("GroupTrack", "2", "-1", "Song") +
                                      trackXml("AudioTrack", "3", "2", "Bass") + trackXml("MidiTrack", "4", "", "Cues") +
                                      trackXml("ReturnTrack", "5", "-1", "Reverb"));
    const ALSMerger::TrackLists lists = ALSMerger::trackLists(grouped.root());
    EXPECT_EQ(namesOf(lists.loose), (std::vector<std::string>{"Click", "Cues"}));
    EXPECT_EQ(namesOf(lists.block), (std::vector<std::string>{"Song", "Bass"}));

    // Without a GroupTrack there is no block to split off, so all tracks except the return form
    // the block and loose stays empty. Bass names group 9, which does not exist here, and that
    // changes nothing.
    const ALSDocument flat = trackSet(trackXml("AudioTrack", "1", "-1", "Click") + trackXml("AudioTrack", "3", "9", "Bass") +
                                   trackXml("ReturnTrack", "5", "-1", "Reverb"));
    const ALSMerger::TrackLists flatLists = ALSMerger::trackLists(flat.root());
    EXPECT_TRUE(flatLists.loose.empty());
    EXPECT_EQ(namesOf(flatLists.block), (std::vector<std::string>{"Click", "Bass"}));

    // A missing LiveSet and a missing Tracks are both reported as a MergeError instead of giving
    // empty lists.
    for (const char* xml : {"<Ableton/>", "<Ableton><LiveSet/></Ableton>"}) {
        const ALSDocument bad = ALSDocument::parse(xml, "bad.als");
        EXPECT_THROW(ALSMerger::trackLists(bad.root()), ALSMerger::MergeError) << xml;
    }
}

TEST(MergerTrackLists, RouteIntoGroupAddsWhatIsMissing)
{
    // The first track has a routing with Target and LowerDisplayString but lacks TrackGroupId and
    // UpperDisplayString, so the call must update one value and add two elements. The MIDI track
    // has nothing at all.
    ALSDocument document = ALSDocument::parse(
        "<Ableton><AudioTrack><Name/><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Main\"/>"
        "<LowerDisplayString Value=\"\"/></AudioOutputRouting></DeviceChain></AudioTrack><MidiTrack/></Ableton>",
        "route.als");
    const pugi::xml_node track = document.root().child("AudioTrack");
    ALSMerger::routeIntoGroup(track, "12");
    // Missing elements are appended, which is why both are looked up as the last child of their
    // parent.
    EXPECT_STREQ(track.last_child().name(), "TrackGroupId");
    EXPECT_STREQ(track.child("TrackGroupId").attribute("Value").value(), "12");
    const pugi::xml_node routing = track.child("DeviceChain").child("AudioOutputRouting");
    EXPECT_STREQ(routing.child("Target").attribute("Value").value(), "AudioOut/GroupTrack");
    EXPECT_STREQ(routing.last_child().name(), "UpperDisplayString");
    EXPECT_STREQ(routing.last_child().attribute("Value").value(), "Group");

    // A track without a DeviceChain gets only its TrackGroupId. The count of 1 shows that no
    // routing is built for it.
    const pugi::xml_node bare = document.root().child("MidiTrack");
    ALSMerger::routeIntoGroup(bare, "-1");
    EXPECT_EQ(XMLElement::childElements(bare).size(), 1u);
    EXPECT_EQ(ALSMerger::trackGroupId(bare), "-1");
}

TEST(MergerTrackLists, NameOrderIndexPutsUnknownNamesLast)
{
    const ALSDocument document = trackSet(trackXml("AudioTrack", "1", "-1", "Click") + "<AudioTrack/>");
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(listElementOf(document));
    // "Click" is listed twice, and the first match, index 1, must win.
    const std::vector<std::string> wanted = {"Guide", "Click", "Click"};
    EXPECT_EQ(ALSMerger::nameOrderIndex(tracks[0], wanted), 1u);
    // The largest size_t stands for a name that is not listed or a track without a name, so an
    // ascending sort by this index puts such tracks last.
    EXPECT_EQ(ALSMerger::nameOrderIndex(tracks[1], wanted), std::numeric_limits<size_t>::max());
    // Unlike the control track names, this comparison depends on letter case.
    EXPECT_EQ(ALSMerger::nameOrderIndex(tracks[0], {"click"}), std::numeric_limits<size_t>::max());
}

TEST(MergerTrackLists, RestoreTopLevelLayoutFollowsTheBaseSetsSlots)
{
    // The top level holds SONG TITLE, group A with two members, CLICK, the empty group B, Other
    // and a return. A1 and A2 have to travel with A in each layout.
    const std::string tracks = trackXml("AudioTrack", "1", "-1", "SONG TITLE") + trackXml("GroupTrack", "2", "-1", "A") +
                               trackXml("AudioTrack", "3", "2", "A1") + trackXml("AudioTrack", "4", "2", "A2") +
                               trackXml("AudioTrack", "5", "-1", "CLICK") + trackXml("GroupTrack", "6", "-1", "B") +
                               trackXml("AudioTrack", "7", "-1", "Other") + trackXml("ReturnTrack", "8", "-1", "Reverb");
    struct Case {
        const char* label;
        std::vector<ALSMerger::LayoutSlot> slots;
        std::vector<std::string> expected;
    };
    // In the first case the single group slot takes A with its members and then B, and Other,
    // which no slot names, follows the listed tracks. Without a group slot the groups go behind
    // the loose tracks. Without slots the order is unchanged. A slot named Keys matches no track
    // and is skipped. The return track stays last throughout.
    const std::vector<Case> cases = {
        {"a group slot between two names",
         {{false, "CLICK"}, {true, ""}, {false, "SONG TITLE"}},
         {"CLICK", "A", "A1", "A2", "B", "SONG TITLE", "Other", "Reverb"}},
        {"no group slot",
         {{false, "CLICK"}},
         {"CLICK", "SONG TITLE", "Other", "A", "A1", "A2", "B", "Reverb"}},
        {"no slots", {}, {"SONG TITLE", "A", "A1", "A2", "CLICK", "B", "Other", "Reverb"}},
        {"a name no block has", {{false, "Keys"}, {true, ""}, {true, ""}}, {"A", "A1", "A2", "B", "SONG TITLE", "CLICK", "Other", "Reverb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The layout is changed in place, so each case needs a freshly parsed document.
        ALSDocument document = trackSet(tracks);
        ALSMerger::restoreTopLevelLayout(listElementOf(document), c.slots);
        EXPECT_EQ(order(document), c.expected);
    }
    const ALSDocument base = trackSet(tracks);
    // One slot is expected for each top-level track: SONG TITLE, A, CLICK, B and Other. The
    // members A1 and A2 and the return get none, hence 5 from 8 tracks.
    const std::vector<ALSMerger::LayoutSlot> slots = ALSMerger::layoutSlots(listElementOf(base));
    // This has to be an ASSERT, because the lines below index into the list.
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_TRUE(slots[1].isGroup);
    EXPECT_EQ(slots[1].name, "A");
    EXPECT_EQ(slots[4].name, "Other");
}

TEST(MergerTrackLists, RegroupPutsMembersBehindTheirGroup)
{
    // Member stands ahead of its group, Orphan names group 99 that does not exist, and group 8
    // lies inside group 7 with a member of its own.
    ALSDocument document = trackSet(trackXml("AudioTrack", "1", "7", "Member") + trackXml("AudioTrack", "2", "-1", "Loose") +
                                 trackXml("GroupTrack", "7", "-1", "Group 7") + trackXml("ReturnTrack", "3", "-1", "Return") +
                                 trackXml("AudioTrack", "4", "", "Loose 2") + trackXml("AudioTrack", "5", "99", "Orphan") +
                                 trackXml("GroupTrack", "8", "7", "Nested") + trackXml("AudioTrack", "6", "8", "Nested member"));
    ALSMerger::regroupTracks(listElementOf(document));
    // Loose tracks come first, with or without a TrackGroupId. Nested follows Member inside group
    // 7 and brings its own member along. Orphan is kept, behind the groups and before the return.
    EXPECT_EQ(order(document), (std::vector<std::string>{"Loose", "Loose 2", "Group 7", "Member", "Nested", "Nested member",
                                                         "Orphan", "Return"}));

    // Two groups with one Id: each group's members are moved behind it in turn, so they end
    // behind the second.
    ALSDocument twice = trackSet(trackXml("GroupTrack", "7", "-1", "First") + trackXml("AudioTrack", "1", "7", "Member") +
                                 trackXml("GroupTrack", "7", "-1", "Second") + trackXml("AudioTrack", "2", "-1", "Loose"));
    ALSMerger::regroupTracks(listElementOf(twice));
    // Member ends behind Second although it stood behind First, and no track is lost or doubled.
    EXPECT_EQ(order(twice), (std::vector<std::string>{"Loose", "First", "Second", "Member"}));
}

TEST(MergerTrackLists, GroupByOutputTargetKeepsInputOrder)
{
    // The routing is a direct child of the track here, without a DeviceChain, and the track named
    // b has no routing at all.
    const ALSDocument document = trackSet(
        "<AudioTrack><Name><EffectiveName Value=\"a\"/></Name><AudioOutputRouting><Target Value=\"AudioOut/External/S0\"/></AudioOutputRouting></AudioTrack>"
        "<AudioTrack><Name><EffectiveName Value=\"b\"/></Name></AudioTrack>"
        "<AudioTrack><Name><EffectiveName Value=\"c\"/></Name><AudioOutputRouting><Target Value=\"AudioOut/External/S0\"/></AudioOutputRouting></AudioTrack>");
    const auto byTarget = ALSMerger::groupByOutputTarget(XMLElement::childElements(listElementOf(document)));
    // The key is the full target text, and a track without a routing is filed under the empty key.
    // Within one key the tracks keep their input order, so a comes before c.
    ASSERT_EQ(byTarget.size(), 2u);
    EXPECT_EQ(namesOf(byTarget.at("AudioOut/External/S0")), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(namesOf(byTarget.at("")), (std::vector<std::string>{"b"}));
}

}  // namespace selvy
