#include "library/SongLayout.h"

#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "library/FinishedSongs.h"
#include "library/detail/FileMoves.h"

#include <algorithm>

namespace selvy::SongLayout {

namespace fs = std::filesystem;

namespace {

/// Follows links, as a plain existence test does; a file counts as well as a folder.
bool existsAt(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

/// Anything at all, a dangling link included.
bool somethingAt(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

bool isNested(const fs::path& set)
{
    const auto folder = set.parent_path();
    if (!folder.filename().string().ends_with(projectSuffix)) return false;
    const auto holder = folder.parent_path();
    return !holder.empty() && holder != holder.root_path();
}

fs::path songFolder(const fs::path& set)
{
    const auto folder = set.parent_path();
    return isNested(set) ? folder.parent_path() : folder;
}

bool isProjectInSongFolder(const fs::path& set)
{
    if (!isNested(set)) return false;
    // A folder that bears a song folder's name is the song's own folder, whatever the folder
    // holding it is called: a library may be named like a song too. A project folder is named
    // after a session name, which never holds the "|" every song folder's name has.
    const fs::path folder = set.parent_path();
    if (!LibraryScanner::isFinishedSongFolderName(folder.parent_path().filename().string()) ||
        LibraryScanner::isFinishedSongFolderName(folder.filename().string()))
        return false;
    // A folder that holds another song's folder beside the project folder is a library, whatever
    // its name: Live saves a set "X" as "X Project/X.als" straight into the folder it is given,
    // and that project folder is then a song folder of the library, never a part of a song. The
    // one listing this reads is of the folder above the project folder.
    for (const FolderListing::Entry& entry : FolderListing::entries(folder.parent_path(), {.kinds = FolderListing::Kinds::folders}))
        if (entry.name != folder.filename() && LibraryScanner::isFinishedSongFolderName(entry.name)) return false;
    return true;
}

fs::path librarySongFolder(const fs::path& set)
{
    const auto folder = set.parent_path();
    return isProjectInSongFolder(set) ? folder.parent_path() : folder;
}

fs::path stemsDirOfProject(const fs::path& folder)
{
    return folder / stemsFolderName;
}

std::optional<fs::path> legacyStemsDir(const fs::path& set)
{
    if (!isNested(set)) return std::nullopt;
    return songFolder(set) / stemsFolderName;
}

fs::path stemsDir(const fs::path& set)
{
    const auto beside = stemsDirOfProject(set.parent_path());
    if (existsAt(beside)) return beside;
    if (const auto legacy = legacyStemsDir(set); legacy && existsAt(*legacy)) return *legacy;
    return beside;
}

std::vector<fs::path> stemsDirs(const fs::path& songFolder)
{
    std::vector<fs::path> projects;
    for (FolderListing::Entry& entry : FolderListing::entries(songFolder, {.skipHidden = false, .order = FolderListing::Order::codePoint})) {
        if (entry.name.ends_with(projectSuffix)) projects.push_back(std::move(entry.path));
    }
    std::vector<fs::path> dirs{stemsDirOfProject(songFolder)};
    for (const auto& project : projects) dirs.push_back(stemsDirOfProject(project));
    return dirs;
}

fs::path projectDir(const fs::path& songFolder, std::string_view shortName)
{
    const auto name = std::string(shortName) + std::string(projectSuffix);
    if (!PathName::isValidComponent(name)) return songFolder;
    const auto candidate = songFolder / name;
    for (const fs::path& entry : FolderListing::paths(candidate, {.skipHidden = false})) {
        if (FileNames::lowerExtension(entry) == "als") return candidate;
    }
    return songFolder;
}

void adoptLegacyStems(const fs::path& oldFolder, const fs::path& newFolder)
{
    if (FileNames::standardizedFolder(oldFolder) == FileNames::standardizedFolder(newFolder)) return;
    const auto source = stemsDirOfProject(oldFolder);
    const auto destination = stemsDirOfProject(newFolder);
    if (!existsAt(source) || somethingAt(destination)) return;
    std::error_code ignored;
    fs::create_directories(newFolder, ignored);
    // A stem folder that appears meanwhile still wins: the move never replaces anything.
    (void)FileMoves::renameNoReplace(source, destination);
}

std::string relativePath(std::string_view fileName)
{
    return std::string(stemsFolderName) + "/" + std::string(fileName);
}

std::string relativePathFrom(std::string_view base, std::string_view target)
{
    const auto from = components(base);
    const auto to = components(target);
    size_t shared = 0;
    while (shared < from.size() && shared < to.size() && from[shared] == to[shared]) ++shared;
    std::string result;
    auto append = [&](std::string_view part) {
        if (!result.empty()) result += '/';
        result += part;
    };
    for (size_t i = shared; i < from.size(); ++i) append("..");
    for (size_t i = shared; i < to.size(); ++i) append(to[i]);
    return result;
}

}  // namespace selvy::SongLayout
