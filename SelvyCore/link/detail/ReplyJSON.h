#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

/// The JSON of the companion's replies, read within bounds: the text comes from a peer, and
/// megabytes of "[" would otherwise become as many nested values.
namespace selvy::link::detail {

/// The value the text holds; a discarded value when it is no JSON or nests deeper than
/// `Limits::maxLinkReplyNesting`.
nlohmann::json parseReplyJSON(std::string_view text);

/// True when arrays and objects in the text nest deeper than `depth` (brackets inside strings
/// do not count). One pass, no allocation.
bool nestsDeeperThan(std::string_view text, size_t depth);

}  // namespace selvy::link::detail
