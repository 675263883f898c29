#include "sources/SourceScan.h"

#include "foundation/Text.h"
#include "library/LibraryScanner.h"

#include <algorithm>
#include <map>

namespace selvy::sources {

namespace fs = std::filesystem;

namespace {

std::string lowerExtensionOf(const fs::path& path)
{
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return Text::lower(extension);
}

std::string lowerStemOf(const fs::path& path) { return Text::lower(path.stem().string()); }

bool startsWithDotOrUnderscore(const std::string& name) { return !name.empty() && (name.front() == '.' || name.front() == '_'); }

/// What a walk may do with an entry: enter it, open it, or neither.
enum class EntryKind {
    folder,  ///< a folder itself, not a link to one
    file,    ///< a regular file, or a link to one
    other,   ///< a link to a folder, a named pipe, a device, a socket, a broken link, unreadable
};

EntryKind kindOf(const fs::directory_entry& entry)
{
    std::error_code error;
    const fs::file_status own = entry.symlink_status(error);
    if (error) return EntryKind::other;
    if (fs::is_directory(own)) return EntryKind::folder;
    if (fs::is_regular_file(own)) return EntryKind::file;
    if (!fs::is_symlink(own)) return EntryKind::other;
    // A link to a folder is not followed: it may lead out of the scanned folder, or back into
    // it, where one download would be found again under another path.
    const fs::file_status target = entry.status(error);
    return !error && fs::is_regular_file(target) ? EntryKind::file : EntryKind::other;
}

/// A folder's entries with what a walk may do with each, hidden names skipped; empty when it
/// cannot be listed.
std::vector<std::pair<fs::path, EntryKind>> listFolder(const fs::path& folder)
{
    std::vector<std::pair<fs::path, EntryKind>> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return entries;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        entries.emplace_back(it->path(), kindOf(*it));
    }
    return entries;
}

fs::path standardized(const fs::path& path) { return path.lexically_normal(); }

bool sameFolder(const fs::path& a, const fs::path& b)
{
    fs::path x = standardized(a), y = standardized(b);
    // "a/b/" and "a/b" name one folder.
    if (!x.has_filename()) x = x.parent_path();
    if (!y.has_filename()) y = y.parent_path();
    return x == y;
}

bool namesDownload(const std::string& name)
{
    return name.find('|') != std::string::npos || LibraryScanner::parseMultiTracksName(name).has_value();
}

}  // namespace

void findSetFiles(const fs::path& folder, int depth, std::vector<fs::path>& sets)
{
    for (const auto& [path, kind] : listFolder(folder)) {
        const std::string name = path.filename().string();
        if (startsWithDotOrUnderscore(name)) continue;
        if (kind == EntryKind::folder) {
            const std::string lowered = Text::lower(name);
            if (lowered == "backup" || lowered == "ableton project info") continue;
            if (depth <= 2) findSetFiles(path, depth + 1, sets);
            continue;
        }
        if (kind == EntryKind::file && lowerExtensionOf(path) == "als") sets.push_back(path);
    }
}

std::optional<fs::path> songFolderOfSet(const fs::path& setFile, const fs::path& root)
{
    const auto climb = [&](const auto& isSongFolder) -> std::optional<fs::path> {
        fs::path folder = setFile.parent_path();
        for (;;) {
            if (isSongFolder(folder)) return folder;
            if (sameFolder(folder, root)) return std::nullopt;
            const fs::path parent = folder.parent_path();
            if (parent.empty() || parent == folder) return std::nullopt;
            folder = parent;
        }
    };
    if (auto folder = climb([](const fs::path& f) {
            std::error_code error;
            return fs::is_directory(f / "MultiTracks", error);
        }))
        return folder;
    return climb([](const fs::path& f) { return namesDownload(f.filename().string()); });
}

