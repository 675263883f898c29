#pragma once

#include <filesystem>
#include <optional>

/// Where the app keeps its own files: "Kestrova12" under `$XDG_DATA_HOME` (or
/// ~/.local/share), standing in for the user's Application Support folder.
namespace kestrova::AppFolders {

/// `$XDG_DATA_HOME/Kestrova12` (or ~/.local/share/Kestrova12); nothing is created.
std::filesystem::path applicationSupport();

}  // namespace kestrova::AppFolders
