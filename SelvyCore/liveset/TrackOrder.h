#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Imposes a user's order of names on a list while every item the order does not name keeps
/// its place. Pure functions: nothing here touches an XML tree or its arguments.
namespace selvy::TrackOrder {

/// A track name as orders compare it: "[noshift]" and "[no shift]" removed ignoring case,
/// each pair of spaces made one in a single pass (three spaces stay two), horizontal white
/// space trimmed. "" stays "".
std::string orderName(std::string_view name);

/// `orderName` of the track's `Name` › `EffectiveName` `Value`; "" when the track has none.
std::string orderName(pugi::xml_node track);

/// For each position of the result, the position in `names` whose item goes there. Named
/// items (those whose name is an entry of `order`, compared exactly) are permuted among the
/// positions named items hold, by the first position of their name in `order`, equal names
/// keeping their sequence; all others stay. The identity for an empty order or no match.
std::vector<size_t> mergedPositions(const std::vector<std::string>& names, const std::vector<std::string>& order);

/// The same items with the named ones in the order's sequence among their own slots (see
/// `mergedPositions`). `nameOf` maps an item to its name; items are copied, never dropped.
template <typename T, typename NameOf>
std::vector<T> merged(const std::vector<T>& items, const std::vector<std::string>& order, NameOf&& nameOf)
{
    if (order.empty()) return items;
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const T& item : items) names.push_back(std::string(nameOf(item)));
    std::vector<T> result;
    result.reserve(items.size());
    for (size_t from : mergedPositions(names, order)) result.push_back(items[from]);
    return result;
}

/// `merged` with each track's `orderName` as its name. Returns the same element handles;
/// `order` is compared as given (callers normalise its entries with `orderName`).
std::vector<pugi::xml_node> reorderedTracks(const std::vector<pugi::xml_node>& tracks, const std::vector<std::string>& order);

}  // namespace selvy::TrackOrder
