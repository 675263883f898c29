#pragma once

#include <optional>
#include <string>
#include <vector>

/// The tick rules of the AbleSet transfer section's file pickers (canvases, settings files)
/// and the short state text of their rows. A chosen list that is empty means "every file".
/// Pure.
namespace selvy::ui::FilePicker {

/// "not copied" when the piece is off; "N of M" (M at least N) when names are chosen; "all"
/// when there is nothing to choose from; else "all " + the number available.
std::string countSummary(bool enabled, const std::vector<std::string>& chosen, const std::vector<std::string>& available);
/// Every row is ticked while nothing is chosen; otherwise the chosen ones.
bool isTicked(const std::string& name, const std::vector<std::string>& chosen);
/// The chosen list after ticking (`on`) or unticking a row. Starts from every available
/// name when nothing was chosen; a result that holds exactly the available names (as sets)
/// is stored as the empty list.
std::vector<std::string> setTicked(const std::string& name, bool on, const std::vector<std::string>& chosen,
                                   const std::vector<std::string>& available);
/// "copying N" while names are chosen, else "copying all " + the number available.
std::string headerCount(const std::vector<std::string>& chosen, const std::vector<std::string>& available);
/// "this Mac only" for settings files whose lower-cased name begins "specific-" or
/// "computer-specific"; absent otherwise.
std::optional<std::string> settingsNote(const std::string& name);
/// The name without a ".json" ending.
std::string displayName(const std::string& name);

}  // namespace selvy::ui::FilePicker
