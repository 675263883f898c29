#pragma once

#include <filesystem>

namespace selvy {
struct Environment;
}

/// The modification dates of a set's song card against its set: a card older than its set is
/// stale. Neither operation throws; the environment locates the Cards folder.
namespace selvy::library {

/// Gives the set's existing card the current time as its modification date, so that a set
/// rewritten without a change to its card does not look newer than the card. Creates nothing
/// when the set has no card; a failure is ignored.
void markCardCurrent(const std::filesystem::path& setFile, const Environment& environment);

/// True when the set's card is older than the set; false when either date cannot be read
/// (no card, no set).
bool cardIsBehind(const std::filesystem::path& setFile, const Environment& environment);

}  // namespace selvy::library
