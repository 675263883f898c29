/*
 * Checks the helpers that search, read and extend the XML tree of a set. Each test parses a small
 * fragment, takes node handles from it and compares what a helper returns by id, value or node
 * identity. The handles point into the parsed document, which therefore has to outlive them. A
 * failed lookup is expected to give a null node, an empty list or an empty optional, and several
 * helpers are also given a null node to start from.
 */
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <limits>

namespace selvy {

namespace {
// Reads the lower-case "id" attribute; pugixml attribute names are case-sensitive, so an "Id"
// would come out as an empty string.
std::vector<std::string> lowerIds(const std::vector<pugi::xml_node>& nodes)
{
    std::vector<std::string> out;
    for (auto n : nodes) out.push_back(n.attribute("id").value());
    return out;
}
}  // namespace

// Pre-order means that a nested match comes right after its parent and before the parent's next
// sibling, hence 1, 1a, 2, 3.
TEST(XMLElement, DescendantsComeInPreOrderWithoutTheStartElement)
{
    auto doc = parseFragment("<A><B id='1'><B id='1a'/></B><C><B id='2'/></C><B id='3'/></A>", "test");
    const pugi::xml_node a = doc->document_element();
    EXPECT_EQ(lowerIds(XMLElement::descendantsNamed(a, "B")), (std::vector<std::string>{"1", "1a", "2", "3"}));
    // Starting from a B shows that the start element is left out even when its own name matches.
    const pugi::xml_node b1 = XMLElement::firstChildNamed(a, "B");
    EXPECT_EQ(lowerIds(XMLElement::descendantsNamed(b1, "B")), (std::vector<std::string>{"1a"}));
    // The only child of C is a B without children, so its list is empty.
    EXPECT_TRUE(XMLElement::descendantsNamed(XMLElement::firstChildNamed(a, "C").first_child(), "B").empty());
    EXPECT_TRUE(XMLElement::descendantsNamed(pugi::xml_node(), "B").empty());
}

TEST(XMLElement, ASearchOfTheSetLooksAtTheTracksLastAndOtherwiseInDocumentOrder)
{
    // Tracks come first in the file but are searched last; elsewhere the first match in
    // document order wins, nested ones before later siblings, and only elements `accept` takes.
    auto doc = parseFragment("<LiveSet>"
                             "<Tracks><T id='t1' ok='1'/><X><T id='t2' ok='1'/></X></Tracks>"
                             "<MainTrack><X><T id='m1'/><T id='m2' ok='1'><T id='m3' ok='1'/></T></X></MainTrack>"
                             "<T id='s1' ok='1'/>"
                             "</LiveSet>",
                             "test");
    const pugi::xml_node set = doc->document_element();
    // Tests that the attribute is present; its value plays no part.
    const auto accepted = [](pugi::xml_node node) { return bool(node.attribute("ok")); };
    // m1 is refused for lack of "ok", and m2 comes before both its own child m3 and the later
    // sibling s1.
    EXPECT_STREQ(XMLElement::findNamedInSet(set, "T", accepted).attribute("id").value(), "m2");
    EXPECT_STREQ(XMLElement::findNamedInSet(set, "T", [](pugi::xml_node) { return true; }).attribute("id").value(), "m1");
    // With a condition that only t2 meets, the search has to go through everything else and then
    // into the tracks, which are postponed but not skipped.
    EXPECT_STREQ(XMLElement::findNamedInSet(set, "T", [](pugi::xml_node node) { return std::string_view(node.attribute("id").value()) == "t2"; })
                     .attribute("id")
                     .value(),
                 "t2");
    EXPECT_FALSE(XMLElement::findNamedInSet(set, "T", [](pugi::xml_node) { return false; }));
    EXPECT_FALSE(XMLElement::findNamedInSet(set, "Missing", [](pugi::xml_node) { return true; }));
    // A direct child of the set can itself be the match, not just something below it.
    EXPECT_STREQ(XMLElement::findNamedInSet(set, "MainTrack", [](pugi::xml_node) { return true; }).name(), "MainTrack");
}

// A path is walked one step at a time, taking the first child with the step's name, and empty
// steps are ignored. So "/C//B/" means C, then B, and a path made of slashes alone returns the
// start element.
TEST(XMLElement, FirstChildAndPathLookOnlyAtDirectChildren)
{
    auto doc = parseFragment("<T><C><B/></C><Name/><Name><EffectiveName Value='x'/></Name></T>", "test");
    const pugi::xml_node t = doc->document_element();
    EXPECT_FALSE(XMLElement::firstChildNamed(t, "B"));
    EXPECT_EQ(XMLElement::elementAtPath(t, ""), t);
    EXPECT_EQ(XMLElement::elementAtPath(t, "//"), t);
    EXPECT_EQ(XMLElement::elementAtPath(t, "/C//B/"), XMLElement::descendantsNamed(t, "B").front());
    // The first Name lacks EffectiveName; the later one is never tried.
    EXPECT_FALSE(XMLElement::elementAtPath(t, "Name/EffectiveName"));
    // A missing step ends the walk with a null node, even though a B exists elsewhere below the
    // start.
    EXPECT_FALSE(XMLElement::elementAtPath(t, "Missing/B"));
    EXPECT_EQ(XMLElement::childrenNamed(t, "Name").size(), 2u);
}

// The children of A are whitespace, B, text and C, at indexes 0 to 3. An index counted over
// elements alone would give 0 and 1, and code that inserts by position would then hit the wrong
// place.
TEST(XMLElement, ChildIndexesCountTextNodesAndUseIdentity)
{
    auto doc = parseFragment("<A>\n\t<B/>text<C/></A>", "test");
    const pugi::xml_node a = doc->document_element();
    const auto elements = XMLElement::childElements(a);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(XMLElement::indexOfChild(a, elements[0]), 1u);
    EXPECT_EQ(XMLElement::indexOfChild(a, elements[1]), 3u);
    auto other = parseFragment("<C/>", "copy");
    // A C from another document has the same name and content but is a different node, so it has
    // no index here.
    EXPECT_FALSE(XMLElement::indexOfChild(a, other->document_element()));
    // The parent asked about is the document node, of which C is a grandchild, so there is no
    // index either.
    EXPECT_FALSE(XMLElement::indexOfChild(doc->document_element().parent(), elements[1]));
}

TEST(XMLElement, AttributesKeepTheirOrder)
{
    auto doc = parseFragment("<E Value='1' Id='7' Empty=''/>", "test");
    pugi::xml_node e = doc->document_element();
    // An attribute that is present but empty has to stay distinguishable from a missing one;
    // pugixml's plain value() gives "" for both.
    EXPECT_EQ(XMLElement::attributeValue(e, "Empty"), "");
    EXPECT_FALSE(XMLElement::attributeValue(e, "Missing"));
    // An existing attribute is changed in place, while an unknown one is added after the last,
    // which the name list below confirms.
    XMLElement::setAttributeValue(e, "Value", "2");
    XMLElement::setAttributeValue(e, "New", "n");
    std::vector<std::string> names;
    for (auto a = e.first_attribute(); a; a = a.next_attribute()) names.push_back(a.name());
    EXPECT_EQ(names, (std::vector<std::string>{"Value", "Id", "Empty", "New"}));
    EXPECT_EQ(XMLElement::attributeValue(e, "Value"), "2");
}

// Adding never reuses a child of the same name. The two Locators are separate nodes placed after
// X, at indexes 1 and 2.
TEST(XMLElement, AddedChildrenAreDistinctAndAppendedInOrder)
{
    auto doc = parseFragment("<E><X/></E>", "test");
    pugi::xml_node e = doc->document_element();
    pugi::xml_node one = XMLElement::addChildNamed(e, "Locator");
    pugi::xml_node two = XMLElement::addChildNamed(e, "Locator");
    EXPECT_NE(one, two);
    EXPECT_EQ(XMLElement::childElements(e).back(), two);
    EXPECT_EQ(XMLElement::indexOfChild(e, one), 1u);
}

// The first track holds events under both Sample and ClipTimeable, and the ones under Sample are
// taken. The MIDI track has only the second path, which serves as the fallback, and a track with
// neither gives a null node.
TEST(XMLElement, ArrangerEventsPrefersTheAudioPath)
{
    auto doc = parseFragment(
        "<Tracks>"
        "<AudioTrack><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events a='1'/></ArrangerAutomation></Sample>"
        "<ClipTimeable><ArrangerAutomation><Events a='2'/></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></AudioTrack>"
        "<MidiTrack><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events a='3'/></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>"
        "<MainTrack><DeviceChain/></MainTrack></Tracks>",
        "test");
    const auto tracks = XMLElement::childElements(doc->document_element());
    EXPECT_STREQ(XMLElement::arrangerEvents(tracks[0]).attribute("a").value(), "1");
    EXPECT_STREQ(XMLElement::arrangerEvents(tracks[1]).attribute("a").value(), "3");
    EXPECT_FALSE(XMLElement::arrangerEvents(tracks[2]));
}

// The whole Value has to be a number: "8 bars" is refused instead of being read as 8. The second
// CurrentStart is not considered, and a missing child, a missing Value and a null parent all give
// no number.
TEST(XMLElement, ChildNumbersReadTheFirstChildsValue)
{
    pugi::xml_document doc;
    doc.load_string("<Clip><CurrentStart Value=\"8.5\"/><CurrentStart Value=\"99\"/><Far Value=\"inf\"/>"
                    "<Text Value=\"8 bars\"/><Bare/></Clip>");
    const pugi::xml_node clip = doc.first_child();
    EXPECT_EQ(XMLElement::childNumber(clip, "CurrentStart"), 8.5);
    // Infinity is accepted by default, so callers that calculate with the result have to ask for
    // FiniteOnly.
    EXPECT_EQ(XMLElement::childNumber(clip, "Far"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(XMLElement::childNumber(clip, "Far", XMLElement::Numbers::FiniteOnly), std::nullopt);
    EXPECT_EQ(XMLElement::childNumber(clip, "Text"), std::nullopt);
    EXPECT_EQ(XMLElement::childNumber(clip, "Bare"), std::nullopt);
    EXPECT_EQ(XMLElement::childNumber(clip, "Missing"), std::nullopt);
    EXPECT_EQ(XMLElement::childNumber(pugi::xml_node(), "CurrentStart"), std::nullopt);
}

}  // namespace selvy
