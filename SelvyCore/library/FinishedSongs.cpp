#include "library/FinishedSongs.h"

#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "library/ArtistInitials.h"
#include "library/LibraryScanner.h"
#include "library/SessionName.h"
#include "library/SongBackup.h"

#include <algorithm>

namespace selvy::LibraryScanner {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view projectSuffix = " Project";

/// The entries of a folder in name order, so the set picked never depends on the disk; none
/// when it cannot be listed. Each entry's kind comes with the listing, so nothing listed is
/// looked up again.
std::optional<std::vector<FolderListing::Entry>> listFolder(const fs::path& folder)
{
    return FolderListing::tryEntries(folder,
                                     {.skipHidden = false, .kinds = FolderListing::Kinds::all, .order = FolderListing::Order::codePoint});
}

bool isSetName(const std::string& name)
{
    return !name.starts_with("._") && Text::lower(fs::path(name).extension().string()) == ".als";
}

std::vector<fs::path> setsIn(const std::vector<FolderListing::Entry>& listing)
{
    std::vector<fs::path> sets;
    for (const FolderListing::Entry& entry : listing)
        if (isSetName(entry.name)) sets.push_back(entry.path);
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

namespace {

/// The set a song folder stands for: among the sets directly in it (names beginning "._"
/// skipped, any letter case of ".als", sorted by byte order) the one whose session name is the
/// folder's expected one, else the first; without such sets, the first " Project" subfolder
/// (listing order) that holds a set gives its set named like the project, else its first.
/// `listing` is the folder's own entries; empty when none is found. With `setFolderListing`,
/// the chosen set's folder listing is put there when the set lies in a " Project" folder.
fs::path chooseSet(const fs::path& folder, const std::vector<FolderListing::Entry>& listing, const fs::path& userLibrary,
                   std::vector<FolderListing::Entry>* setFolderListing = nullptr)
{
    std::vector<fs::path> direct = setsIn(listing);
    if (!direct.empty()) {
        std::sort(direct.begin(), direct.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
        const auto expected = SessionName::shortForSongFolder(folder.filename().string(), userLibrary);
        return matchingOrFirst(direct, expected ? Text::lower(*expected) : std::string(), userLibrary);
    }
    for (const FolderListing::Entry& entry : listing) {
        const std::string& name = entry.name;
        if (!name.ends_with(projectSuffix) || !entry.isFolder) continue;
        // A project folder that cannot be listed holds no set.
        std::vector<FolderListing::Entry> project = listFolder(entry.path).value_or(std::vector<FolderListing::Entry>{});
        const std::vector<fs::path> sets = setsIn(project);
        if (sets.empty()) continue;
        const std::string base =
            Text::lower(Text::trimBlanks(std::string_view(name).substr(0, name.size() - projectSuffix.size())));
        if (setFolderListing) *setFolderListing = std::move(project);
        return matchingOrFirst(sets, base, userLibrary);
    }
    return {};
}

}  // namespace

FinishedSongScan scanFinishedSongs(const fs::path& root, const fs::path& userLibrary, FolderListing::KeptListings* kept)
{
    FinishedSongScan result;
    const auto entries = listFolder(root);
    if (!entries) return result;
    // Every song's short name asks for its artist's initials: the store is read once.
    const ArtistInitials::ReadOnce initials(userLibrary);
    for (const FolderListing::Entry& candidate : *entries) {
        if (!candidate.isFolder) continue;
        auto listing = listFolder(candidate.path);
        if (!listing) continue;
        std::vector<FolderListing::Entry> projectListing;
        const fs::path set = chooseSet(candidate.path, *listing, userLibrary, &projectListing);
        if (!set.empty() && isFinishedSongFolderName(candidate.name)) {
            // A backup or restore killed part way left its copy beside the set; the listing in
            // hand tells, so nothing more is read unless such a copy is there.
            std::vector<std::string> names;
            const bool flat = set.parent_path() == candidate.path;
            for (const FolderListing::Entry& entry : flat ? *listing : projectListing)
                if (entry.name.starts_with('.')) names.push_back(entry.name);
            const size_t removed = names.empty() ? 0 : SongBackup::removeLeftovers(set, names);
            // A listing that a removal made out of date is not kept.
            if (kept && removed == 0) kept->keep(set.parent_path(), flat ? std::move(*listing) : std::move(projectListing));
            result.songs.push_back(finishedSong(candidate.path, set, userLibrary));
            continue;
        }
        const bool download = std::any_of(listing->begin(), listing->end(), [](const FolderListing::Entry& entry) {
            return entry.name == "MultiTracks" && entry.isFolder;
        });
        if (download) ++result.unconverted;
    }
    std::stable_sort(result.songs.begin(), result.songs.end(), [](const FinishedSong& a, const FinishedSong& b) {
        return Text::finderLess(a.displayName, b.displayName);
    });
    return result;
}

}  // namespace selvy::LibraryScanner
