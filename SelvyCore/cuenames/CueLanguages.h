#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

/// The cue vocabulary in the languages guide families speak: fixed translation tables, a
/// family's or voice's language from its name, and the canonical form of sample names.
/// Pure functions over constants built once; callable from any thread.
namespace selvy::GuidePack {

/// Language code → (upper-case English cue name → the cue name in that language) for "es",
/// "fr" and "pt". There is no table for "en".
const std::map<std::string, std::map<std::string, std::string>>& cueTranslations();
/// 1 … 7 → "ONE" … "SEVEN".
const std::map<int, std::string>& numberWords();
/// Every English cue name that some translation table translates.
const std::set<std::string, std::less<>>& translatableCueNames();

/// The last "/"-separated piece of a family path or voice name (empty pieces dropped); the
/// text itself when there is none ("" and "/" come back unchanged).
std::string leafName(std::string_view familyOrVoice);

/// "es", "fr" or "pt" when the leaf name starts with SPANISH, FRENCH or PORTUG (any letter
/// case); "en" for everything else.
std::string languageCode(std::string_view familyOrVoice);

/// The language's translation table; an empty table for a language without one.
const std::map<std::string, std::string>& translationTable(std::string_view languageCode);

/// The cue name upper-cased and, when the language's table has it, translated; a trailing
/// number separated by white space is kept ("chorus  12" in "es" gives "CORO 12").
std::string translateCueName(std::string_view cueName, std::string_view languageCode);
/// The cue label shown in a family's language; the same as `translateCueName`.
inline std::string localizedCueName(std::string_view cueName, std::string_view languageCode)
{
    return translateCueName(cueName, languageCode);
}

/// A sample base name "voice - cue" in canonical form: both parts trimmed and upper-cased,
/// the cue translated into the voice's language, a translatable name in parentheses
/// preferred to the text before it, small numbers spelled ("1" gives "ONE") and common
/// misspellings of ACAPELLA mended. A name without " - " is only upper-cased.
std::string canonicalSampleName(std::string_view sampleBaseName);

/// The cue part of `canonicalSampleName` (all of it when it has no " - ").
std::string canonicalSampleCue(std::string_view sampleBaseName);

}  // namespace selvy::GuidePack
