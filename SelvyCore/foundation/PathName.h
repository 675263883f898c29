#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// The one gate for names that come from outside (archive entries, preset paths, clip,
/// cue and family names, titles) before they become part of a path.
namespace selvy::PathName {

/// Why the name cannot be one path component; absent when it can. Refused: empty, ".", "..",
/// "/", NUL or other control characters, invalid UTF-8, more than 255 bytes.
std::optional<std::string> problem(std::string_view name);

/// True when `problem(name)` finds nothing.
inline bool isValidComponent(std::string_view name) { return !problem(name).has_value(); }

/// True when `path`, made absolute and normalised without following links, lies inside
/// `folder` (or is the folder itself).
bool isContained(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace selvy::PathName
