// Prints every cue name the system knows, one a line and once each, in byte order: the list
// the stock guide voice is spoken from.
#include "liveset/CueNames.h"
#include "racks/KnownCueNames.h"

#include <iostream>
#include <set>

int main()
{
    const auto& known = selvy::TemplateSongBuilder::knownCueNames();
    std::set<std::string> cues(known.begin(), known.end());
    for (const std::string& cue : selvy::TemplateSongBuilder::cueTableNames()) cues.insert(cue);
    for (const std::string& cue : cues) std::cout << cue << '\n';
    return std::cout ? 0 : 1;
}
