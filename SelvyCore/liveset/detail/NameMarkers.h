#pragma once

#include <string>
#include <string_view>

/// Helpers for the markers users type into track names ("[noshift]", "(live)").
namespace selvy::detail {

/// `text` with every occurrence of the ASCII `marker` removed, letters compared ignoring
/// case, in one left-to-right pass (text that only forms the marker after a removal stays).
std::string removingIgnoringCase(std::string_view text, std::string_view marker);

/// True when `text` contains the ASCII `marker`, letters compared ignoring case.
bool containsIgnoringCase(std::string_view text, std::string_view marker);

}  // namespace selvy::detail
