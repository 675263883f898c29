#pragma once

#include <string>
#include <string_view>

/// The texts the section views show for a section name such as "> Verse 2 {soft} +LOOP:2":
/// its display name, its note, the short label of a narrow section card, and the base name
/// the section-clip writer looks colours up by. Pure functions.
namespace selvy::cards {

/// The name without its leading ">" marks, cut before the first "{", trimmed of white space:
/// "Chorus {big}" shows as "Chorus".
std::string sectionDisplayName(std::string_view sectionName);

/// What the first braces hold, trimmed ("Verse 1 {soft}" gives "soft"; an unclosed brace runs
/// to the end); "" when the name has no "{".
std::string sectionNote(std::string_view sectionName);

/// The label of a narrow section card: the first letter of the name upper-cased and its
/// trailing number ("Verse 2" gives "V2"), or, for names of two words or more before the
/// number, the first letter upper-cased and the second lower-cased ("Pre Chorus 2" gives
/// "Pr"). Leading ">" marks, the braces part and a "+LOOP" flag are ignored; "?" when no word
/// is left.
std::string sectionShortLabel(std::string_view sectionName);

/// The name without a trailing run of white space and digits, trimmed ("Verse 2" gives
/// "Verse"; "Verse2" stays).
std::string sectionBaseName(std::string_view name);

}  // namespace selvy::cards
