#pragma once

#include "foundation/Text.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

/// Filters the song builder and the rack writers apply to lists they already hold. Each keeps
/// the input order.
namespace selvy::liveset {

/// True for an element whose name ends with "Clip" (`AudioClip`, `MidiClip`).
bool isClipElement(pugi::xml_node node);

/// The elements whose element name ends with "Clip".
std::vector<pugi::xml_node> clipElements(const std::vector<pugi::xml_node>& elements);

/// The elements named exactly `ClipSlot`.
std::vector<pugi::xml_node> clipSlotElements(const std::vector<pugi::xml_node>& elements);

/// The elements holding at least one `MidiNoteEvent` at any depth.
std::vector<pugi::xml_node> elementsWithNotes(const std::vector<pugi::xml_node>& elements);

/// The rows whose text (as `textOf(row)` gives it), trimmed of horizontal white space, is
/// not empty.
template <class Row, class TextOf>
std::vector<Row> rowsWithText(const std::vector<Row>& rows, TextOf textOf)
{
    std::vector<Row> kept;
    for (const Row& row : rows) {
        if (!Text::trimHorizontal(textOf(row)).empty()) kept.push_back(row);
    }
    return kept;
}

/// Each text cut before its first "{" (whole when there is none), trimmed of horizontal
/// white space and upper-cased: the key a section name is looked up by.
std::vector<std::string> nameKeys(const std::vector<std::string>& texts);

}  // namespace selvy::liveset
