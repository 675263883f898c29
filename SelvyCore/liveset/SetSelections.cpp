/*
 * Picks nodes out of lists the caller already holds and derives lookup keys from texts. The
 * filters copy node handles, not XML, so a change made through a returned node reaches the
 * document.
 */
#include "liveset/SetSelections.h"

#include "liveset/XMLElement.h"

#include <string_view>

namespace selvy::liveset {

bool isClipElement(pugi::xml_node node)
{
    if (node.type() != pugi::node_element) return false;
    const std::string_view name = node.name();
    // The length test comes first because `size() - 4` would wrap around for a shorter name.
    // "MidiClip" passes, "ClipSlot" does not.
    return name.size() >= 4 && name.substr(name.size() - 4) == "Clip";
}

std::vector<pugi::xml_node> clipElements(const std::vector<pugi::xml_node>& elements)
{
    std::vector<pugi::xml_node> kept;
    for (pugi::xml_node element : elements) {
        if (isClipElement(element)) kept.push_back(element);
    }
    return kept;
}

std::vector<pugi::xml_node> clipSlotElements(const std::vector<pugi::xml_node>& elements)
{
    std::vector<pugi::xml_node> kept;
    for (pugi::xml_node element : elements) {
        if (XMLElement::isNamed(element, "ClipSlot")) kept.push_back(element);
    }
    return kept;
}

std::vector<pugi::xml_node> elementsWithNotes(const std::vector<pugi::xml_node>& elements)
{
    std::vector<pugi::xml_node> kept;
    for (pugi::xml_node element : elements) {
        // `find_node` searches below the element and not the element itself, and stops at the
        // first note.
        const bool hasNote =
            element && element.find_node([](pugi::xml_node node) { return XMLElement::isNamed(node, "MidiNoteEvent"); });
        if (hasNote) kept.push_back(element);
    }
    return kept;
}

std::vector<std::string> nameKeys(const std::vector<std::string>& texts)
{
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (const std::string& text : texts) {
        // Without a brace `find` gives `npos` and `substr` keeps the whole text. "Verse 1 {x}"
        // becomes "VERSE 1"; a text starting with "{" gives an empty key, so keys and texts share
        // their indexes.
        const std::string_view head = std::string_view(text).substr(0, text.find('{'));
        keys.push_back(Text::upper(Text::trimHorizontal(head)));
    }
    return keys;
}

}  // namespace selvy::liveset
