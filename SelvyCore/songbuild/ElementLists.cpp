/*
 * Gathers integers and set elements into lists for other code. The two clip searches share one
 * walk: the note search hands its test to the general one, which looks at the element's name
 * before running the test and stops at the first match.
 */
#include "songbuild/ElementLists.h"

#include "liveset/XMLElement.h"

#include <string>

namespace selvy::songbuild {

namespace {

bool isClip(pugi::xml_node element)
{
    return element.type() == pugi::node_element && std::string_view(element.name()).ends_with("Clip");
}

// Notes count only below a `KeyTrack`, so a clip whose key tracks are all empty is passed over.
bool holdsNotes(pugi::xml_node clip)
{
    for (pugi::xml_node keyTrack : XMLElement::descendantsNamed(clip, "KeyTrack"))
        if (keyTrack.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "MidiNoteEvent"); })) return true;
    return false;
}

}  // namespace

std::vector<int64_t> missingNumbers(int64_t first, int64_t last, const std::set<int64_t>& present)
{
    std::vector<int64_t> missing;
    // From 3 to 6 with 4 present this collects 3, 5 and 6.
    for (int64_t n = first; n <= last; ++n) {
        if (!present.count(n)) missing.push_back(n);
        if (n == last) break;  // no overflow at the top of the range
    }
    return missing;
}

// Duplicates stay: when one listed element lies inside another, their shared descendants appear
// twice.
std::vector<pugi::xml_node> descendantsOfAll(const std::vector<pugi::xml_node>& elements, std::string_view name)
{
    std::vector<pugi::xml_node> all;
    for (pugi::xml_node element : elements) {
        const std::vector<pugi::xml_node> found = XMLElement::descendantsNamed(element, name);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

pugi::xml_node firstNoteClip(const std::vector<pugi::xml_node>& elements)
{
    return firstMatchingClip(elements, holdsNotes);
}

pugi::xml_node firstMatchingClip(const std::vector<pugi::xml_node>& elements, const std::function<bool(pugi::xml_node)>& test)
{
    for (pugi::xml_node element : elements)
        if (isClip(element) && test(element)) return element;
    return {};
}

}  // namespace selvy::songbuild
