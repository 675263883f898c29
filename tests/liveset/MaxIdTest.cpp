#include "liveset/ALSMergerElements.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <string>

namespace selvy {
namespace {

// New Ids are numbered from the largest one in the set: one missed Id gives two elements the
// same number, which Live refuses.
TEST(MaxId, FindsTheLargestIntegerIdOfTheElementAndEverythingBelowIt)
{
    struct Case {
        const char* xml;
        int64_t largest;
    };
    const Case cases[] = {
        {"<A Id='7'/>", 7},
        {"<A><B Id='3'/><C><D Id='12'/></C><E Id='5'/></A>", 12},
        {"<A Id='40'><B Id='3'/></A>", 40},
        {"<A><B Id='x'/><C Id='9z'/><D Id='-4'/><E Id=''/></A>", 0},
        {"<A><B Id='+12'/><C Id='7'/></A>", 12},
        {"<A><B Id='+'/><C Id='+-3'/><D Id=' 4'/><E Id='4.0'/><F Id='++5'/></A>", 0},
        {"<A><B LomId='99' Id='2' IdRef='77'/></A>", 2},
        {"<A>text<!--c--><B Id='8'>more</B><B Id='9223372036854775807'/></A>", 9223372036854775807},
        {"<A><B Id='99999999999999999999'/><C Id='6'/></A>", 6},
        {"<A><B Id='5' Id='9'/></A>", 5},  // the first of two, as Live would read it
        {"<A><B>\n\t<C Id='11'>\n</C>\n</B><D/></A>", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.xml));
        EXPECT_EQ(ALSMerger::maxId(document), c.largest);
        EXPECT_EQ(ALSMerger::maxId(document.document_element()), c.largest);
    }
    EXPECT_EQ(ALSMerger::maxId(pugi::xml_node()), 0);

    pugi::xml_document nested;
    ASSERT_TRUE(nested.load_string("<A Id='50'><B Id='4'><C Id='6'/></B></A>"));
    EXPECT_EQ(ALSMerger::maxId(nested.child("A").child("B")), 6) << "only the element and what is below it";
}

}  // namespace
}  // namespace selvy
