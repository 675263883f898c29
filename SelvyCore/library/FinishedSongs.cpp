#include "library/FinishedSongs.h"

#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "library/SessionName.h"

#include <algorithm>

namespace selvy::LibraryScanner {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view projectSuffix = " Project";

/// The entries of a folder in name order, so the set picked never depends on the disk; false
/// when it cannot be listed.
bool listFolder(const fs::path& folder, std::vector<fs::path>& entries)
{
    const auto listed = FolderListing::tryEntries(
        folder, {.skipHidden = false, .kinds = FolderListing::Kinds::all, .order = FolderListing::Order::codePoint});
    if (!listed) return false;
    for (const FolderListing::Entry& entry : *listed) entries.push_back(entry.path);
    return true;
}

/// A directory itself, not a link to one: links could lead a names-only scan anywhere.
bool isRealDirectory(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::is_directory(status);
}

bool isSetName(const std::string& name)
{
    return !name.starts_with("._") && Text::lower(fs::path(name).extension().string()) == ".als";
}

std::vector<fs::path> setsIn(const std::vector<fs::path>& listing)
{
    std::vector<fs::path> sets;
    for (const fs::path& entry : listing)
        if (isSetName(entry.filename().string())) sets.push_back(entry);
    return sets;
}

/// The first of `sets` whose session name is `expected` in any letter case, else the first.
fs::path matchingOrFirst(const std::vector<fs::path>& sets, const std::string& expectedLower,
                         const fs::path& userLibrary)
{
    if (!expectedLower.empty()) {
        for (const fs::path& set : sets)
            if (Text::lower(SessionName::shortForSet(set, userLibrary)) == expectedLower) return set;
    }
    return sets.front();
}

}  // namespace

bool isFinishedSongFolderName(std::string_view name)
{
    if (name.find('|') == std::string_view::npos) return false;
    return !Text::trimBlanks(parseName(name).title).empty();
}

FinishedSong finishedSong(const fs::path& folder, const fs::path& als, const fs::path& userLibrary)
{
    FinishedSong song;
    song.folder = folder;
    song.als = als;
    song.displayName = folder.filename().string();
    const ParsedName parsed = parseName(song.displayName);
    song.title = parsed.title;
    song.artist = parsed.artist;
    song.key = parsed.key;
    song.bpm = parsed.bpm;
    song.timeSig = parsed.timesig;
    song.nameTags = SessionName::merge({splitTags(parsed.title).tags, SessionName::fileTags(als, userLibrary)});
    return song;
}

fs::path chosenSet(const fs::path& folder, const std::vector<fs::path>& listing, const fs::path& userLibrary)
{
    std::vector<fs::path> direct = setsIn(listing);
    if (!direct.empty()) {
        std::sort(direct.begin(), direct.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
        const auto expected = SessionName::shortForSongFolder(folder.filename().string(), userLibrary);
        return matchingOrFirst(direct, expected ? Text::lower(*expected) : std::string(), userLibrary);
    }
    for (const fs::path& entry : listing) {
        const std::string name = entry.filename().string();
        if (!name.ends_with(projectSuffix) || !isRealDirectory(entry)) continue;
        std::vector<fs::path> inner;
        listFolder(entry, inner);  // a project folder that cannot be listed holds no set
        const std::vector<fs::path> sets = setsIn(inner);
        if (sets.empty()) continue;
        const std::string base =
            Text::lower(Text::trimBlanks(std::string_view(name).substr(0, name.size() - projectSuffix.size())));
        return matchingOrFirst(sets, base, userLibrary);
    }
    return {};
}

FinishedSongScan scanFinishedSongs(const fs::path& root, const fs::path& userLibrary)
{
    FinishedSongScan result;
    std::vector<fs::path> entries;
    if (!listFolder(root, entries)) return result;
    for (const fs::path& candidate : entries) {
        if (!isRealDirectory(candidate)) continue;
        std::vector<fs::path> listing;
        if (!listFolder(candidate, listing)) continue;
        const std::string name = candidate.filename().string();
        const fs::path set = chosenSet(candidate, listing, userLibrary);
        if (!set.empty() && isFinishedSongFolderName(name)) {
            result.songs.push_back(finishedSong(candidate, set, userLibrary));
            continue;
        }
        const bool download = std::any_of(listing.begin(), listing.end(), [](const fs::path& entry) {
            return entry.filename() == "MultiTracks" && isRealDirectory(entry);
        });
        if (download) ++result.unconverted;
    }
    std::stable_sort(result.songs.begin(), result.songs.end(), [](const FinishedSong& a, const FinishedSong& b) {
        return Text::finderLess(a.displayName, b.displayName);
    });
    return result;
}

}  // namespace selvy::LibraryScanner
