/*
 * Checks the comparison of two XML trees that forgives renumbered Ids and little else. Each case
 * is a pair of small documents and the expected answer, and each pair is compared in both
 * directions, since the result must not depend on which tree comes first.
 */
#include "liveset/SameUpToIds.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace selvy {
namespace {

// A set rewritten with the same content but fresh Ids must not be saved again (it would make a
// backup and change the file for nothing); anything else that differs must be saved.
TEST(SameUpToIds, OnlyAConsistentRenamingOfIdsCountsAsTheSame)
{
    struct Case {
        const char* label;
        const char* a;
        const char* b;
        bool same;
    };
    // Ids have to map one to one. With 1 and 2 both becoming 5, or 1 becoming both 5 and 6,
    // elements that were distinct or shared no longer are, so the trees differ. A PointeeId
    // follows the same mapping: when Id 2 becomes 9, the value 2 must become 9 as well.
    const Case cases[] = {
        {"identical", "<S><T Id='1'><N Value='x'/></T></S>", "<S><T Id='1'><N Value='x'/></T></S>", true},
        {"ids renamed with their pointees", "<S><T Id='1'><P Id='2'/></T><E><PointeeId Value='2'/></E></S>",
         "<S><T Id='7'><P Id='9'/></T><E><PointeeId Value='9'/></E></S>", true},
        {"pointee left behind", "<S><T Id='1'><P Id='2'/></T><E><PointeeId Value='2'/></E></S>",
         "<S><T Id='7'><P Id='9'/></T><E><PointeeId Value='2'/></E></S>", false},
        {"two ids merged into one", "<S><A Id='1'/><B Id='2'/></S>", "<S><A Id='5'/><B Id='5'/></S>", false},
        {"one id split in two", "<S><A Id='1'/><B Id='1'/></S>", "<S><A Id='5'/><B Id='6'/></S>", false},
        {"a value changed", "<S><T Id='1'><N Value='x'/></T></S>", "<S><T Id='2'><N Value='y'/></T></S>", false},
        {"a group id is compared as written", "<S><G Id='3'/><T><TrackGroupId Value='3'/></T></S>",
         "<S><G Id='4'/><T><TrackGroupId Value='4'/></T></S>", false},
        {"the id counter is not compared", "<S><NextPointeeId Value='10'/><A Id='1'/></S>", "<S><NextPointeeId Value='99'/><A Id='50'/></S>", true},
        {"blank text between elements is not compared", "<S>\n\t\t<A Id='1'/>\n</S>", "<S><A Id='2'/>\n</S>", true},
        {"an element more", "<S><A Id='1'/></S>", "<S><A Id='1'/><B/></S>", false},
        {"an attribute more", "<S><A Id='1'/></S>", "<S><A Id='1' Time='0'/></S>", false},
        {"attributes in another order", "<S><A Id='1' Time='0'/></S>", "<S><A Time='0' Id='1'/></S>", false},
        {"text that is not blank", "<S><A>x</A></S>", "<S><A>y</A></S>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pugi::xml_document a, b;
        // By default pugixml drops text that is only whitespace. Keeping it here puts those nodes
        // in the tree, so the blank text case really tests that the comparison skips them.
        ASSERT_TRUE(a.load_string(c.a, pugi::parse_default | pugi::parse_ws_pcdata));
        ASSERT_TRUE(b.load_string(c.b, pugi::parse_default | pugi::parse_ws_pcdata));
        EXPECT_EQ(liveset::sameUpToIds(a.document_element(), b.document_element()), c.same);
        EXPECT_EQ(liveset::sameUpToIds(b.document_element(), a.document_element()), c.same) << "both ways";
    }
}

}  // namespace
}  // namespace selvy
