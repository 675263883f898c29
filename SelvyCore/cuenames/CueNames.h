#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Section and cue names: the one place where the free spellings of section names ("pre c 2",
/// "Chorus {x2}") become the cue a section calls for and the canonical text written into
/// SECTIONS clips and section locators. Pure functions; no state.
namespace selvy::cuenames {

/// The spoken cue a section calls for ("VERSE", "PRE-CHORUS", "COUNT-IN", ...), decided by
/// the first matching row of a fixed table; "" when the section calls for none. A pattern
/// counts only where it starts a word, so "Universe" is no verse and "Stage" no tag, while
/// "Introduction" is still an intro.
std::string canonicalCueName(std::string_view sectionName);

/// Every cue `canonicalCueName` can answer, once each, in the order of its table.
std::vector<std::string> cueTableNames();

/// The canonical spelling of an upper-cased cue text ("PRE C" → "PRE-CHORUS"); any text
/// not in the alias table (compared exactly, case-sensitively) comes back unchanged.
std::string cueAlias(std::string_view text);

/// The canonical upper-case spelling of a section name with its trailing number kept
/// ("pre chorus   2" → "PRE-CHORUS 2"); "" for a name that is blank.
std::string normalizedCueName(std::string_view sectionName);

/// The section name of a locator: the leading run of ">" removed, the rest trimmed.
std::string sectionNameFromLocator(std::string_view locatorName);

/// The section locator name for a SECTIONS clip name: "> " followed by the canonical
/// spelling, then one space and the braces part when the clip name has one.
std::string sectionLocatorName(std::string_view clipName);

/// True for the name of the locator that ends the song, "SONG END", in any letter case and
/// nothing around it: " SONG END" or "SONG END " is an ordinary locator, kept as it is named,
/// and the song still gets its own "SONG END". Between the two words stands one space, so
/// "SONG  END" or a tab there ends nothing. The one rule for that name wherever a song end is read.
bool isSongEndName(std::string_view locatorName);

}  // namespace selvy::cuenames
