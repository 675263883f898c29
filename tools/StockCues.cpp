// Prints every cue name the system knows, one a line and once each, in byte order: the list
// the stock guide voice is spoken from. The racks' known cues, the section cue table and the
// cues of the built-in palette groups.
#include "cuenames/CueNames.h"
#include "packs/SoundLibrary.h"
#include "cuenames/KnownCueNames.h"

#include <iostream>
#include <set>

int main()
{
    const auto& known = selvy::cuenames::knownCueNames();
    std::set<std::string> cues(known.begin(), known.end());
    for (const std::string& cue : selvy::cuenames::cueTableNames()) cues.insert(cue);
    for (const auto& group : selvy::SoundLibrary::defaultCueGroups()) cues.insert(group.cues.begin(), group.cues.end());
    for (const std::string& cue : cues) std::cout << cue << '\n';
    return std::cout ? 0 : 1;
}
