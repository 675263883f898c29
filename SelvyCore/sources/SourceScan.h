#pragma once

#include "packs/ZipArchive.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Finding songs in a folder of downloads, and the zipped downloads in it. Everything here reads
/// only the file system (the extraction also writes into its own new folder), so it may run on
/// any thread. Folders that cannot be listed count as empty; nothing throws. A walk never
/// follows a link to a folder (so it stays inside the folder it was given and meets each folder
/// once), and opens only regular files (a named pipe never blocks it).
namespace selvy::sources {

/// The songs one scan found.
struct ScanResult {
    /// (song folder, set file) per song, ordered by the song folders' names.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> songs;
    /// Whether any set file was seen, with or without a song folder for it.
    bool foundSets = false;
};

/// The songs below `root`: set files down to three folder levels below it (names starting with
/// "." or "_" and "Backup"/"Ableton Project Info" folders skipped), one song per song folder,
/// preferring "MultiTrack.als", else the first set in path order.
ScanResult scanSourceFolder(const std::filesystem::path& root);

/// Appends the set files in `folder` and below it, `depth` being the folder's level below the
/// scanned one.
void findSetFiles(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& sets);

/// The song folder of a set: the nearest folder from the set's up to `root` that holds a
/// "MultiTracks" folder, else the nearest whose name holds "|" or reads as a download's name.
std::optional<std::filesystem::path> songFolderOfSet(const std::filesystem::path& setFile, const std::filesystem::path& root);

/// The extensions (lower case, no dot) of the audio files a folder of stems offers as stems.
const std::set<std::string>& stemAudioExtensions();

/// The stem names of a folder: the base names of its audio files (hidden ones skipped), in
/// Finder order; empty when it cannot be listed.
std::vector<std::string> audioFilesIn(const std::filesystem::path& folder);

/// The folders of plain stems: the folder itself when it holds audio files, else its
/// subfolders that do (links to folders not followed), in Finder order.
std::vector<std::filesystem::path> stemFolders(const std::filesystem::path& folder);

/// A zip at the top of a source folder and the folder it unpacks into beside it.
struct DownloadZip {
    std::filesystem::path zip;
    std::filesystem::path destination;
    bool operator==(const DownloadZip&) const = default;
};

/// Whether a zip's listing names a MultiTracks set or a "…MultiTracks/" folder. Read in
/// process; an unreadable or damaged zip, or one that is no regular file, answers false.
bool zipHoldsMultiTracks(const std::filesystem::path& zip);

/// The zips directly in `folder` (hidden names skipped; regular files only) that hold a
/// MultiTracks download, each with its destination: the zip's name without extension, beside
/// it. In Finder order.
std::vector<DownloadZip> findDownloadZips(const std::filesystem::path& folder);

/// The zip's size in bytes; 0 when it cannot be read.
int64_t zipFileSize(const std::filesystem::path& zip);

/// Unpacks a download into its destination, which must not exist yet: the folder is made here,
/// so that a failure removes only what this call made and never a folder someone else made in
/// the meantime. Every entry must stay inside the destination (no "..", no absolute path, no
/// link leading out) and the archive must stay under the entry and size caps. Returns the
/// reason, naming the archive and entry, when nothing usable was unpacked; none on success.
/// A stop asked through `progress` between entries also removes the folder again.
std::optional<std::string> unzipDownload(const std::filesystem::path& zip, const std::filesystem::path& destination,
                                         const ZipArchive::Limits& limits = {}, const Progress& progress = {});

/// The text with every control character (below U+0020, and DEL) written as "\xNN", so names
/// read from outside can be shown on a terminal or in a status line as they are.
std::string printableText(std::string_view text);

}  // namespace selvy::sources
