/*
 * Holds the section names and the count-in label in function-local statics, so every call returns
 * a reference to the same object, which callers can keep without copying.
 */
#include "cuenames/GuideSectionNames.h"

namespace selvy::GuideSectionNames {

const std::vector<std::string>& all()
{
    static const std::vector<std::string> names = {
        "Intro", "Verse",     "Pre-Chorus", "Chorus",    "Post-Chorus",  "Bridge", "Refrain", "Break",
        "Breakdown", "Turnaround", "Interlude", "Instrumental", "Tag", "Vamp",   "Outro",   "Ending",
    };
    return names;
}

const std::string& countIn()
{
    static const std::string label = "Count-In";
    return label;
}

}  // namespace selvy::GuideSectionNames
