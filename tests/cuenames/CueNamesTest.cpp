/*
 * Checks the functions that reduce free-form section names to fixed cue spellings. One finds the
 * cue a name contains and drops the rest, while another keeps the whole name, upper-cased and
 * passed through the alias table, with its number. The locator functions work on top of that
 * spelling: a clip name becomes a marked locator name, and a locator's markers are stripped to get
 * a section name back.
 */
#include "cuenames/CueNames.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace selvy::cuenames {

namespace {
using Cases = std::vector<std::pair<std::string, std::string>>;
}

TEST(CueNames, CanonicalCueTakesTheFirstMatchingRow)
{
    // Row order decides between overlapping patterns: "Pre Chorus 2" also contains CHORUS, and
    // "Breakdown" starts with BREAK, so the longer cues must be tried first. Numbers and other
    // words around the cue are lost, and a name without a cue gives an empty string.
    const Cases cases{
        {"Pre Chorus 2", "PRE-CHORUS"},
        {"Pre-Chorus", "PRE-CHORUS"},
        {"PreChorus", "PRE-CHORUS"},
        {"Post-Chorus", "POST-CHORUS"},
        {"post chorus 2", "POST-CHORUS"},
        {"Instrumental Break", "INSTRUMENTAL"},
        {"Breakdown", "BREAKDOWN"},
        {"Break", "BREAK"},
        {"Turnaround", "TURNAROUND"},
        {"Interlude", "INTERLUDE"},
        {"Count off", "COUNT-IN"},
        {"COUNT-IN", "COUNT-IN"},
        {"Count In", "COUNT-IN"},
        {"Introduction", "INTRO"},
        {"Verse 1", "VERSE"},
        {"Verse1", "VERSE"},
        {"Verses", "VERSE"},
        {"Chorus {x2}", "CHORUS"},
        {"Last Chorus", "CHORUS"},
        {"Refrain", "REFRAIN"},
        {"Bridge 2", "BRIDGE"},
        {"Tag", "TAG"},
        {"Vamp", "VAMP"},
        {"Outro", "OUTRO"},
        {"Ending", "ENDING"},
        {"VERSE", "VERSE"},
        {"Solo", ""},
        {"", ""},
    };
    for (const auto& [name, cue] : cases) EXPECT_EQ(canonicalCueName(name), cue) << name;
}

// A rejected hit does not end the search: in "Universe Verse" the first "verse" sits inside a word
// and the second one counts. The accented É must be seen as a letter, or "Éverse" would pass as a
// word start.
TEST(CueNames, PatternsCountOnlyWhereAWordStarts)
{
    // Words that merely contain a cue word call for no cue of it.
    const Cases cases{
        {"Universe", ""},
        {"Stage", ""},
        {"Encounter", ""},
        {"Reverse Cymbal", ""},
        {"Universe Verse", "VERSE"},
        {"Stage Tag", "TAG"},
        {"(Verse)", "VERSE"},
        {"2nd-verse", "VERSE"},
        {"Éverse", ""},
    };
    for (const auto& [name, cue] : cases) EXPECT_EQ(canonicalCueName(name), cue) << name;
}

TEST(CueNames, WholeWordRowsNeedNoLetterOnEitherSide)
{
    // A digit may follow the short form, a letter may not. After "Pre-Cx" fails, the search goes
    // on to a later "pre-c" in the same name, and "Post-Cx Chorus" falls through to the CHORUS
    // row.
    const Cases cases{
        {"Pre-C", "PRE-CHORUS"},
        {"Pre-C2", "PRE-CHORUS"},
        {"Pre-Cx", ""},
        {"the pre-c", "PRE-CHORUS"},
        {"xpre-c", ""},
        {"Post-C", "POST-CHORUS"},
        {"Post-Cx Chorus", "CHORUS"},
        {"Pre-Cx pre-c", "PRE-CHORUS"},
    };
    for (const auto& [name, cue] : cases) EXPECT_EQ(canonicalCueName(name), cue) << name;
}

