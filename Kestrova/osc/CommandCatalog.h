#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// AbleSet's OSC commands as the built-in catalog, and the OSC Command Library's rows and
/// sections. Built once on first use (thread-safe), then only read.
namespace kestrova {

/// One catalog entry; identified in lists by its snippet.
struct OSCCommand {
    std::string category;
    std::string snippet;      ///< the command text inserted, with example arguments
    std::string description;  ///< one line shown under the snippet
    bool operator==(const OSCCommand&) const = default;
};

/// A named command catalog and the marker a lane name carries to send its commands.
struct CommandCatalog {
    std::string name;
    std::string trackMarker;
    std::vector<OSCCommand> commands;
    bool operator==(const CommandCatalog&) const = default;

    /// The built-in catalogs: one, "AbleSet" with the marker "+OSC" and 70 commands.
    static const std::vector<CommandCatalog>& builtIn();
    /// The first built-in catalog whose name (lower-cased) occurs in the lane name
    /// (lower-cased); absent when none does.
    static const CommandCatalog* catalogForLane(std::string_view laneName);
    /// The distinct categories in order of first appearance.
    static std::vector<std::string> categories(const std::vector<OSCCommand>& commands);
};

/// The OSC Command Library's content: the user's saved commands under "My Commands", then
/// the catalog, filtered by a search text and grouped into sections.
namespace OSCLibrary {

inline constexpr std::string_view myCommandsCategory = "My Commands";

/// One "My Commands" row per saved command (description "Saved command"), then the catalog.
std::vector<OSCCommand> rows(const std::vector<std::string>& userPresets);

/// A titled group of rows.
struct Section {
    std::string category;
    std::vector<OSCCommand> rows;
    bool operator==(const Section&) const = default;
};

/// The sections to show: for "My Commands" and then each catalog category, the rows of that
/// category whose snippet or description contains the trimmed, lower-cased search text (all
/// rows for a blank search); categories without such rows are left out.
std::vector<Section> sections(const std::vector<std::string>& userPresets, std::string_view search);

/// The saved commands with `text` added at the end, trimmed of spaces and tabs; absent when
/// the trimmed text is empty or already saved (nothing changes then).
std::optional<std::vector<std::string>> addingPreset(const std::vector<std::string>& userPresets, std::string_view text);

/// The saved commands without every entry equal to `snippet`.
std::vector<std::string> removingPreset(const std::vector<std::string>& userPresets, std::string_view snippet);

}  // namespace OSCLibrary

}  // namespace kestrova
