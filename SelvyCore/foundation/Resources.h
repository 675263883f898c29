#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace selvy::Resources {

/// The folder that holds the core library's built-in resources: `$SELVYCORE_RESOURCES`, then
/// `share/kestrova/SelvyCore` beside or above the running executable, then the build tree.
/// Absent when none of them exists.
std::optional<std::filesystem::path> bundleFolder();

/// The file `name.extension` in the resource folder; absent when it is not there.
std::optional<std::filesystem::path> url(std::string_view name, std::string_view extension);

/// The file `name.extension` in the resource folder. When it is missing the program stops with
/// "SelvyCore bundle is missing its <name>.<extension> resource." on stderr.
std::filesystem::path require(std::string_view name, std::string_view extension);

}  // namespace selvy::Resources
