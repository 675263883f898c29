/*
 * Checks how the Ids in a track's XML are replaced by consecutive numbers from the caller's
 * counter, in document order, with each old value recorded beside its new one.
 */
#include "liveset/ALSDocument.h"
#include "library/SectionsLane.h"

#include <gtest/gtest.h>

namespace selvy::cards {

TEST(RenumberSubtreeIds, NumbersPointersUpwardsAndKeepsPositionsAndZeros)
{
    const ALSDocument document = ALSDocument::parse(
        R"(<MidiTrack Id="7"><ClipSlot Id="2"><Inner Id="9"/></ClipSlot><LomId Id="0"/><AutomationTarget Id="9"/></MidiTrack>)", "track");
    int64_t counter = 30000;
    std::map<std::string, std::string> renumbered;
    // Elements with a listed name keep their own Id, but their children are still visited.
    library::renumberSubtreeIds(document.root(), {"ClipSlot", "ExpressionLane", "GroupTrackSlot"}, counter, renumbered);

    const pugi::xml_node track = document.root();
    EXPECT_STREQ(track.attribute("Id").value(), "30000");
    EXPECT_STREQ(track.child("ClipSlot").attribute("Id").value(), "2") << "a position, not a pointer";
    EXPECT_STREQ(track.child("ClipSlot").child("Inner").attribute("Id").value(), "30001") << "below a skipped element";
    EXPECT_STREQ(track.child("LomId").attribute("Id").value(), "0");
    EXPECT_STREQ(track.child("AutomationTarget").attribute("Id").value(), "30002");
    // Three Ids were given out, 30000 to 30002, so the counter is left on the next free number for
    // a following call.
    EXPECT_EQ(counter, 30003);
    const std::map<std::string, std::string> expected = {{"7", "30000"}, {"9", "30002"}};
    EXPECT_EQ(renumbered, expected) << "a later equal old Id overwrites the entry";
}

}  // namespace selvy::cards
