#pragma once

#include "liveset/TimedName.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

/// The locators of a set. Readers never throw.
namespace selvy::liveset {

/// A locator as the set stores it: its time unrounded, for readers that print it or write it
/// back as it was (a locator of a set made elsewhere need not lie on a tick).
struct StoredLocator {
    double time = 0;  // as stored: written back unchanged, so not rounded to a tick
    std::string name;
    bool operator==(const StoredLocator&) const = default;
};

/// Every `Locator` anywhere below root › `LiveSet`, as (time, name), sorted by time
/// with equal times in document order. A locator whose `Time` is not a number or whose `Name`
/// is missing or empty is left out. Names are trimmed of horizontal white space (a name of
/// spaces becomes ""), and one that reads "error" in any case becomes "Section".
/// Empty when there is no `LiveSet`.
std::vector<StoredLocator> storedLocators(pugi::xml_node root);

/// `storedLocators` with each time at its nearest tick, for the rules that place sections.
std::vector<TimedName> locatorList(pugi::xml_node root);

}  // namespace selvy::liveset
