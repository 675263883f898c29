#pragma once

#include "liveset/TimedName.h"

#include <pugixml.hpp>
#include <optional>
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

/// The time of the locator that ends the song, judged by its name as written (blanks around
/// " SONG END" make an ordinary locator, which the trimmed names of `storedLocators` would
/// hide): the last such locator in time, the later one in the set where two share a time.
std::optional<double> storedSongEnd(pugi::xml_node root);

/// `storedLocators` with each time at its nearest tick, for the rules that place sections.
std::vector<TimedName> locatorList(pugi::xml_node root);

}  // namespace selvy::liveset
