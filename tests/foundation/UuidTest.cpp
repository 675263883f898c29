/*
 * Checks that random identifiers have the version 4 form and differ, and that parsing reverses
 * text() and is strict about form.
 */
#include "foundation/Uuid.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace selvy {

TEST(Uuid, RandomIdentifiersAreVersionFourInUpperCaseText)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto text = Uuid::random().text();
        // The third group opens with the version, 4; the fourth opens with 8, 9, A or B, whose top
        // two bits are the variant 10.
        EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
            << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, ReadsItsTextBack)
{
    const auto uuid = Uuid::random();
    EXPECT_EQ(Uuid::parse(uuid.text()), uuid);
    EXPECT_EQ(Uuid::parse("0123abcd-4567-89ef-0123-456789abcdef")->text(), "0123ABCD-4567-89EF-0123-456789ABCDEF");
    // The braced text has the proper 36 characters, so length alone cannot decide.
    for (const char* bad : {"", "0123abcd45674567-0123-456789abcdef0", "0123abcd-4567-89ef-0123-456789abcdeg",
                            "0123abcd-4567-89ef-0123-456789abcde", "{0123abcd-4567-89ef-0123-456789abcd}"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

}  // namespace selvy
