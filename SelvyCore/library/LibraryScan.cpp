#include "library/LibraryScan.h"

#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "library/ArtistInitials.h"
#include "library/SessionName.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string_view>

namespace selvy::LibraryScanner {

namespace fs = std::filesystem;

namespace {

/// Folders a song folder's set search never enters (compared lower-cased).
constexpr std::array<std::string_view, 5> setSearchSkips{"backup", "ableset", "ableton project info", "_multitracks",
                                                         "samples"};
/// Folders a library walk never treats as song folders (compared lower-cased).
constexpr std::array<std::string_view, 4> libraryFolderSkips{"ableset", "backup", "ableton project info", "samples"};

constexpr int deepestSearchedLevel = 3;

template <size_t N>
bool isIn(const std::array<std::string_view, N>& names, const std::string& lowerName)
{
    return std::find(names.begin(), names.end(), lowerName) != names.end();
}

bool hasSetName(const std::string& lowerName)
{
    return lowerName.ends_with(".als");
}

/// The folder's last component, also when the path ends with a separator.
std::string folderName(const fs::path& folder)
{
    auto path = folder;
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path.filename().string();
}

fs::path withoutTrailingSeparator(const fs::path& folder)
{
    if (!folder.has_filename() && folder.has_relative_path()) return folder.parent_path();
    return folder;
}

/// The folder's name lower-cased, cut before " - " and before "|", trimmed.
std::string titleHint(const fs::path& songFolder)
{
    std::string hint = Text::lower(folderName(songFolder));
    if (const auto dash = hint.find(" - "); dash != std::string::npos) hint.resize(dash);
    if (const auto bar = hint.find('|'); bar != std::string::npos) hint.resize(bar);
    return Text::trimHorizontal(hint);
}

/// Seconds since 1970 of the file's last change; 0 when it cannot be read.
double modificationSeconds(const fs::path& file)
{
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return 0;
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
}

/// Whether the listed entry is a folder, links followed: the listing tells for all but links
/// and entries of no kind it knows, which are looked up.
bool leadsToFolder(const FolderListing::Entry& entry)
{
    if (entry.isFolder || entry.isFile) return entry.isFolder;
    std::error_code ec;
    return fs::is_directory(entry.path, ec);
}

/// Whether the listed entry leads anywhere, links followed.
bool leadsSomewhere(const FolderListing::Entry& entry)
{
    if (entry.isFolder || entry.isFile) return true;
    std::error_code ec;
    return fs::exists(entry.path, ec);
}

struct Candidate {
    fs::path set;
    std::array<double, 4> key;  ///< the last, the set's age, is read only when sets are ranked
};

struct SetSearch {
    std::string hint;
    std::vector<Candidate> candidates;

    void collect(const fs::path& folder, int depth)
    {
        // Finder order, so that equal-ranking sets come in a stable order.
        const std::vector<FolderListing::Entry> entries = FolderListing::entries(folder);
        std::optional<bool> inProject;
        for (const FolderListing::Entry& entry : entries) {
            const auto lowerName = Text::lower(entry.name);
            if (leadsToFolder(entry)) {
                // A link to a folder is neither searched (it may loop) nor a set.
                if (!entry.isFolder || isIn(setSearchSkips, lowerName) || depth >= deepestSearchedLevel) continue;
                collect(entry.path, depth + 1);
                continue;
            }
            if (!hasSetName(lowerName)) continue;
            if (!inProject) inProject = isProjectFolder(folder, entries);
            candidates.push_back({entry.path, {*inProject ? 0.0 : 1.0, matchesTitle(entry.path) ? 0.0 : 1.0, static_cast<double>(depth), 0}});
        }
    }

    /// The sets in rank order. Only sets that are ranked against others have their ages read.
    std::vector<fs::path> ranked()
    {
        if (candidates.size() > 1) {
            for (Candidate& candidate : candidates) candidate.key[3] = -modificationSeconds(candidate.set);
            std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
        }
        std::vector<fs::path> sets;
        sets.reserve(candidates.size());
        for (auto& candidate : candidates) sets.push_back(std::move(candidate.set));
        return sets;
    }

