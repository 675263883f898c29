/*
 * Checks the passes that hand out, shift, renumber and repair element Ids in a Live set held as a
 * pugixml tree. Most tests parse a small fragment, run a pass on it in place and read Ids and
 * reference values back from the same tree. New numbers come from an IdSource, or in one test from
 * a bare counter, so the expected values follow from the start value and the document order. The
 * routing test runs two passes in a row, and its second half builds on the Ids the first one
 * shifted.
 */
#include "merger/ALSMergerIdPasses.h"
#include "merger/ALSMergerIds.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvy {
namespace {

using ALSMerger::IdSource;

// Covers the direct child elements only, in document order. A missing attribute reads as "none"
// and an empty one as "", two states that value() alone would both report as an empty string.
std::vector<std::string> childIdTexts(pugi::xml_node parent)
{
    std::vector<std::string> ids;
    for (pugi::xml_node child : XMLElement::childElements(parent)) ids.push_back(child.attribute("Id") ? child.attribute("Id").value() : "none");
    return ids;
}

TEST(IdSource, StartsAboveTheMergeStartAndNeverFallsBack)
{
    // The source holds the last Id handed out and steps before it answers, so a start of
    // 1500000000 gives 1500000001 first.
    IdSource ids(ALSMerger::kMergeIdCounterStart);
    EXPECT_EQ(ids.next(), "1500000001");
    EXPECT_EQ(ids.next(), "1500000002");
    ids.reserveThrough(1'600'000'000);
    EXPECT_EQ(ids.next(), "1600000001") << "an Id a copied song already uses is never handed out";
    // Reserving can only raise the counter: 5 lies far below 1600000001, so the next Id is simply
    // one more.
    ids.reserveThrough(5);
    EXPECT_EQ(ids.next(), "1600000002");
}

TEST(IdSource, RefusesToHandOutAnIdPastTheLimitInsteadOfWrappingRound)
{
    // One below the limit leaves room for a single Id: the first call returns the limit itself and
    // the second has to throw.
    IdSource ids(Limits::maxMergeElementId - 1);
    EXPECT_EQ(ids.next(), std::to_string(Limits::maxMergeElementId));
    EXPECT_THROW(ids.next(), ALSMerger::IdRangeError);
}

TEST(LinkedTrackGroups, SongGroupsAreCopiedWithTheSongOffset)
{
    struct Case {
        const char* name;
        const char* song;
        const char* mergedBefore;
        const char* expectedGroups;  // Ids of the merged LinkedTrackGroup elements, "" when no list
        // Set for the one case that also carries a PointeeId and a TrackId, so it switches on the
        // reference checks as well as the position check.
        bool listLast;
    };
    const Case cases[] = {
        {"no list in the song", "<Ableton><LiveSet/></Ableton>", "<LiveSet><Tracks/></LiveSet>", "", false},
        {"empty list adds nothing", "<Ableton><LiveSet><LinkedTrackGroups/></LiveSet></Ableton>", "<LiveSet><Tracks/></LiveSet>", "", false},
        {"list created last",
         R"(<Ableton><LiveSet><LinkedTrackGroups><LinkedTrackGroup Id="0"><TrackId Value="3"/><PointeeId Value="0"/></LinkedTrackGroup><LinkedTrackGroup Id="4"/></LinkedTrackGroups></LiveSet></Ableton>)",
         "<LiveSet><Tracks/><Locators/></LiveSet>", "100,104", true},
        {"appended to an existing list",
         R"(<Ableton><LiveSet><LinkedTrackGroups><LinkedTrackGroup Id="1"/></LinkedTrackGroups></LiveSet></Ableton>)",
         R"(<LiveSet><LinkedTrackGroups><LinkedTrackGroup Id="9"/></LinkedTrackGroups><Tracks/></LiveSet>)", "9,101", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = parseFragment(c.song, "song");
        const auto merged = parseFragment(c.mergedBefore, "merged");
        const pugi::xml_node liveSet = merged->document_element();
        // The offset applies to the song's groups only: its 0 and 4 arrive as 100 and 104, while
        // the 9 already in the merged set stays and the song's 1 lands behind it as 101.
        ALSMerger::mergeLinkedTrackGroups(song->document_element(), liveSet, 100);
        // A null handle when no list was made; looping over its children then yields nothing and
        // got stays empty.
        const pugi::xml_node list = liveSet.child("LinkedTrackGroups");
        std::string got;
        for (pugi::xml_node group : list.children("LinkedTrackGroup")) got += (got.empty() ? "" : ",") + std::string(group.attribute("Id").value());
        EXPECT_EQ(got, c.expectedGroups);
        // An empty expectation must mean no LinkedTrackGroups element at all, since got would look
        // the same for a list without groups.
        EXPECT_EQ(static_cast<bool>(list), std::string(c.expectedGroups) != "");
        if (c.listLast) {
            EXPECT_EQ(liveSet.last_child(), list);
            EXPECT_EQ(XMLElement::valueAtPath(list, "LinkedTrackGroup/PointeeId"), "100") << "a reference of 0 moves with the song";
            EXPECT_EQ(XMLElement::valueAtPath(list, "LinkedTrackGroup/TrackId"), "3") << "plain values stay";
        }
    }
}

TEST(AssignMissingIds, GivesIdsWhereLiveExpectsThem)
{
    struct Case {
        const char* name;
        const char* xml;
        const char* parent;              // path below the root whose children are checked
        std::vector<std::string> ids;    // the children's Ids afterwards ("none" without)
    };
    // Three rules meet here: bearing names get an Id even when alone, other elements only when a
    // sibling shares their name, and note events not even then. New numbers go out in document
    // order and Ids already present don't move the counter, which is why the last case reads 1, 4,
    // 2.
    const std::vector<Case> cases = {
        {"bearing names get one", R"(<R><P><AudioClip/><Name/><ControllerTargets.3/></P></R>)", "P", {"1", "none", "2"}},
        {"middle sibling of three", R"(<R><P><Thing Id="7"/><Thing/><Thing Id="8"/></P></R>)", "P", {"7", "1", "8"}},
        {"two siblings both lacking", R"(<R><P><Thing/><Thing/></P></R>)", "P", {"1", "2"}},
        {"a lone element gets none", R"(<R><P><Thing/><Other Id="3"/></P></R>)", "P", {"none", "3"}},
        {"note events stay bare", R"(<R><P><MidiNoteEvent/><MidiNoteEvent/><MidiNoteEvent/></P></R>)", "P", {"none", "none", "none"}},
        {"an empty Id counts as one", R"(<R><P><AudioClip Id=""/><AudioClip Id=""/></P></R>)", "P", {"", ""}},
        {"a bearing element and its siblings", R"(<R><P><WarpMarker/><WarpMarker Id="4"/><WarpMarker/></P></R>)", "P", {"1", "4", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = parseFragment(c.xml, "case");
        // A fresh source for each case keeps the cases independent, with 1 as the first new Id.
        IdSource ids(0);
        ALSMerger::assignMissingIds(doc->document_element(), ALSMerger::idBearingNames(), ids, ALSMerger::idlessSiblingNames());
        EXPECT_EQ(childIdTexts(XMLElement::elementAtPath(doc->document_element(), c.parent)), c.ids);
    }
    // Pins the size of the set, so adding or dropping a name has to be matched here.
    EXPECT_EQ(ALSMerger::idBearingNames().size(), 61u);
}

TEST(DedupeTargetIds, RepeatedTargetsGetFreshIdsUnlessPointedAt)
{
    struct Case {
        const char* name;
        const char* pointee;
        std::vector<std::string> ids;
    };
    // The two targets with Id 5 differ in name and depth but share one Id space: the first in
    // document order keeps 5 and the nested one takes 901. With a PointeeId of 5 both stay. Other
    // is no target, so its 5 is left as it is in both cases.
    const Case cases[] = {
        {"second copy renumbered", "", {"5", "901", "6", "5"}},
        {"pointed-at Id kept on every copy", R"(<PointeeId Value="5"/>)", {"5", "5", "6", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The PointeeId, when present, stands behind the targets, so a reference has to protect
        // Ids that come earlier in the document.
        const std::string xml = std::string(R"(<R><AutomationTarget Id="5"/><X><VolumeModulationTarget Id="5"/></X><AutomationTarget Id="6"/>)") +
                                R"(<Other Id="5"/>)" + c.pointee + "</R>";
        const auto doc = parseFragment(xml, "case");
        IdSource ids(900);
        ALSMerger::dedupeTargetIds(doc->document_element(), ids);
        const pugi::xml_node root = doc->document_element();
        const std::vector<std::string> got = {root.child("AutomationTarget").attribute("Id").value(),
                                              root.child("X").child("VolumeModulationTarget").attribute("Id").value(),
                                              root.child("AutomationTarget").next_sibling("AutomationTarget").attribute("Id").value(),
                                              root.child("Other").attribute("Id").value()};
        EXPECT_EQ(got, c.ids);
    }
}

TEST(CompactIds, NumbersFromOneAndPointersFollow)
{
    // Distinct values are ranked by number, not by place or as text: 7 becomes 1 and 1500000003
    // becomes 2, although A comes first in the document and its Id would sort before "7" as a
    // string. PointeeId and LockId go through the same mapping.
    const auto doc = parseFragment(R"(<R><A Id="1500000003"/><B Id="7"/><C Id="0"/><PointeeId Value="1500000003"/>)"
                                   R"(<TrackGroupId Value="-1"/><D Id="12a"/><E Id=" 5"/><LockId Value="7"/><Manual Value="1500000003"/></R>)",
                                   "case");
    const pugi::xml_node root = doc->document_element();
    ALSMerger::compactIds(root);
    EXPECT_EQ(XMLElement::attributeValue(root.child("A"), "Id"), "2");
    EXPECT_EQ(XMLElement::attributeValue(root.child("B"), "Id"), "1");
    // Neither 0 nor the -1 of TrackGroupId is renumbered or takes a slot; otherwise B could not be
    // 1.
    EXPECT_EQ(XMLElement::attributeValue(root.child("C"), "Id"), "0");
    EXPECT_EQ(XMLElement::valueAtPath(root, "PointeeId"), "2");
    EXPECT_EQ(XMLElement::valueAtPath(root, "TrackGroupId"), "-1");
    // An Id must be plain digits to be renumbered: a trailing letter or a leading blank leaves the
    // text untouched.
    EXPECT_EQ(XMLElement::attributeValue(root.child("D"), "Id"), "12a");
    EXPECT_EQ(XMLElement::attributeValue(root.child("E"), "Id"), " 5");
    EXPECT_EQ(XMLElement::valueAtPath(root, "LockId"), "1");
    EXPECT_EQ(XMLElement::valueAtPath(root, "Manual"), "1500000003") << "values of other elements are no Ids";
}

TEST(CompactIds, AReferenceWithoutItsElementStillTakesASlot)
{
    // The values 10, 20 and 30 rank as 1, 2 and 3. Skipping the dangling 20 would give B the 2 and
    // leave the PointeeId without a number of its own.
    const auto doc = parseFragment(R"(<R><A Id="10"/><PointeeId Value="20"/><B Id="30"/></R>)", "case");
    ALSMerger::compactIds(doc->document_element());
    EXPECT_EQ(XMLElement::valueAtPath(doc->document_element(), "PointeeId"), "2");
    EXPECT_EQ(XMLElement::attributeValue(doc->document_element().child("B"), "Id"), "3");
}

TEST(DedupeIds, OnlySiblingsAreCompared)
{
    const auto doc = parseFragment(R"(<R><P><X Id="4"/><X Id="4"><Y Id="4"/><Y Id="4"/></X><X Id="4"/></P><Q><X Id="4"/></Q></R>)", "case");
    // Unlike an IdSource, this counter holds the next number to use: 100 itself is handed out, and
    // after three replacements it stands at 103.
    int64_t counter = 100;
    ALSMerger::dedupeIds(doc->document_element(), counter);
    const pugi::xml_node p = doc->document_element().child("P");
    // The first X keeps 4, the second takes 100, the second Y inside it takes 101, and only then
    // does the third X get 102. The first Y has the same Id as its parent and keeps it, as a
    // parent is no sibling.
    EXPECT_EQ(childIdTexts(p), (std::vector<std::string>{"4", "100", "102"}));
    EXPECT_EQ(childIdTexts(p.child("X").next_sibling("X")), (std::vector<std::string>{"4", "101"}))
        << "an element's subtree is handled before its next sibling";
    EXPECT_EQ(childIdTexts(doc->document_element().child("Q")), (std::vector<std::string>{"4"}));
    EXPECT_EQ(counter, 103);
}

TEST(IdLookups, ElementsByIdKeepsTheLastAndGroovesTheirIds)
{
    const auto doc = parseFragment(R"(<R Id="1"><A Id="2"/><B Id="2"/><Grooves><Groove Id="7"/><Groove/><Other Id="8"/></Grooves></R>)", "case");
    // The root is indexed too. A and B share the Id 2 and the later one wins, so a lookup cannot
    // reveal that an Id was repeated.
    const auto byId = ALSMerger::elementsById(doc->document_element());
    EXPECT_EQ(std::string(byId.at("2").name()), "B");
    EXPECT_EQ(byId.at("1"), doc->document_element());
    // A Groove without an Id is skipped, and so is an Id on an element of another name.
    EXPECT_EQ(ALSMerger::grooveIds(doc->document_element().child("Grooves")), (std::set<std::string>{"7"}));
}

TEST(AssignFreshIds, EveryIdOfACopyIsNew)
{
    const auto doc = parseFragment(R"(<AudioClip Id="3"><Name/><WarpMarkers><WarpMarker Id="0"/><WarpMarker Id="1"/></WarpMarkers></AudioClip>)", "clip");
    IdSource ids(40);
    // The root is numbered first, then its descendants in document order: 3, 0 and 1 become 41, 42
    // and 43. Name had no Id and gets none.
    ALSMerger::assignFreshIds(doc->document_element(), ids);
    EXPECT_EQ(XMLElement::attributeValue(doc->document_element(), "Id"), "41");
    EXPECT_EQ(childIdTexts(doc->document_element().child("WarpMarkers")), (std::vector<std::string>{"42", "43"}));
    EXPECT_FALSE(doc->document_element().child("Name").attribute("Id"));
}

// A track routed into another names it by Id inside the routing text: when a song's Ids move,
// or the set's Ids are compacted, the text must follow, or the routing points at nothing.
TEST(RoutingTrackIds, FollowTheTracksWhenASongMovesAndWhenIdsAreCompacted)
{
    const char* xml = R"(<Tracks>
  <AudioTrack Id="738"><AudioOutputRouting><Target Value="AudioOut/Main"/></AudioOutputRouting></AudioTrack>
  <AudioTrack Id="900"><AudioOutputRouting><Target Value="AudioOut/Track.738/TrackIn"/></AudioOutputRouting>
    <AudioInputRouting><Target Value="AudioIn/Track.55/PostFxOut"/></AudioInputRouting>
    <Name><Target Value="AudioOut/Track.738/TrackIn"/></Name></AudioTrack>
</Tracks>)";
    pugi::xml_document doc;
    // The default parse drops the whitespace between elements, so last_child() below is the second
    // AudioTrack and not a text node.
    ASSERT_TRUE(doc.load_string(xml));
    const auto targetOf = [&](const char* routing) {
        return std::string(doc.child("Tracks").last_child().child(routing).child("Target").attribute("Value").value());
    };

    // Track 55 is not in the fragment, yet its reference moves to 1055: the offset is added
    // without looking for the track.
    ALSMerger::offsetSongIds(doc.child("Tracks"), 1000);
    EXPECT_EQ(targetOf("AudioOutputRouting"), "AudioOut/Track.1738/TrackIn");
    EXPECT_EQ(targetOf("AudioInputRouting"), "AudioIn/Track.1055/PostFxOut") << "the whole song moves together";
    EXPECT_EQ(std::string(doc.child("Tracks").last_child().child("Name").child("Target").attribute("Value").value()),
              "AudioOut/Track.738/TrackIn")
        << "only routing targets name tracks";

    // The first track's 1738 becomes 1. The 1055 in the routing text is lower but takes no slot,
    // unlike a PointeeId without its element; otherwise the first track would come out as 2.
    ALSMerger::compactIds(doc.document_element());
    EXPECT_EQ(std::string(doc.child("Tracks").first_child().attribute("Id").value()), "1");
    EXPECT_EQ(targetOf("AudioOutputRouting"), "AudioOut/Track.1/TrackIn");
    EXPECT_EQ(targetOf("AudioInputRouting"), "AudioIn/Track.1055/PostFxOut") << "a track the set does not hold is left alone";
}

}  // namespace
}  // namespace selvy
