#pragma once

#include "foundation/Progress.h"
#include "library/LibraryScanner.h"
#include "library/Song.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

/// Turning folders into songs: finding and ranking a song folder's sets, naming the song from
/// its folder (and, where that says too little, from the folders and file name down to the
/// set), walking a library folder, and collecting dropped sets. Nothing here throws but a
/// cancelled `scan`: folders that cannot be read yield nothing. Links to folders are never followed during a walk.
/// `userLibrary` is where the artist-initials overrides are read that shape session names.
namespace selvy::LibraryScanner {

/// The folder read as one song folder when its name looks like one and it holds a set, else
/// as a library of song folders (sets directly in it count as songs of their own; names
/// beginning "." or "_" and the "AbleSet", "Backup", "Ableton Project Info" and "Samples"
/// folders are passed over), else as one song folder after all. Empty when nothing is found.
/// Reports each folder it reads to `progress` and throws `Cancelled` (the one exception) when
/// the token asks it to stop; a scan writes nothing.
std::vector<Song> scan(const std::filesystem::path& folder, const std::filesystem::path& userLibrary,
                       const Progress& progress = {});

/// The song named by the folder for its best set, then one song per further set named by its
/// file name; every one counts the folder's sets when there is more than one. Empty without sets.
std::vector<Song> songsInFolder(const std::filesystem::path& songFolder, const std::filesystem::path& userLibrary);

/// The folder's sets down to three folders deep, best first: sets in a project folder, then
/// sets whose name matches the folder's title, then shallower, then newer. Folders named
/// "Backup", "AbleSet", "Ableton Project Info", "Samples" or "_MultiTracks" (any letter case)
/// and names beginning "." are not searched. Empty when there is none.
std::vector<std::filesystem::path> rankedSets(const std::filesystem::path& songFolder);

/// The first of `rankedSets`; absent when the folder holds no set.
std::optional<std::filesystem::path> findALS(const std::filesystem::path& songFolder);

/// The song of `set`, named from the song folder and, where needed, from the way down to the set.
Song songFromFolder(const std::filesystem::path& songFolder, const std::filesystem::path& set,
                    const std::filesystem::path& userLibrary);

/// The song of `set` named from the set's file name alone.
Song songFromSet(const std::filesystem::path& set);

/// What the folder's name says, completed from the names of the folders and file down to the
/// set when it lacks key, tempo or meter; the title is taken from those names when the
/// folder's own name is generic.
ParsedName parseSong(const std::filesystem::path& songFolder, const std::filesystem::path& set);

/// The names between song folder and set: the subfolders, outermost first, then the set's
/// file name without its extension.
std::vector<std::string> nameCandidates(const std::filesystem::path& songFolder, const std::filesystem::path& set);

/// The sets among dropped items, sorted by path: a dropped file counts whatever its
/// extension; a dropped folder adds every ".als" below it, except in folders named exactly
/// "Backup" and except names beginning "._". `missing` is called for each item that does not
/// exist.
std::vector<std::filesystem::path> songFiles(const std::vector<std::filesystem::path>& items,
                                             const std::function<void(const std::filesystem::path&)>& missing);

}  // namespace selvy::LibraryScanner
