#pragma once

#include "liveset/TimedName.h"

#include <pugixml.hpp>
#include <vector>

/// The locators of a set. Readers never throw.
namespace selvy::liveset {

/// Every `Locator` anywhere below root › `LiveSet`, as (time in beats, name), sorted by time
/// with equal times in document order. A locator whose `Time` is not a number or whose `Name`
/// is missing or empty is left out. Names are trimmed of horizontal white space (a name of
/// spaces becomes ""), and one that reads "error" in any case becomes "Section".
/// Empty when there is no `LiveSet`.
std::vector<TimedName> locatorList(pugi::xml_node root);

}  // namespace selvy::liveset
