#include "cuenames/CueNameSpelling.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace selvy::CueNameSpelling {

TEST(CueNameSpelling, RespellsTheWordsAndKeepsMarkersAndSuffixes)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"PRE C", "PRE C"},
        {"PRE-C", "PRE-CHORUS"},
        {"pre chorus", "PRE-CHORUS"},
        {">> pre-c 2", ">> PRE-CHORUS 2"},
        {"PRE-C +LOOP x4", "PRE-CHORUS +LOOP x4"},
        {"PRE-C   +LOOP x4   {2x}  ", "PRE-CHORUS +LOOP x4 {2x}"},
        {"KC UP{key=D}", "KEY CHANGE UP {key=D}"},
        {"PRE-C {a +LOOP}", "PRE-CHORUS {a +LOOP}"},
        {"CHORUS  2", "CHORUS 2"},
        // Letter case alone is never changed.
        {"Verse 1", "Verse 1"},
        {"chorus {x}", "chorus {x}"},
        // Nothing to spell: the label comes back as it was.
        {"", ""},
        {">> {x}", ">> {x}"},
        {"+LOOP", "+LOOP"},
        // "+loop" is not the loop suffix, so it is part of the words.
        {"pre-c +loop", "pre-c +loop"},
    };
    for (const auto& [label, spelled] : cases) EXPECT_EQ(canonicalName(label), spelled) << label;
}

}  // namespace selvy::CueNameSpelling
