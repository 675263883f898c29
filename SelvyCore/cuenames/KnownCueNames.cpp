/*
 * Keeps the list of cue names, answers exact membership from a set built out of that list, and
 * restores the meter slash in count-in names for display. shownCueName does not consult the list:
 * it goes by the shape of the name alone.
 */
#include "cuenames/KnownCueNames.h"

#include <cctype>
#include <set>

namespace selvy::cuenames {

const std::vector<std::string>& knownCueNames()
{
    // Both spellings of EXHORTATION are members: older racks carry the misspelt pad.
    static const std::vector<std::string> names = {
        "ACAPELLA",      "AD LIB",        "ALL IN",        "BASS",           "BIG ENDING",        "BREAK",
        "BREAKDOWN",     "BGVS IN",       "BRIDGE",        "BRIDGE 1",       "BRIDGE 2",          "BRIDGE 3",
        "BRIDGE 4",      "BRIDGE 5",      "BRIDGE 6",      "BUILD",          "BUILD MORE",        "CHORUS",
        "CHORUS 1",      "CHORUS 2",      "CHORUS 3",      "CHORUS 4",       "CHORUS 5",          "COUNTIN 4/4",
        "COUNTIN 6/8",   "CONTINUE TO BUILD", "CYMBALS",   "DRUM SOLO",      "DRUMS",             "DRUMS IN",
        "ENDING",        "EXHORTATION",   "EXHORTAION",    "FIVE",           "FOUR",              "FULL BAND",
        "GUITAR IN",     "HITS",          "HOLD",          "INSTRUMENTAL",   "INTERLUDE",         "INTRO",
        "KEY CHANGE DOWN", "KEY CHANGE UP", "KEYS",        "KICK",           "LAST TIME",         "ONE",
        "OUTRO",         "POST-CHORUS",   "PRE-CHORUS",    "PRE-CHORUS 1",   "PRE-CHORUS 2",      "PRE-CHORUS 3",
        "PRE-CHORUS 4",  "REFRAIN",       "REFRAIN 1",     "REFRAIN 2",      "REFRAIN 3",         "REFRAIN 4",
        "SEVEN",         "SIX",           "SLOWLY BUILD",  "RAP",            "SOFTLY",            "SOLO",
        "SWELL",         "TAG",           "TAG 1",         "TAG 2",          "THREE",             "TURNAROUND",
        "TWO",           "VAMP",          "VERSE",         "VERSE 1",        "VERSE 2",           "VERSE 3",
        "VERSE 4",       "VERSE 5",       "VERSE 6",       "WORSHIP FREELY",
    };
    return names;
}

bool isKnownCueName(std::string_view name)
{
    static const std::set<std::string, std::less<>> members(knownCueNames().begin(), knownCueNames().end());
    return members.find(name) != members.end();
}

namespace {

// The cast is needed because std::isdigit is undefined for negative values, which bytes of
// non-ASCII text can have where char is signed.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// "Count-In 4-4" is squeezed to "COUNTIN44"; only the start is compared, so whatever follows is
// free.
bool isCountIn(std::string_view name)
{
    std::string squeezed;
    for (const char c : name)
        if (c != '-' && c != ' ') squeezed += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return squeezed.starts_with("COUNTIN");
}

}  // namespace

std::string shownCueName(std::string_view name)
{
    std::string shown(name);
    if (!isCountIn(name)) return shown;
    // From the end: the denominator's digits, blanks, the dash, blanks, the numerator's digits.
    size_t at = shown.size();
    // Moves `at` left and returns how many characters it passed; 0 tells the caller that a
    // required part is absent.
    const auto skip = [&shown, &at](auto wanted) {
        const size_t before = at;
        while (at > 0 && wanted(shown[at - 1])) --at;
        return before - at;
    };
    if (skip(isDigit) == 0) return shown;
    skip([](char c) { return c == ' '; });
    // "Count-In 4" stops here, because an "n" stands before the blank, and so the hyphen inside
    // the word survives.
    if (at == 0 || shown[at - 1] != '-') return shown;
    // The index is kept because the next skips move `at` past it.
    const size_t dash = --at;
    skip([](char c) { return c == ' '; });
    // "COUNT-IN-4" has no digits before its last dash and stays as written. "COUNTIN 6-8" has its
    // dash at 9 and a numerator before it, so it becomes "COUNTIN 6/8".
    if (skip(isDigit) == 0) return shown;
    shown[dash] = '/';
    return shown;
}

}  // namespace selvy::cuenames
