#include "batch/LibraryTrash.h"

#include "cards/LibraryOpTexts.h"
#include "foundation/FileKind.h"
#include "foundation/Text.h"
#include "foundation/Trash.h"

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

TrashResult moveSongToTrash(const fs::path& set, const fs::path& libraryRoot)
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
    const auto folder = songFolderUnder(set, libraryRoot);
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
