/*
 * Writes track names, Ids and locators into a Live set's element tree, changing the document in
 * place. Renumbering starts after the highest number known to the set, gives the following ones to
 * the given subtrees and leaves the set's counter past the last one used. Elements numbered by
 * their place in a list are left out, so the walk that finds Ids and the test for list-local ones
 * work as a pair.
 */
#include "importer/SetElements.h"

#include <unordered_set>

#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace selvy::MultiTracksImporter {

void setTrackName(pugi::xml_node track, std::string_view name)
{
    const pugi::xml_node names = XMLElement::firstChildNamed(track, "Name");
    if (!names) return;
    for (std::string_view field : {"EffectiveName", "UserName"}) {
        if (pugi::xml_node element = XMLElement::firstChildNamed(names, field)) XMLElement::setAttributeValue(element, "Value", name);
    }
}

bool isTopLevelMidiTrack(pugi::xml_node element)
{
    return XMLElement::isNamed(element, "MidiTrack") && XMLElement::valueAtPath(element, "TrackGroupId") == "-1";
}

std::vector<pugi::xml_node> elementsWithIds(pugi::xml_node subtreeRoot)
{
    std::vector<pugi::xml_node> found;
    if (!subtreeRoot) return found;
    std::vector<pugi::xml_node> work{subtreeRoot};
    while (!work.empty()) {
        const pugi::xml_node element = work.back();
        work.pop_back();
        if (element.attribute("Id")) found.push_back(element);
        // Children go on in document order and come off last first. renumberIds hands out numbers
        // in the order found here, so another walk order would give the same elements other Ids.
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) work.push_back(child);
        }
    }
    return found;
}

bool hasListLocalId(pugi::xml_node element)
{
    static const std::unordered_set<std::string_view> names{"ClipSlot", "ExpressionLane", "GroupTrackSlot", "TrackSendHolder"};
    return names.count(element.name()) > 0;
}

void renumberIds(const std::vector<pugi::xml_node>& subtreeRoots, pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    const pugi::xml_node counter =
        XMLElement::findNamedInSet(liveSet, "NextPointeeId", [](pugi::xml_node) { return true; });
    const int64_t largest = ALSMerger::maxId(root);
    int64_t next = largest + 1;
    if (const auto value = XMLElement::attributeValue(counter, "Value")) {
        const auto stored = music::parseInteger(*value);
        // With a largest Id of 500, a stored counter of 812 starts the numbering at 813 and one of
        // 400 starts it at 501. A counter of INT64_MAX is passed over, as adding 1 would overflow.
        if (stored && *stored < INT64_MAX) next = std::max(*stored, largest) + 1;
    }
    if (next < 1) next = 1;
    for (pugi::xml_node subtree : subtreeRoots) {
        for (pugi::xml_node element : elementsWithIds(subtree))
            if (!hasListLocalId(element)) element.attribute("Id").set_value(std::to_string(next++).c_str());
    }
    if (counter) XMLElement::setAttributeValue(counter, "Value", std::to_string(next));
}

void addLocator(std::string_view time, std::string_view name, pugi::xml_node locators, int64_t& counter)
{
    pugi::xml_node locator = XMLElement::addChildNamed(locators, "Locator");
    // The counter is the caller's own variable, so calls in a row give Ids 7, 8, 9 without a
    // search of the document.
    XMLElement::setAttributeValue(locator, "Id", std::to_string(counter++));
    const std::pair<std::string_view, std::string_view> children[] = {
        {"LomId", "0"}, {"Time", time}, {"Name", name}, {"Annotation", ""}, {"IsSongStart", "false"}};
    for (const auto& [child, value] : children) XMLElement::setAttributeValue(XMLElement::addChildNamed(locator, child), "Value", value);
}

}  // namespace selvy::MultiTracksImporter