    /// `entries` is the folder's listing (hidden names left out, as "Ableton Project Info" is not one).
    static bool isProjectFolder(const fs::path& folder, const std::vector<FolderListing::Entry>& entries)
    {
        if (Text::lower(folderName(folder)).ends_with("project")) return true;
        constexpr std::string_view projectInfo = "Ableton Project Info";
        if (const FolderListing::Entry* info = FolderListing::named(entries, projectInfo)) return leadsSomewhere(*info);
        // Listed only in another letter case: the disk tells whether it answers to this name.
        std::error_code ec;
        return FolderListing::holdsInAnyCase(entries, projectInfo) && fs::exists(folder / projectInfo, ec);
    }

    bool matchesTitle(const fs::path& set) const
    {
        if (hint.empty()) return false;
        const auto core = Text::lower(bareTitle(set.stem().string()));
        return core.find(hint) != std::string::npos || hint.find(core) != std::string::npos;
    }
};

std::optional<double> decimalNumber(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

/// The name-derived fields shared by songs named from a folder and from a set.
Song songNamed(const fs::path& set, std::string folder, const ParsedName& parsed)
{
    Song song;
    song.id = set;
    song.folderName = std::move(folder);
    song.title = parsed.title;
    if (!parsed.artist.empty()) song.artist = parsed.artist;
    song.key = MusicalKey::parse(parsed.key);
    if (!parsed.endKey.empty()) song.endKey = MusicalKey::parse(parsed.endKey);
    song.bpm = decimalNumber(parsed.bpm);
    song.timeSignature = TimeSignature::parse(parsed.timesig);
    return song;
}

bool isComplete(const ParsedName& parsed)
{
    return !parsed.key.empty() && !parsed.bpm.empty() && !parsed.timesig.empty();
}

}  // namespace

std::vector<fs::path> rankedSets(const fs::path& songFolder)
{
    SetSearch search{titleHint(songFolder), {}};
    search.collect(songFolder, 0);
    return search.ranked();
}

std::optional<fs::path> findALS(const fs::path& songFolder)
{
    auto sets = rankedSets(songFolder);
    if (sets.empty()) return std::nullopt;
    return std::move(sets.front());
}

std::vector<std::string> nameCandidates(const fs::path& songFolder, const fs::path& set)
{
    std::vector<std::string> outer;
    for (const auto& part : withoutTrailingSeparator(songFolder)) outer.push_back(part.string());
    std::vector<std::string> inner;
    for (const auto& part : set.parent_path()) inner.push_back(part.string());
    std::vector<std::string> candidates;
    for (size_t i = outer.size(); i < inner.size(); ++i) candidates.push_back(inner[i]);
    candidates.push_back(set.stem().string());
    return candidates;
}

ParsedName parseSong(const fs::path& songFolder, const fs::path& set)
{
    const auto name = folderName(songFolder);
    ParsedName parsed = parseAnyName(name);
    if (isComplete(parsed)) return parsed;

    const auto candidates = nameCandidates(songFolder, set);
    if (nameScore(name) == 0) {
        const std::string* best = nullptr;
        int bestScore = 0;
        for (const auto& candidate : candidates) {
            const int score = nameScore(candidate);
            if (score > bestScore) {
                best = &candidate;
                bestScore = score;
            }
        }
        if (best) {
            const ParsedName named = parseAnyName(*best);
            parsed.title = named.title;
            if (parsed.artist.empty()) parsed.artist = named.artist;
            if (parsed.attributes.empty()) parsed.attributes = named.attributes;
        }
    }
    parsed.title = cleanedTitle(parsed.title);

    for (const auto& candidate : candidates) {
        if (isComplete(parsed)) break;
        const ParsedName found = parseAnyName(candidate);
        if (parsed.key.empty()) {
            parsed.key = found.key;
            if (parsed.endKey.empty()) parsed.endKey = found.endKey;
        }
        if (parsed.bpm.empty()) parsed.bpm = found.bpm;
        if (parsed.timesig.empty()) parsed.timesig = found.timesig;
    }
    return parsed;
}

Song songFromFolder(const fs::path& songFolder, const fs::path& set, const fs::path& userLibrary)
{
    const ParsedName parsed = parseSong(songFolder, set);
    Song song = songNamed(set, folderName(songFolder), parsed);
    song.nameTags = SessionName::merge({parsed.tags, SessionName::fileTags(set, userLibrary)});
    song.nameAttributes = !parsed.attributes.empty()
                              ? parsed.attributes
                              : splitAttributes(splitTags(set.stem().string()).rest).attributes;
    return song;
}

Song songFromSet(const fs::path& set)
{
    const auto name = set.stem().string();
    const ParsedName parsed = parseAnyName(name);
    Song song = songNamed(set, name, parsed);
    song.nameTags = parsed.tags;
    song.nameAttributes = parsed.attributes;
    return song;
}

std::vector<Song> songsInFolder(const fs::path& songFolder, const fs::path& userLibrary)
{
    const auto sets = rankedSets(songFolder);
    std::vector<Song> songs;
    if (sets.empty()) return songs;
    songs.push_back(songFromFolder(songFolder, sets.front(), userLibrary));
    for (size_t i = 1; i < sets.size(); ++i) songs.push_back(songFromSet(sets[i]));
    if (sets.size() > 1) {
        for (auto& song : songs) song.coLocatedProjectCount = static_cast<int64_t>(sets.size());
    }
    return songs;
}

std::vector<Song> scan(const fs::path& folder, const fs::path& userLibrary, const Progress& progress)
{
    progress.step(0, "Reading the library");
    // Every song's session name may ask for its artist's initials: the store is read once.
    const ArtistInitials::ReadOnce initials(userLibrary);
    const auto name = folderName(folder);
    if (name.find('|') != std::string::npos || parseMultiTracksName(name)) {
        auto songs = songsInFolder(folder, userLibrary);
        if (!songs.empty()) {
            progress.step(1, "Read the library");
            return songs;
        }
    }

    // Hidden names are listed too: each entry is a step of the progress.
    const std::optional<std::vector<FolderListing::Entry>> entries =
        FolderListing::tryEntries(folder, {.skipHidden = false, .order = FolderListing::Order::lowerCase});
    if (!entries) {
        progress.step(1, "Read the library");
        return {};
    }

    std::vector<Song> songs;
    for (size_t i = 0; i < entries->size(); ++i) {
        const FolderListing::Entry& entry = (*entries)[i];
        progress.step(static_cast<double>(i) / static_cast<double>(entries->size()), entry.name);
        if (entry.name.starts_with('.') || entry.name.starts_with('_')) continue;
        if (!leadsSomewhere(entry)) continue;
        const auto lowerName = Text::lower(entry.name);
        if (leadsToFolder(entry)) {
            if (!entry.isFolder || isIn(libraryFolderSkips, lowerName)) continue;
            auto found = songsInFolder(entry.path, userLibrary);
            songs.insert(songs.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        } else if (hasSetName(lowerName)) {
            songs.push_back(songFromSet(entry.path));
        }
    }
    if (songs.empty()) songs = songsInFolder(folder, userLibrary);
    progress.step(1, "Read the library");
    return songs;
}

std::vector<fs::path> songFiles(const std::vector<fs::path>& items,
                                const std::function<void(const fs::path&)>& missing)
{
    std::vector<fs::path> sets;
    for (const auto& item : items) {
        std::error_code ec;
        const auto status = fs::status(item, ec);
        if (!fs::exists(status)) {
            if (missing) missing(item);
            continue;
        }
        if (!fs::is_directory(status)) {
            sets.push_back(item);
            continue;
        }
        // A folder that cannot be listed gives no sets; the walk goes on beside it. Links to
        // folders are not walked into.
        const auto notBackup = [](const FolderListing::WalkedEntry& walked) { return walked.entry.name != "Backup"; };
        FolderListing::walk(item, {.skipHidden = false, .enter = notBackup}, [&](const FolderListing::WalkedEntry& walked) {
            const FolderListing::Entry& entry = walked.entry;
            if (entry.name.starts_with("._") || FileNames::lowerExtension(entry.name) != "als") return;
            // No folder is a set, nor a link to one.
            std::error_code kindError;
            if (entry.isFolder || fs::is_directory(entry.path, kindError)) return;
            sets.push_back(entry.path);
        });
    }
    std::sort(sets.begin(), sets.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return sets;
}

}  // namespace selvy::LibraryScanner
