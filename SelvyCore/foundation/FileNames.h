#pragma once

#include <filesystem>
#include <string>

/// The small questions every area asks of a file's name and of what lies at a path. Nothing
/// here throws.
namespace selvy::FileNames {

/// The file name's extension without its dot, in lower case ("Kick.WAV" gives "wav"); empty
/// when there is none. A name that starts with its only dot (".wav", "._Kick") has no
/// extension, and neither has a name that ends with a dot.
std::string lowerExtension(const std::filesystem::path& file);

/// True when a regular file lies at `path` (links followed); false for a folder, a device, a
/// broken link or a path that cannot be asked about.
bool isFile(const std::filesystem::path& path);

/// True when both paths name one file (links followed, or the same path once "." and ".."
/// are resolved), or would once the missing one is made.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

/// The last component of the path, trailing slashes passed over ("…/Song/" gives "Song");
/// empty for the root or an empty path.
std::string lastComponent(const std::filesystem::path& path);

/// The folder's path with "." and ".." folded away and no trailing separator, so that two
/// spellings of one folder compare equal and its last component is its name ("a/./b/" gives
/// "a/b"); the root stays the root, an empty path stays empty.
std::filesystem::path standardizedFolder(const std::filesystem::path& folder);

}  // namespace selvy::FileNames
