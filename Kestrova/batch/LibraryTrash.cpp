#include "batch/LibraryTrash.h"

#include "cards/LibraryOpTexts.h"
#include "foundation/FileKind.h"
#include "foundation/Text.h"
#include "foundation/Trash.h"
#include "library/FinishedSongs.h"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace kestrova::librarytrash {

namespace fs = std::filesystem;

std::optional<fs::path> songFolderUnder(const fs::path& set, const fs::path& libraryRoot)
{
    std::error_code error;
    const fs::path root = fs::canonical(libraryRoot, error);
    if (error || root.empty()) return std::nullopt;
    const fs::path file = fs::weakly_canonical(set, error);
    if (error) return std::nullopt;
    const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (rootEnd != root.end() || fileAt == file.end()) return std::nullopt;
    const fs::path folder = root / *fileAt;
    if (std::next(fileAt) == file.end()) return std::nullopt;  // the set lies in the root itself
    if (!fs::is_directory(fs::symlink_status(folder, error))) return std::nullopt;
    return folder;
}

std::optional<std::string> notASetFile(const fs::path& set)
{
    if (const auto reason = selvy::notAFileReason(set)) return *reason;
    if (selvy::Text::lower(set.extension().string()) != ".als") return "it is no Live set (its name does not end in \".als\")";
    return std::nullopt;
}

std::optional<fs::path> trashableSongFolder(const fs::path& set, const fs::path& songFolder, const fs::path& libraryRoot)
{
    if (songFolder.empty()) return songFolderUnder(set, libraryRoot);
    // The song's own folder as the library lists it (a song loaded with "+" lies anywhere): a
    // real folder named as a finished song is, holding the set directly or in its " Project"
    // folder, and never one that holds the library.
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(songFolder, error))) return std::nullopt;
    const fs::path folder = fs::canonical(songFolder, error);
    if (error || !selvy::LibraryScanner::isFinishedSongFolderName(folder.filename().string())) return std::nullopt;
    const fs::path file = fs::weakly_canonical(set, error);
    if (error) return std::nullopt;
    const fs::path holder = file.parent_path();
    const bool inProject = holder.parent_path() == folder && holder.filename().string().ends_with(" Project");
    if (holder != folder && !inProject) return std::nullopt;
    if (!libraryRoot.empty()) {
        const fs::path root = fs::weakly_canonical(libraryRoot, error);
        if (error) return std::nullopt;
        const auto [folderEnd, rootAt] = std::mismatch(folder.begin(), folder.end(), root.begin(), root.end());
        if (folderEnd == folder.end()) return std::nullopt;
    }
    return folder;
}

TrashResult moveSongToTrash(const fs::path& set, const fs::path& libraryRoot, const fs::path& songFolder)
{
    TrashResult result;
    // The song folder is found from the set: a path that names no set (a typing slip, a set
    // since renamed) must not pick the folder it would have been in.
    if (const auto reason = notASetFile(set)) {
        result.folder = set.parent_path();
        result.message = "\u201c" + set.string() + "\u201d is not a set file: " + *reason +
                         ". Nothing was moved to the Trash; give the path of the song's .als file.";
        return result;
    }
    const auto folder = trashableSongFolder(set, songFolder, libraryRoot);
    if (!folder) {
        result.folder = set.parent_path();
        result.message = "\u201c" + set.string() + "\u201d is not in a song folder of the library \u201c" + libraryRoot.string() +
                         "\u201d, so nothing was moved to the Trash.";
        return result;
    }
    result.folder = *folder;
    result.stats = selvy::cards::folderFileStats(*folder);
    const selvy::Trash::Moved moved = selvy::Trash::moveToTrash(*folder);
    result.moved = moved.moved;
    if (!result.moved) result.message = selvy::cards::trashFailureMessage(folder->filename().string()) + " " + moved.problem;
    return result;
}

}  // namespace kestrova::librarytrash
