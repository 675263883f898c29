#pragma once

#include "cards/LibraryValues.h"

#include <filesystem>
#include <optional>
#include <string>

/// Moving a finished song's whole folder to the Trash. Only the folder the library root holds
/// the set in, as its direct child, or the own folder of a song loaded from elsewhere is ever
/// moved: a set path from a stale listing, a set at the root itself or one reached through a
/// link outside the root moves nothing.
namespace kestrova::librarytrash {

/// The direct child of `libraryRoot` that holds `set` (both taken as they are on disk, links
/// resolved); none when the set is not below the root, or sits in the root itself.
std::optional<std::filesystem::path> songFolderUnder(const std::filesystem::path& set, const std::filesystem::path& libraryRoot);

/// The folder "Delete Song…" moves: the song's listed `songFolder` (a song loaded with "+" may
/// lie anywhere) when it is a real folder (no link) named as a finished song is, the set lies
/// in it or in a " Project" folder of it, and it is not the library root nor holds it; without
/// a listed folder, `songFolderUnder` the root. None otherwise.
std::optional<std::filesystem::path> trashableSongFolder(const std::filesystem::path& set, const std::filesystem::path& songFolder,
                                                         const std::filesystem::path& libraryRoot);

/// How a move to the Trash ended.
struct TrashResult {
    bool moved = false;
    std::filesystem::path folder;   ///< the song folder moved (or that would have been)
    selvy::cards::FolderFileStats stats;   ///< what it held before the move
    std::string message;            ///< on failure: the sentence to show; empty on success
};

/// Why `set` is not a set file that can stand for a song (missing, not a regular file, no
/// ".als" name); none when it is one.
std::optional<std::string> notASetFile(const std::filesystem::path& set);

/// Measures the song folder of `set` (`trashableSongFolder`, with the listed `songFolder` of a
/// song loaded from elsewhere) and moves it to the Trash (`selvy::Trash::moveToTrash`). A `set`
/// that is not an existing set file moves nothing. Never throws; off the GUI thread (it walks the
/// folder).
TrashResult moveSongToTrash(const std::filesystem::path& set, const std::filesystem::path& libraryRoot,
                            const std::filesystem::path& songFolder = {});

}  // namespace kestrova::librarytrash
