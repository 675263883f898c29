#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// The path as given, read from the working folder: made absolute and normalised without
/// following links, so that what is written later names it from anywhere. Empty stays empty; an
/// absolute path is only normalised; as given when the working folder cannot be read.
std::filesystem::path fromWorkingFolder(const std::filesystem::path& given);

/// A slash-separated relative path as stored in a set ("../Samples/Kick.wav"): its
/// components in order, empty ones (doubled or trailing slashes) dropped.
std::vector<std::string> relativeComponents(std::string_view relative);

/// `folder` with the components applied in order: ".." steps up, "." stays, anything else
/// goes in. Purely lexical; nothing is looked up.
std::filesystem::path appliedComponents(std::filesystem::path folder, const std::vector<std::string>& components);

}  // namespace selvy::PathName
