#pragma once

#include <filesystem>
#include <string>

/// File moves and copies of the pack maintenance code, each replacing nothing it should not.
namespace selvy::detail {

/// True when anything (a file, a folder, a dangling link) is at the path.
bool somethingExists(const std::filesystem::path& path);

/// Copies `source` to `target`, replacing a file there only once the copy is complete (a
/// failed copy leaves the old file, and a source that is the target is left as it is).
/// Throws `FileError` naming the target.
void replaceWithCopy(const std::filesystem::path& source, const std::filesystem::path& target);

/// Moves `source` to `destination` when nothing is at the destination yet, making the
/// destination's folder first; false when nothing moved.
bool moveIfFree(const std::filesystem::path& source, const std::filesystem::path& destination);

/// True when the two files hold the same bytes.
bool sameContent(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace selvy::detail
