#include "sources/SourceScan.h"

#include "audio/AudioKinds.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "importer/MultiTracksDetector.h"
#include "library/LibraryScanner.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace selvy::sources {

namespace fs = std::filesystem;

std::string printableText(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

using FileNames::lowerExtension;

std::string lowerStemOf(const fs::path& path) { return Text::lower(path.stem().string()); }

bool startsWithDotOrUnderscore(const std::string& name) { return !name.empty() && (name.front() == '.' || name.front() == '_'); }

// "a/b/" and "a/b" name one folder.
bool sameFolder(const fs::path& a, const fs::path& b) { return FileNames::standardizedFolder(a) == FileNames::standardizedFolder(b); }

bool namesDownload(const std::string& name)
{
    return name.find('|') != std::string::npos || LibraryScanner::parseMultiTracksName(name).has_value();
}

}  // namespace

void findSetFiles(const fs::path& folder, int depth, std::vector<fs::path>& sets)
{
    // A link to a folder is not followed: it may lead out of the scanned folder, or back into
    // it, where one download would be found again under another path.
    for (const FolderListing::Entry& entry : FolderListing::entries(folder)) {
        if (startsWithDotOrUnderscore(entry.name)) continue;
        if (entry.isFolder) {
            const std::string lowered = Text::lower(entry.name);
            if (lowered == "backup" || lowered == "ableton project info") continue;
            if (depth <= 2) findSetFiles(entry.path, depth + 1, sets);
            continue;
        }
        if (entry.isFile && lowerExtension(entry.path) == "als") sets.push_back(entry.path);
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
        const fs::path key = folder->lexically_normal();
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
    static const auto extensions = audio::extensionsFor<std::set<std::string>>(&audio::AudioKind::looseStem);
    return extensions;
}

std::vector<std::string> audioFilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.kinds = FolderListing::Kinds::files}))
        if (stemAudioExtensions().count(lowerExtension(entry.path))) names.push_back(entry.path.stem().string());
    Text::sortFinderOrder(names);
    return names;
}

std::vector<fs::path> stemFolders(const fs::path& folder)
{
    if (!audioFilesIn(folder).empty()) return {folder};
    std::vector<fs::path> folders;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.kinds = FolderListing::Kinds::folders}))
        if (!audioFilesIn(entry.path).empty()) folders.push_back(entry.path);
    return folders;
}

bool zipHoldsMultiTracks(const fs::path& zip)
{
    // Opening a named pipe would wait for a writer that never comes.
    std::error_code error;
    if (!fs::is_regular_file(zip, error)) return false;
    const std::optional<std::vector<std::string>> names = ZipArchive::entryNames(zip);
    if (!names) return false;
    return std::any_of(names->begin(), names->end(), [](const std::string& name) { return MultiTracksDetector::isMultiTracksEntry(name); });
}

namespace {

/// The entry names the local headers at the start of a zip give. A zip cut short has lost the
/// directory at its end, but the headers before the cut still say what it held.
std::vector<std::string> leadingEntryNames(const fs::path& zip)
{
    constexpr size_t headerSize = 30;
    constexpr size_t maxEntries = 256;
    std::ifstream in(zip, std::ios::binary);
    std::vector<std::string> names;
    while (in && names.size() < maxEntries) {
        unsigned char header[headerSize];
        if (!in.read(reinterpret_cast<char*>(header), headerSize)) break;
        if (header[0] != 'P' || header[1] != 'K' || header[2] != 3 || header[3] != 4) break;
        const auto u16 = [&](size_t at) { return static_cast<uint32_t>(header[at]) | static_cast<uint32_t>(header[at + 1]) << 8; };
        const uint32_t flags = u16(6);
        const uint32_t compressed = u16(18) | u16(20) << 16;
        std::string name(u16(26), '\0');
        if (!in.read(name.data(), static_cast<std::streamsize>(name.size()))) break;
        names.push_back(std::move(name));
        // Sizes written after the data leave the next header unknown from here.
        if (flags & 0x8) break;
        in.seekg(static_cast<std::streamoff>(u16(28)) + compressed, std::ios::cur);
    }
    return names;
}

/// A zip that cannot be listed whole, whose first entries are a download's: offered like the
/// others, so that unpacking it says by name that it is damaged instead of passing it by.
bool isDamagedDownloadZip(const fs::path& zip)
{
    if (ZipArchive::entryNames(zip)) return false;
    const std::vector<std::string> names = leadingEntryNames(zip);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return MultiTracksDetector::isMultiTracksEntry(name); });
}

}  // namespace

std::vector<DownloadZip> findDownloadZips(const fs::path& folder)
{
    std::vector<DownloadZip> zips;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.kinds = FolderListing::Kinds::files, .extensions = {"zip"}})) {
        if (zipHoldsMultiTracks(entry.path) || isDamagedDownloadZip(entry.path)) zips.push_back({entry.path, folder / entry.path.stem()});
    }
    return zips;
}

int64_t zipFileSize(const fs::path& zip)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(zip, error);
    return error ? 0 : static_cast<int64_t>(size);
}

std::optional<std::string> unzipDownload(const fs::path& zip, const fs::path& destination, const ZipArchive::Limits& limits,
                                         const Progress& progress)
{
    std::error_code error;
    // Made here, and only when absent: a folder that appeared since the offer is not ours to
    // fill or to remove.
    if (!fs::create_directory(destination, error)) {
        if (error)
            return printableText("The archive \"" + zip.filename().string() + "\" was not unpacked: its folder cannot be made (" +
                                 error.message() + ").");
        return printableText("The archive \"" + zip.filename().string() + "\" was not unpacked: \"" +
                             destination.filename().string() + "\" already exists beside it.");
    }
    try {
        ZipArchive::extract(zip, destination, limits, progress);
        return std::nullopt;
    } catch (const std::exception& failure) {
        fs::remove_all(destination, error);
        // The reason quotes names from inside the archive, which may hold control characters
        // that would rewrite a terminal line; and a failure of the disk rather than the
        // archive may not say which archive it was.
        std::string reason = failure.what();
        const std::string name = zip.filename().string();
        if (reason.find(name) == std::string::npos) reason = "The archive \"" + name + "\" was not unpacked: " + reason;
        return printableText(reason);
    }
}

}  // namespace selvy::sources