TEST(CueNames, AliasesReplaceOnlyExactUpperCaseTexts)
{
    // The lookup neither trims nor changes case nor splits off numbers, so callers must do that
    // first, or the text comes back unchanged.
    const Cases cases{
        {"PRE-C", "PRE-CHORUS"},
        {"PRE CHORUS", "PRE-CHORUS"},
        {"POST-C", "POST-CHORUS"},
        {"POST CHORUS", "POST-CHORUS"},
        {"KC UP", "KEY CHANGE UP"},
        {"KC DOWN", "KEY CHANGE DOWN"},
        {"WORSHIP FREE", "WORSHIP FREELY"},
        {"EXHORTAION", "EXHORTATION"},
        {"EXHORT ATION", "EXHORTATION"},
        {"ACAPELA", "ACAPELLA"},
        {"CONTINUE BUILD", "CONTINUE TO BUILD"},
        {"kc up", "kc up"},
        {"PRE-C 2", "PRE-C 2"},
        {" KC UP", " KC UP"},
    };
    for (const auto& [text, aliased] : cases) EXPECT_EQ(cueAlias(text), aliased) << text;
}

TEST(CueNames, NormalizedNamesKeepTheirNumber)
{
    // The number comes off before the alias lookup and goes back after one blank: "PRE-C 2" is
    // looked up as PRE-C and becomes "PRE-CHORUS 2". A tab inside the words is kept, so
    // "Pre\tChorus" misses its alias. A lone "2" stays as it is.
    const Cases cases{
        {"pre chorus 2", "PRE-CHORUS 2"},
        {"PRE-C 2", "PRE-CHORUS 2"},
        {"Pre Chorus  2", "PRE-CHORUS 2"},
        {" pre chorus   2 ", "PRE-CHORUS 2"},
        {"Pre\tChorus\t3", "PRE\tCHORUS 3"},
        {"Verse", "VERSE"},
        {"verse1", "VERSE1"},
        {"continue build", "CONTINUE TO BUILD"},
        {"kc down 12", "KEY CHANGE DOWN 12"},
        {"   ", ""},
        {"", ""},
        {"2", "2"},
        {"straße 1", "STRASSE 1"},
    };
    for (const auto& [name, normalized] : cases) EXPECT_EQ(normalizedCueName(name), normalized) << name;
}

TEST(CueNames, SectionNameFromLocatorDropsTheLeadingMarkers)
{
    // One unbroken run of markers is removed from the very start, and blanks are trimmed
    // afterwards. In " > Intro" the leading blank shields the marker, so it survives.
    const Cases cases{
        {">>> Bridge {x}", "Bridge {x}"},
        {"Chorus", "Chorus"},
        {">", ""},
        {"> > Verse", "> Verse"},
        {">\tIntro\t", "Intro"},
        {" > Intro", "> Intro"},
    };
    for (const auto& [locator, section] : cases) EXPECT_EQ(sectionNameFromLocator(locator), section) << locator;
}

TEST(CueNames, SectionLocatorNamesSpellTheClipName)
{
    // The part in braces is set aside, the name before it respelled, and the two joined with a
    // blank. That is why "{x}" alone yields two blanks after the marker: the name between them is
    // empty.
    const Cases cases{
        {"pre chorus {2x}", "> PRE-CHORUS {2x}"},
        {"Count In", "> COUNT-IN"},
        {"count off {x}", "> COUNT-IN {x}"},
        {"Verse 1", "> VERSE 1"},
        {"VERSE 1", "> VERSE 1"},
        {"Chorus  2", "> CHORUS 2"},
        {"{x}", ">  {x}"},
        {"", "> "},
        {"Solo", "> SOLO"},
        {"KC Up {y}  ", "> KEY CHANGE UP {y}"},
    };
    for (const auto& [clip, locator] : cases) EXPECT_EQ(sectionLocatorName(clip), locator) << clip;
}

}  // namespace selvy::cuenames
