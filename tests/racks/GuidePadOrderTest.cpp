/*
 * Checks reordering the pads of the guide lanes by a chosen cue order, and laying out the session
 * slots. Reordering hands out the notes a lane already uses, lowest first, to the named cues and
 * then to the remaining pads in their old order. Clips can follow by having their old note mapped
 * to the new one, so pads and clips must be read back together. The rack itself keeps its pad
 * sequence; only the notes change.
 */
#include "racks/GuidePadOrder.h"

#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"
#include "racks/GuideSetFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {

namespace X = XMLElement;
using test::GuideClipSpec;
using test::GuidePadSpec;
using test::GuideSetBuilder;
using test::GuideTrackSpec;

namespace {

using PadNotes = std::vector<std::pair<std::string, int64_t>>;

using test::trackAt;

using test::padNotesOf;

// Lists the session clips first and then the arrangement, with -1 for a clip without a note key.
std::vector<int64_t> clipKeys(pugi::xml_node lane)
{
    std::vector<int64_t> keys;
    for (const pugi::xml_node clip : X::descendantsNamed(lane, "MidiClip")) keys.push_back(clipNoteKey(clip).value_or(-1));
    return keys;
}

GuideTrackSpec introVerseChorus(const std::string& name = "+GUIDE")
{
    GuideTrackSpec lane;
    lane.name = name;
    lane.pads = test::padsFor({"INTRO", "VERSE", "CHORUS"}, 0);
    lane.slotClips = test::slotClipsFor(lane.pads);
    // The arrangement deliberately runs against the pad order, so a clip re-keyed by position
    // instead of by note would show up.
    lane.arrangement = {{"CHORUS", 2, 8}, {"INTRO", 0, 0}};
    return lane;
}

}  // namespace

TEST(GuidePadOrder, CuesOfTheOrderTakeTheLowestNotesAndClipsFollowThem)
{
    GuideSetBuilder builder;
    ALSDocument document = builder.document({introVerseChorus(), introVerseChorus("+LOOPGUIDE"), introVerseChorus("+JUMPGUIDE")});
    // The 6 is three notes in each of two lanes, with VERSE included although it stays on note 1.
    // The order names are matched regardless of case.
    EXPECT_EQ(applyGuidePadOrder(document.root(), {"chorus", "Verse"}, true), 6);
    for (size_t lane : {0, 1}) {
        EXPECT_EQ(padNotesOf(trackAt(document, lane)), (PadNotes{{"INTRO", 2}, {"VERSE", 1}, {"CHORUS", 0}}));
        EXPECT_EQ(clipKeys(trackAt(document, lane)), (std::vector<int64_t>{2, 1, 0, 0, 2}));
    }
    EXPECT_EQ(padNotesOf(trackAt(document, 2)), (PadNotes{{"INTRO", 0}, {"VERSE", 1}, {"CHORUS", 2}})) << "the jump lane keeps its notes";

    EXPECT_EQ(applyGuidePadOrder(document.root(), {"CHORUS", "VERSE"}, true), 0) << "already in order";
}

TEST(GuidePadOrder, WithoutRemappingTheClipsKeepTheirKeys)
{
    GuideSetBuilder builder;
    ALSDocument document = builder.document({introVerseChorus()});
    EXPECT_EQ(applyGuidePadOrder(document.root(), {"CHORUS"}, false), 3);
    EXPECT_EQ(padNotesOf(trackAt(document)), (PadNotes{{"INTRO", 1}, {"VERSE", 2}, {"CHORUS", 0}}));
    // With remapping off, the keys still point at the old notes: the CHORUS clips stay on 2, where
    // the VERSE pad now sits.
    EXPECT_EQ(clipKeys(trackAt(document)), (std::vector<int64_t>{0, 1, 2, 2, 0}));
}

TEST(GuidePadOrder, AnOrderNamingNoPadLeavesEveryPad)
{
    GuideSetBuilder builder;
    ALSDocument document = builder.document({introVerseChorus()});
    EXPECT_EQ(applyGuidePadOrder(document.root(), {"BRIDGE", "TAG"}, true), 0);
    EXPECT_EQ(padNotesOf(trackAt(document)), (PadNotes{{"INTRO", 0}, {"VERSE", 1}, {"CHORUS", 2}}));
}

TEST(GuidePadOrder, PadsSharingANoteEndOnTheLaterOnesNote)
{
    GuideSetBuilder builder;
    GuideTrackSpec lane;
    lane.pads = {{"A", 5}, {"B", 5}, {"C", 6}};
    ALSDocument document = builder.document({lane});
    // Ordered: C, A, B over the notes 5, 5, 6: 6 → 5, then 5 → 5 and 5 → 6, the later standing.
    EXPECT_EQ(applyGuidePadOrder(document.root(), {"C"}, true), 2);
    // A and B started on the same note, so one mapping moves both, and they cannot be told apart
    // afterwards. The result 2 counts the notes 5 and 6, not the three pads.
    EXPECT_EQ(padNotesOf(trackAt(document)), (PadNotes{{"A", 6}, {"B", 6}, {"C", 5}}));
}

TEST(GuidePadOrder, SlotLayoutReusesNamedClipsAndCopiesTheFirstForTheRest)
{
    GuideSetBuilder builder;
    GuideTrackSpec lane;
    lane.slotClips = {{" VERSE ", 40, 0}};
    lane.emptySlots = 4;
    ALSDocument document = builder.document({lane});
    // Only the third of five slots holds a clip.
    pugi::xml_node list = X::elementAtPath(trackAt(document), "DeviceChain/MainSequencer/ClipSlotList");
    // Moving the first slot behind the third puts the clip in the middle of the list, so the
    // layout has to find it by name and bring it to slot 1.
    list.insert_move_after(list.first_child(), list.child("ClipSlot").next_sibling().next_sibling());
    const std::string originalId = X::attributeValue(X::descendantsNamed(list, "MidiClip").front(), "Id").value_or("");

    // The blanks in " VERSE " do not prevent the match, and the clip takes the clean name and the
    // new colour. Slots past the two entries are emptied, including the third one that held the
    // clip.
    layOutGuideClipSlots(trackAt(document), {{"INTRO", 7}, {"VERSE", 9}});

    std::vector<std::string> names;
    std::vector<std::string> ids;
    for (const pugi::xml_node slot : X::childrenNamed(list, "ClipSlot")) {
        const pugi::xml_node clip = clipSlotValue(slot).child("MidiClip");
        names.push_back(clip ? X::valueAtPath(clip, "Name").value_or("") + "/" + X::valueAtPath(clip, "Color").value_or("") : "");
        ids.push_back(clip ? X::attributeValue(clip, "Id").value_or("") : "");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"INTRO/7", "VERSE/9", "", "", ""}));
    EXPECT_EQ(ids[1], originalId);
    EXPECT_NE(ids[0], originalId) << "a copy gets an Id of its own";
}

}  // namespace selvy::racks
