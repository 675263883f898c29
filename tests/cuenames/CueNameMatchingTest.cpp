/*
 * Checks that two cue names match when the words of the shorter one equal the first words of the
 * longer, ignoring letter case and the width of blanks.
 */
#include "cuenames/CueNameMatching.h"

#include <gtest/gtest.h>

namespace selvy {

TEST(CueNameMatching, NamesMatchWordForWordOverTheShorterName)
{
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    // "VERSE" matches "Verse 2", yet "Verse 1" does not, as the second words differ. An empty or
    // blank name matches nothing, not even another empty one.
    const Case cases[] = {
        {"VERSE", "Verse 2", true},           {"Verse 1", "Verse 2", false},     {"PRE CHORUS", "Pre Chorus 1", true},
        {"  chorus   2 ", "CHORUS\t2", true}, {"Verse", "Verses", false},        {"PRE-CHORUS", "PRE CHORUS", false},
        {"", "VERSE", false},                 {"VERSE", "   ", false},          {"", "", false},
        {"stra\u00DFe", "STRASSE", true},     {"Intro", "Intro", true},          {"BRIDGE 2", "BRIDGE", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cuenames::cueNamesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(cuenames::cueNamesMatch(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
}

}  // namespace selvy
