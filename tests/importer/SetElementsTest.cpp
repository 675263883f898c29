/*
 * Checks the helpers that pick out set elements, renumber their Ids and add locators, working on
 * small XML fragments held in memory. Each test parses a fragment, keeps its holder alive while
 * nodes from it are in use, calls a helper and reads the tree back. Renumbering and adding
 * locators both hand out Ids from a counter that must end on the next free number, so the counter
 * is checked along with the Ids.
 */
#include "importer/SetElements.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

// An element without an Id attribute gives an empty string here, so in these lists it looks the
// same as one whose Id is empty.
std::vector<std::string> ids(const std::vector<pugi::xml_node>& elements)
{
    std::vector<std::string> out;
    for (pugi::xml_node element : elements) out.push_back(element.attribute("Id").value());
    return out;
}

}  // namespace

TEST(SetElements, TopLevelMidiTracksAreMidiTracksOutsideEveryGroup)
{
    auto holder = parseFragment(
        "<Tracks><MidiTrack><TrackGroupId Value='-1'/></MidiTrack><MidiTrack><TrackGroupId Value='12'/></MidiTrack>"
        "<MidiTrack><TrackGroupId/></MidiTrack><MidiTrack/><AudioTrack><TrackGroupId Value='-1'/></AudioTrack></Tracks>",
        "tracks");
    std::vector<bool> answers;
    for (pugi::xml_node track : XMLElement::childElements(holder->document_element()))
        answers.push_back(MultiTracksImporter::isTopLevelMidiTrack(track));
    // The five answers follow the fragment's order. A group Id of 12, a TrackGroupId without a
    // Value and a missing TrackGroupId all count as not top level; the last track fails on its
    // kind alone, as its group Id is -1.
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false, false, false}));
}

TEST(SetElements, ElementsWithIdsWalkLastChildFirst)
{
    auto holder = parseFragment(
        "<AudioTrack Id='1'><A Id='2'><A1 Id='3'/><A2 Id='4'/></A><Plain><B Id='5'><B1 Id=''/></B></Plain></AudioTrack>", "track");
    // The walk lists a parent before its children and takes the children from the back: 1, then
    // through Plain, which has no Id and is left out, to 5 and its empty Id, then 2, 4 and 3.
    // Renumbering results depend on such an order, so it is fixed here.
    EXPECT_EQ(ids(MultiTracksImporter::elementsWithIds(holder->document_element())), (std::vector<std::string>{"1", "5", "", "2", "4", "3"}));
    EXPECT_TRUE(MultiTracksImporter::elementsWithIds(pugi::xml_node()).empty());
}

TEST(SetElements, RenumberIdsStartsAboveTheCounterAndTheLargestId)
{
    struct Case {
        const char* counter;  ///< the NextPointeeId element, or "" for none
        std::vector<std::string> expectedIds;
        // Null when the set has no counter element, in which case none may be added.
        const char* expectedCounter;
    };
    // The largest Id in the set is 500. A counter of 620 beats it and numbering starts at 621; a
    // counter of 300 loses and numbering starts at 501. A counter that is not a whole number, such
    // as 12a, is passed over for the start but still overwritten with 504.
    const Case cases[] = {
        {"<NextPointeeId Value='620'/>", {"621", "622", "623"}, "624"},
        {"<NextPointeeId Value='300'/>", {"501", "502", "503"}, "504"},
        {"<NextPointeeId Value='12a'/>", {"501", "502", "503"}, "504"},
        {"", {"501", "502", "503"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        auto holder = parseFragment(std::string("<Ableton><LiveSet>") + c.counter +
                                        "<Tracks><AudioTrack Id='500'><X Id='7'/></AudioTrack><AudioTrack Id='9'><Y Id='x'/></AudioTrack>"
                                        "</Tracks></LiveSet></Ableton>",
                                    "set");
        const pugi::xml_node root = holder->document_element();
        const auto tracks = XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Tracks"));
        // The subtrees are numbered in the order given, so the second track and its child come
        // before the child of the first track. That child's old Id 7 and the unreadable Id x are
        // both replaced.
        MultiTracksImporter::renumberIds({tracks[1], tracks[0].first_child()}, root);
        EXPECT_EQ(ids({tracks[1], tracks[1].first_child(), tracks[0].first_child()}), c.expectedIds);
        EXPECT_EQ(tracks[0].attribute("Id").value(), std::string("500")) << "outside the subtrees";
        if (c.expectedCounter)
            EXPECT_EQ(XMLElement::valueAtPath(root, "LiveSet/NextPointeeId"), c.expectedCounter);
        else
            EXPECT_FALSE(XMLElement::elementAtPath(root, "LiveSet/NextPointeeId"));
    }
}

TEST(SetElements, RenumberingNothingOnlyRaisesTheCounter)
{
    auto holder = parseFragment("<Ableton><LiveSet><NextPointeeId Value='10'/><Tracks><AudioTrack Id='41'/></Tracks></LiveSet></Ableton>", "set");
    // With no subtree to number, the counter of 10 still lies below Id 41, so it moves to 42, the
    // first free number.
    MultiTracksImporter::renumberIds({}, holder->document_element());
    EXPECT_EQ(XMLElement::valueAtPath(holder->document_element(), "LiveSet/NextPointeeId"), "42");
    EXPECT_STREQ(XMLElement::elementAtPath(holder->document_element(), "LiveSet/Tracks/AudioTrack").attribute("Id").value(), "41");
}

TEST(SetElements, AddLocatorWritesLivesFiveChildrenAndCountsTheId)
{
    auto holder = parseFragment("<Locators/>", "locators");
    int64_t counter = 7;
    MultiTracksImporter::addLocator("16.0", "Verse & Co", holder->document_element(), counter);
    // The locator takes 7, the value before the call, and the caller's counter moves on to 8 for
    // the next one.
    EXPECT_EQ(counter, 8);
    const pugi::xml_node locator = holder->document_element().first_child();
    EXPECT_STREQ(locator.name(), "Locator");
    EXPECT_STREQ(locator.attribute("Id").value(), "7");
    std::vector<std::pair<std::string, std::string>> children;
    for (pugi::xml_node child : XMLElement::childElements(locator)) children.emplace_back(child.name(), child.attribute("Value").value());
    // The order of the children is compared too. The ampersand is read back as plain text because
    // the tree holds unescaped values.
    EXPECT_EQ(children, (std::vector<std::pair<std::string, std::string>>{
                            {"LomId", "0"}, {"Time", "16.0"}, {"Name", "Verse & Co"}, {"Annotation", ""}, {"IsSongStart", "false"}}));
}

}  // namespace selvy
