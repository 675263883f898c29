/*
 * Checks the reordering of tracks by a list of names. The generic merge takes the items whose
 * names occur in the list, sorts them by list position and puts them back into the slots those
 * same items held, so unlisted items do not move. Track reordering applies this merge to XML
 * nodes, using a normalised form of each track's effective name. It returns a new sequence of node
 * handles and leaves the document alone.
 */
#include "liveset/ALSDocument.h"
#include "liveset/TrackOrder.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace selvy {

namespace {

using Names = std::vector<std::string>;

// With strings as items, each item serves as its own name, so the merge is tested without any
// normalisation.
Names mergedNames(const Names& items, const Names& order)
{
    return TrackOrder::merged(items, order, [](const std::string& name) { return name; });
}

}  // namespace

// In the first case the listed items hold slots 0, 1 and 4, and these slots receive Vox, Drums and
// Bass in that order, while Keys and Click stay in slots 2 and 3. Callers must bring names into
// the same form as the list beforehand, since case and outer blanks count here.
TEST(TrackOrder, PermutesOnlyTheNamedItemsAmongTheirOwnSlots)
{
    struct Case {
        const char* what;
        Names items;
        Names order;
        Names expected;
    };
    const std::vector<Case> cases = {
        {"named items take the order's sequence, others stay", {"Drums", "Bass", "Keys", "Click", "Vox"}, {"Vox", "Drums", "Bass"},
         {"Vox", "Drums", "Keys", "Click", "Bass"}},
        {"an empty order changes nothing", {"B", "A"}, {}, {"B", "A"}},
        {"an order matching nothing changes nothing", {"B", "A"}, {"X", "Y"}, {"B", "A"}},
        {"an unnamed item between named ones keeps its index", {"B", "mid", "A"}, {"A", "B"}, {"A", "mid", "B"}},
        {"a name listed twice is placed by its first position", {"A", "B", "C"}, {"C", "A", "C", "B"}, {"C", "A", "B"}},
        {"entries are compared exactly, case and all", {"Vox", "Bass"}, {"Bass", "vox"}, {"Vox", "Bass"}},
        {"entries are not trimmed", {"Vox", "Bass"}, {"Bass", " Vox"}, {"Vox", "Bass"}},
        {"no items", {}, {"A"}, {}},
        {"one item", {"A"}, {"A"}, {"A"}},
    };
    for (const Case& c : cases) EXPECT_EQ(mergedNames(c.items, c.order), c.expected) << c.what;
}

// The sort has to be stable. Vox and Bass together hold slots 0, 1, 2 and 4, so the three Vox
// items fill the first three in tag order and Bass moves to slot 4.
TEST(TrackOrder, ItemsWithTheSameNameKeepTheirRelativeOrder)
{
    struct Item {
        std::string name;
        // Tells apart items that share a name, so that a swap between them would show.
        int tag;
        bool operator==(const Item&) const = default;
    };
    const std::vector<Item> items = {{"Vox", 1}, {"Bass", 2}, {"Vox", 3}, {"Keys", 4}, {"Vox", 5}};
    const auto result = TrackOrder::merged(items, {"Vox", "Bass"}, [](const Item& item) { return item.name; });
    EXPECT_EQ(result, (std::vector<Item>{{"Vox", 1}, {"Vox", 3}, {"Vox", 5}, {"Keys", 4}, {"Bass", 2}}));
}

// Here both "[noshift]" and "[No Shift]" are dropped, in any case and at any place, and a no-break
// space is trimmed like a blank. Replacement does not start over on its own output, so the marker
// that appears once an inner one is removed survives.
TEST(TrackOrder, OrderNamesDropNoShiftMarkersAndOnePassOfDoubleSpaces)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Lead Vox [noshift]", "Lead Vox"},
        {"Lead Vox [No Shift]", "Lead Vox"},
        {"Lead  Vox", "Lead Vox"},
        {"Vox [NOSHIFT]", "Vox"},
        {"[noshift]Vox[no shift]", "Vox"},
        {"Vox  2", "Vox 2"},
        {"Vox   2", "Vox  2"},   // three spaces become two
        {"Vox    2", "Vox  2"},  // four become two
        {"\tVox\xC2\xA0", "Vox"},
        {"[no[noshift]shift]", "[noshift]"},  // a single pass over the text
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(TrackOrder::orderName(name), expected) << name;
}

TEST(TrackOrder, ReorderedTracksReturnsTheSameElementsPlacedByOrderName)
{
    auto doc = parseFragment(
        "<Tracks>"
        "<AudioTrack Id='1'><Name><EffectiveName Value='Drums'/></Name></AudioTrack>"
        "<AudioTrack Id='2'><Name><EffectiveName Value='Vox [NOSHIFT]'/></Name></AudioTrack>"
        "<MidiTrack Id='3'><Name><EffectiveName Value='Vox  2'/></Name></MidiTrack>"
        "<AudioTrack Id='4'><Name><EffectiveName Value='Vox   2'/></Name></AudioTrack>"
        "<AudioTrack Id='5'/>"
        "<AudioTrack Id='6'><Name><EffectiveName Value='Bass'/></Name></AudioTrack>"
        "</Tracks>",
        "tracks");
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(doc->document_element());
    // Joins the ids without a separator, which stays readable because each id is a single digit.
    auto ids = [](const std::vector<pugi::xml_node>& nodes) {
        std::string out;
        for (pugi::xml_node node : nodes) out += node.attribute("Id").value();
        return out;
    };

    // The names to match are Drums, Vox, "Vox 2" and Bass for tracks 1, 2, 3 and 6. They hold
    // slots 1, 2, 3 and 6, which receive 6, 3, 2 and 1, while the nameless track 5 ends up in slot
    // 5.
    const auto result = TrackOrder::reorderedTracks(tracks, {"Bass", "Vox 2", "Vox", "", "Drums"});
    // Track 4 normalises to "Vox  2" and matches no entry, so it stays in slot 4.
    EXPECT_EQ(ids(result), "632451");
    // Comparing pugixml nodes compares identity, not content, so a copied track would fail here.
    for (pugi::xml_node node : result) EXPECT_NE(std::find(tracks.begin(), tracks.end(), node), tracks.end());
    // The document itself is untouched.
    EXPECT_EQ(ids(XMLElement::childElements(doc->document_element())), "123456");

    // Neither lower-case entry matches, so the sequence comes back unchanged.
    EXPECT_EQ(TrackOrder::reorderedTracks(tracks, {"vox", "drums"}), tracks);
    EXPECT_EQ(TrackOrder::reorderedTracks(tracks, {}), tracks);
    // Only slots 1 and 6 are involved, so Drums and Bass trade places around the rest.
    EXPECT_EQ(ids(TrackOrder::reorderedTracks(tracks, {"Bass", "Drums"})), "623451");
}

}  // namespace selvy
