#pragma once

#include <cstdint>
#include <functional>
#include <pugixml.hpp>
#include <set>
#include <string_view>
#include <vector>

/// List operations over numbers and set elements that the build and update code shares.
namespace selvy::songbuild {

/// Every integer from `first` to `last` (inclusive) that `present` lacks, ascending; empty
/// when `last` < `first`.
std::vector<int64_t> missingNumbers(int64_t first, int64_t last, const std::set<int64_t>& present);

/// The descendants named `name` of each element, concatenated in list order.
std::vector<pugi::xml_node> descendantsOfAll(const std::vector<pugi::xml_node>& elements, std::string_view name);

/// The first element whose name ends "Clip" and that has a `KeyTrack` below it holding at
/// least one `MidiNoteEvent`; empty when there is none.
pugi::xml_node firstNoteClip(const std::vector<pugi::xml_node>& elements);

/// The first element whose name ends "Clip" and that `test` accepts; empty when there is none.
pugi::xml_node firstMatchingClip(const std::vector<pugi::xml_node>& elements, const std::function<bool(pugi::xml_node)>& test);

}  // namespace selvy::songbuild
