#pragma once

#include <cstddef>
#include <optional>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// The small vocabulary every set reader and writer is made of. Nodes are pugixml handles:
/// two handles to one element compare equal (identity), and an edit through one is seen
/// through every other. Names are compared whole and case-sensitively. A lookup that finds
/// nothing returns an empty handle (`!node`), which is safe to chain.
namespace selvy::XMLElement {

/// Every element below `element` (not itself) named `name`, in document order (pre-order).
std::vector<pugi::xml_node> descendantsNamed(pugi::xml_node element, std::string_view name);
/// The first direct child element named `name`; empty when there is none.
pugi::xml_node firstChildNamed(pugi::xml_node element, std::string_view name);
/// All direct child elements named `name`, in document order.
std::vector<pugi::xml_node> childrenNamed(pugi::xml_node element, std::string_view name);
/// Follows a slash-separated path of child names, taking the first child of each name.
/// Empty components are dropped; the empty path gives the element itself. Empty handle as
/// soon as a step finds nothing.
pugi::xml_node elementAtPath(pugi::xml_node element, std::string_view path);
/// The child nodes that are elements, in document order.
std::vector<pugi::xml_node> childElements(pugi::xml_node element);
/// The attribute's value; absent when there is no such attribute ("" for an empty value).
std::optional<std::string> attributeValue(pugi::xml_node element, std::string_view name);
/// Replaces the attribute's value in place, or appends the attribute after the others.
void setAttributeValue(pugi::xml_node element, std::string_view name, std::string_view value);
/// Position of that very node among all of `element`'s children, text nodes included;
/// absent when it is not a child of `element`.
std::optional<size_t> indexOfChild(pugi::xml_node element, pugi::xml_node child);
/// Appends a new empty element named `name` as the last child and returns it.
pugi::xml_node addChildNamed(pugi::xml_node element, std::string_view name);
/// A track's arrangement clip container: "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events",
/// else the same path through "ClipTimeable"; empty when there is neither.
pugi::xml_node arrangerEvents(pugi::xml_node track);

/// Calls `visit(node)` on `element` and every element below it, in document order
/// (pre-order), without recursion: a hostile file may nest deeply. `visit` must not remove
/// the node it is given.
template <typename Visit>
void forEachElement(pugi::xml_node element, Visit&& visit)
{
    pugi::xml_node node = element;
    while (node) {
        if (node.type() == pugi::node_element) {
            visit(node);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
        }
        while (node != element && !node.next_sibling()) node = node.parent();
        if (node == element) break;
        node = node.next_sibling();
    }
}

/// True when the node is an element named exactly `name`. Inline: every walk of a set calls it.
inline bool isNamed(pugi::xml_node node, std::string_view name)
{
    if (node.type() != pugi::node_element) return false;
    const char* own = node.name();
    return std::strncmp(own, name.data(), name.size()) == 0 && own[name.size()] == '\0';
}

/// The first element below `liveSet` named `name` that `accept` takes, in document order
/// with the `Tracks` subtree searched last. The song's own parameters (tempo, time signature)
/// and their envelopes sit on the main track, while the tracks hold nearly all of a set's XML
/// (a guide Drum Rack alone is megabytes), so this finds them without walking the tracks; the
/// result differs from a plain document-order search only when both places hold a match.
/// The elements are gathered by pugixml's own walk (`descendantsNamed`): when nothing matches,
/// the whole set is searched, several times faster than through its public calls.
template <typename Accept>
pugi::xml_node findNamedInSet(pugi::xml_node liveSet, std::string_view name, Accept&& accept)
{
    auto match = [&](pugi::xml_node node) { return isNamed(node, name) && accept(node); };
    auto firstBelow = [&](pugi::xml_node subtree) -> pugi::xml_node {
        for (const pugi::xml_node node : descendantsNamed(subtree, name))
            if (accept(node)) return node;
        return {};
    };
    pugi::xml_node tracks;
    for (pugi::xml_node child = liveSet.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (!tracks && isNamed(child, "Tracks")) {
            tracks = child;
            continue;
        }
        if (match(child)) return child;
        if (const pugi::xml_node found = firstBelow(child)) return found;
    }
    if (!tracks) return {};
    if (match(tracks)) return tracks;
    return firstBelow(tracks);
}
/// `attributeValue(elementAtPath(element, path), "Value")`: the usual way Live stores a setting.
std::optional<std::string> valueAtPath(pugi::xml_node element, std::string_view path);

/// Which numbers a reader takes.
enum class Numbers {
    Any,         ///< every text that reads whole as a number, infinities and not-a-number included
    FiniteOnly,  ///< only finite numbers
};

/// The "Value" of the element's first child named `name`, read whole as a number
/// (`music::parseNumber`); absent when there is no such element or child, no "Value", or no
/// number of the kind asked for.
std::optional<double> childNumber(pugi::xml_node element, std::string_view name, Numbers numbers = Numbers::Any);
/// Inserts `node` as the child at `index` of `element` (counting text nodes), or appends it
/// when `index` is past the end. Returns the inserted copy (pugixml inserts by copy).
pugi::xml_node insertCopyAt(pugi::xml_node element, size_t index, pugi::xml_node node);
/// The child node at `index` counting text nodes; empty when past the end.
pugi::xml_node childAt(pugi::xml_node element, size_t index);

}  // namespace selvy::XMLElement
