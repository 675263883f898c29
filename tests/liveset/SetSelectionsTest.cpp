/*
 * Runs the pure selection helpers over small inputs and compares whole result lists, so a wrong
 * pick and a wrong order both fail.
 */
#include "liveset/SetSelections.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace liveset;

TEST(SetSelections, KeepClipsSlotsAndElementsWithNotesInOrder)
{
    auto holder = parseFragment(
        "<H><AudioClip Id='1'/><ClipSlot Id='2'/><MidiClip Id='3'><Notes><KeyTrack><MidiNoteEvent/></KeyTrack></Notes></MidiClip>"
        "<ClipSlotList Id='4'/><Clip Id='5'/><MidiClip Id='6'/></H>",
        "holder");
    const auto elements = XMLElement::childElements(holder->document_element());
    auto ids = [](const std::vector<pugi::xml_node>& nodes) {
        std::vector<int> out;
        for (pugi::xml_node n : nodes) out.push_back(n.attribute("Id").as_int());
        return out;
    };
    // ClipSlot and ClipSlotList stay out although their names begin with Clip, and ClipSlotList is
    // not a slot either.
    EXPECT_EQ(ids(clipElements(elements)), (std::vector<int>{1, 3, 5, 6}));
    EXPECT_EQ(ids(clipSlotElements(elements)), (std::vector<int>{2}));
    // Clip 6 is a MidiClip without a note, so only clip 3 qualifies.
    EXPECT_EQ(ids(elementsWithNotes(elements)), (std::vector<int>{3}));
}

TEST(SetSelections, NameKeysCutBeforeTheBraceTrimAndUpperCase)
{
    // The last two texts need Unicode handling: ß grows to SS, and the no-break space is trimmed
    // like a blank.
    const std::vector<std::string> texts{"Verse 1 {Artist}", "  chorus\t", "{only braces}", "straße", "Bridge\u00A0"};
    EXPECT_EQ(nameKeys(texts), (std::vector<std::string>{"VERSE 1", "CHORUS", "", "STRASSE", "BRIDGE"}));
}

TEST(SetSelections, RowsWithTextDropRowsWhoseTextIsOnlyHorizontalSpace)
{
    struct Row {
        double beat;
        std::string name;
    };
    // U+2003 is an em space, so row 3 goes the same way as the empty row.
    const std::vector<Row> rows{{0, "Verse"}, {1, ""}, {2, " \t"}, {3, "\u2003"}, {4, "\n"}};
    const auto kept = rowsWithText(rows, [](const Row& row) { return row.name; });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].beat, 0);
    EXPECT_EQ(kept[1].beat, 4) << "a line break is not horizontal space";
}

}  // namespace selvy
