#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

/// A direct walk over pugixml's nodes, for the whole-set searches a build repeats (elements by
/// name, the largest Id). Through the library's calls each node costs a function call and a
/// string comparison; read directly, a walk is bound only by memory. pugixml keeps each node as
/// eight pointer-sized fields (header with the node's kind, name, value, parent, first child, previous sibling,
/// next sibling, first attribute) and each attribute as five (header, name, value, previous,
/// next). That layout is not part of the library's interface, so `rawTreeReadable` checks it
/// once against the library's own answers; callers use the library's calls when it fails.
namespace selvy::detail {

/// Whether this process's pugixml is laid out as the direct walk reads it; decided once.
bool rawTreeReadable();

namespace raw {

template <typename Field>
Field fieldAt(const void* object, size_t index)
{
    Field value;
    std::memcpy(&value, static_cast<const char*>(object) + index * sizeof(void*), sizeof value);
    return value;
}

/// The node's kind, kept in the low four bits of its header.
inline pugi::xml_node_type type(const pugi::xml_node_struct* node)
{
    return static_cast<pugi::xml_node_type>(fieldAt<uintptr_t>(node, 0) & 15);
}
inline const char* name(const pugi::xml_node_struct* node) { return fieldAt<const char*>(node, 1); }
inline pugi::xml_node_struct* parent(const pugi::xml_node_struct* node) { return fieldAt<pugi::xml_node_struct*>(node, 3); }
inline pugi::xml_node_struct* firstChild(const pugi::xml_node_struct* node) { return fieldAt<pugi::xml_node_struct*>(node, 4); }
inline pugi::xml_node_struct* nextSibling(const pugi::xml_node_struct* node) { return fieldAt<pugi::xml_node_struct*>(node, 6); }
inline pugi::xml_attribute_struct* firstAttribute(const pugi::xml_node_struct* node)
{
    return fieldAt<pugi::xml_attribute_struct*>(node, 7);
}
inline const char* attributeName(const pugi::xml_attribute_struct* attribute) { return fieldAt<const char*>(attribute, 1); }
inline const char* attributeValue(const pugi::xml_attribute_struct* attribute) { return fieldAt<const char*>(attribute, 2); }
inline pugi::xml_attribute_struct* nextAttribute(const pugi::xml_attribute_struct* attribute)
{
    return fieldAt<pugi::xml_attribute_struct*>(attribute, 4);
}

/// Calls `visit` with every node below `top` (not `top` itself), in document order (pre-order).
/// Only for a tree `rawTreeReadable` vouches for; `visit` must not change the tree.
template <typename Visit>
void forEachNodeBelow(const pugi::xml_node_struct* top, Visit&& visit)
{
    pugi::xml_node_struct* node = firstChild(top);
    while (node) {
        visit(node);
        if (pugi::xml_node_struct* child = firstChild(node)) {
            node = child;
            continue;
        }
        pugi::xml_node_struct* next = nextSibling(node);
        while (!next) {
            node = parent(node);
            if (node == top) return;
            next = nextSibling(node);
        }
        node = next;
    }
}

}  // namespace raw

}  // namespace selvy::detail
