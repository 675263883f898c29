/*
 * Works out which names a picker shows as ticked and the texts that count them, from the chosen
 * names and the available ones. Since an empty chosen list stands for every file, setTicked()
 * expands it before an edit and folds a full selection back to empty afterwards.
 */
#include "SelvyUI/FilePicker.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace selvy::ui {

std::string FilePicker::countSummary(bool enabled, const std::vector<std::string>& chosen,
                                     const std::vector<std::string>& available)
{
    if (!enabled) return "not copied";
    // Chosen names may be missing from the available ones: 3 chosen with 2 available reads "3 of
    // 3", not "3 of 2".
    if (!chosen.empty())
        return std::to_string(chosen.size()) + " of " + std::to_string(std::max(available.size(), chosen.size()));
    if (available.empty()) return "all";
    return "all " + std::to_string(available.size());
}

bool FilePicker::isTicked(const std::string& name, const std::vector<std::string>& chosen)
{
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
}

std::vector<std::string> FilePicker::setTicked(const std::string& name, bool on, const std::vector<std::string>& chosen,
                                               const std::vector<std::string>& available)
{
    // With A, B, C available and none chosen, unticking B gives {A, C}; ticking it again gives {A,
    // C, B}, the same set as the available names, so {} is returned.
    std::vector<std::string> result = chosen.empty() ? available : chosen;
    if (on) {
        if (std::find(result.begin(), result.end(), name) == result.end()) result.push_back(name);
    } else {
        // Removing the last chosen name also leaves the empty list, which ticks every row.
        std::erase(result, name);
    }
    if (std::set<std::string>(result.begin(), result.end()) == std::set<std::string>(available.begin(), available.end()))
        return {};
    return result;
}

std::string FilePicker::headerCount(const std::vector<std::string>& chosen, const std::vector<std::string>& available)
{
    if (!chosen.empty()) return "copying " + std::to_string(chosen.size());
    return "copying all " + std::to_string(available.size());
}

std::optional<std::string> FilePicker::settingsNote(const std::string& name)
{
    std::string lower = name;
    // tolower() is undefined for negative char values, hence the unsigned char parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.starts_with("specific-") || lower.starts_with("computer-specific")) return "this computer only";
    return std::nullopt;
}

std::string FilePicker::displayName(const std::string& name)
{
    return name.ends_with(".json") ? name.substr(0, name.size() - 5) : name;
}

}  // namespace selvy::ui