ScanResult scanSourceFolder(const fs::path& root)
{
    ScanResult result;
    std::vector<fs::path> sets;
    findSetFiles(root, 0, sets);
    result.foundSets = !sets.empty();
    std::sort(sets.begin(), sets.end(), [](const fs::path& a, const fs::path& b) { return Text::finderLess(a.string(), b.string()); });

    std::map<fs::path, size_t> indexByFolder;
    for (const fs::path& set : sets) {
        const std::optional<fs::path> folder = songFolderOfSet(set, root);
        if (!folder) continue;
        const fs::path key = standardized(*folder);
        const auto found = indexByFolder.find(key);
        if (found == indexByFolder.end()) {
            indexByFolder.emplace(key, result.songs.size());
            result.songs.emplace_back(*folder, set);
        } else if (lowerStemOf(set) == "multitrack" && lowerStemOf(result.songs[found->second].second) != "multitrack") {
            result.songs[found->second].second = set;
        }
    }
    std::stable_sort(result.songs.begin(), result.songs.end(), [](const auto& a, const auto& b) {
        return Text::finderLess(a.first.filename().string(), b.first.filename().string());
    });
    return result;
}

const std::set<std::string>& stemAudioExtensions()
{
    static const std::set<std::string> extensions{"wav", "aif", "aiff", "m4a", "mp3", "flac", "ogg", "caf"};
    return extensions;
}

std::vector<std::string> audioFilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& [path, kind] : listFolder(folder))
        if (kind == EntryKind::file && stemAudioExtensions().count(lowerExtensionOf(path))) names.push_back(path.stem().string());
    Text::sortFinderOrder(names);
    return names;
}

std::vector<fs::path> stemFolders(const fs::path& folder)
{
    if (!audioFilesIn(folder).empty()) return {folder};
    std::vector<fs::path> folders;
    for (const auto& [path, kind] : listFolder(folder))
        if (kind == EntryKind::folder && !audioFilesIn(path).empty()) folders.push_back(path);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const fs::path& a, const fs::path& b) { return Text::finderLess(a.filename().string(), b.filename().string()); });
    return folders;
}

bool zipHoldsMultiTracks(const fs::path& zip)
{
    // Opening a named pipe would wait for a writer that never comes.
    std::error_code error;
    if (!fs::is_regular_file(zip, error)) return false;
    const std::optional<std::vector<std::string>> names = ZipArchive::entryNames(zip);
    if (!names) return false;
    for (const std::string& name : *names) {
        const std::string lowered = Text::lower(name);
        if (lowered.find("multitrack.als") != std::string::npos || lowered.find("multitracks/") != std::string::npos) return true;
    }
    return false;
}

std::vector<DownloadZip> findDownloadZips(const fs::path& folder)
{
    std::vector<DownloadZip> zips;
    for (const auto& [path, kind] : listFolder(folder)) {
        if (kind != EntryKind::file || lowerExtensionOf(path) != "zip") continue;
        if (zipHoldsMultiTracks(path)) zips.push_back({path, folder / path.stem()});
    }
    std::stable_sort(zips.begin(), zips.end(), [](const DownloadZip& a, const DownloadZip& b) {
        return Text::finderLess(a.zip.filename().string(), b.zip.filename().string());
    });
    return zips;
}

int64_t zipFileSize(const fs::path& zip)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(zip, error);
    return error ? 0 : static_cast<int64_t>(size);
}

std::optional<std::string> unzipDownload(const fs::path& zip, const fs::path& destination, const ZipArchive::Limits& limits)
{
    std::error_code error;
    // Made here, and only when absent: a folder that appeared since the offer is not ours to
    // fill or to remove.
    if (!fs::create_directory(destination, error)) {
        if (error)
            return "The archive \"" + zip.filename().string() + "\" was not unpacked: its folder cannot be made (" + error.message() + ").";
        return "The archive \"" + zip.filename().string() + "\" was not unpacked: \"" + destination.filename().string() +
               "\" already exists beside it.";
    }
    try {
        ZipArchive::extract(zip, destination, limits);
        return std::nullopt;
    } catch (const std::exception& failure) {
        fs::remove_all(destination, error);
        return std::string(failure.what());
    }
}

}  // namespace selvy::sources
