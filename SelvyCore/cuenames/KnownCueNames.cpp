#include "cuenames/KnownCueNames.h"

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

}  // namespace selvy::cuenames
