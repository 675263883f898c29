#pragma once

#include "foundation/FileNames.h"
#include "liveset/ALSDocument.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

/// Steps the song-folder migrations share: listings that tell a failure from an empty folder,
/// sets loaded with their original bytes kept for an undo, and the undo itself.
namespace selvy::SongLayout::detail {

/// The folder's entries, hidden ones included, sorted by the bytes of their names (one order on
/// every disk); absent, with `error` set, when it cannot be listed in full (a partial listing
/// is never taken for the whole).
std::optional<std::vector<std::filesystem::path>> listFolder(const std::filesystem::path& folder,
                                                             std::error_code& error);

/// True for Finder litter that never counts as content: ".DS_Store" and "._" AppleDouble files.
bool isFinderLitter(std::string_view name);

/// `FileNames::standardizedFolder` as text, for the prefix tests on paths stored in sets; links
/// are not resolved.
inline std::string standardized(const std::filesystem::path& path)
{
    return FileNames::standardizedFolder(path).string();
}

/// True when something is at the path, following links (a dangling link counts as nothing).
bool existsAt(const std::filesystem::path& path);
/// True when the path itself is a symbolic link; false when that cannot be told.
bool isLink(const std::filesystem::path& path);

/// The path's last component as text, for listings and messages.
inline std::string nameOf(const std::filesystem::path& path)
{
    return path.filename().string();
}

/// A set read for rewriting: its parsed tree and the exact bytes it had on disk.
struct LoadedSet {
    std::filesystem::path path;
    std::string bytes;
    ALSDocument document;
};

/// Reads and parses the set as `ALSDocument::load` does, keeping the file's bytes. Absent when
/// it cannot be read, inflated or parsed.
std::optional<LoadedSet> loadSet(const std::filesystem::path& path);

/// Puts the original bytes back into sets that were already rewritten (each set's bytes go to
/// `at`). Returns the file names that could not be restored.
struct WrittenSet {
    std::filesystem::path at;
    const std::string* bytes = nullptr;
};
std::vector<std::string> undoWrites(const std::vector<WrittenSet>& written);

}  // namespace selvy::SongLayout::detail
