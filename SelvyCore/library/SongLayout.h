#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The song folder on disk. A song folder holds its set either directly ("flat") or in a
/// Live project folder whose name ends " Project" ("nested"); the stems sit in "_MultiTracks"
/// beside the set, or, in the old nested layout, beside the project folder. None of these
/// operations throws: file-system failures count as "nothing there". Links to folders are never
/// followed into.
namespace selvy::SongLayout {

/// Name of a song's stem folder.
inline constexpr std::string_view stemsFolderName = "_MultiTracks";
/// Ending of a Live project folder's name (with its leading space).
inline constexpr std::string_view projectSuffix = " Project";

/// True when the set's folder name ends " Project" (exactly, case-sensitive) and that folder
/// is not directly in the file-system root. No file-system access.
bool isNested(const std::filesystem::path& set);

/// The set's folder, or that folder's parent when the set is nested.
std::filesystem::path songFolder(const std::filesystem::path& set);

/// `isNested`, read so that a library is never taken for a song folder: the folder holding the
/// project folder must also have a finished song's folder name, as the library lists its songs
/// (`LibraryScanner::isFinishedSongFolderName`), and the set's own folder must not. Live saves a
/// set "X" as "X Project/X.als" wherever it is saved, and a musician may name a song folder so,
/// so a folder directly in a library may end " Project" and is a song folder all the same, even
/// in a library whose own name reads like a song's. For what is kept per song (the record of its
/// backups) and what moves a song (a rename). Lists the folder above: one holding a finished song's folder is a library.
bool isProjectInSongFolder(const std::filesystem::path& set);

/// The song folder of a set by `isProjectInSongFolder`: the set's folder, or the one above it.
std::filesystem::path librarySongFolder(const std::filesystem::path& set);

/// `folder` + "_MultiTracks". No file-system access.
std::filesystem::path stemsDirOfProject(const std::filesystem::path& folder);

/// For a nested set, the song folder's "_MultiTracks", whether or not it exists; absent for a
/// set that is not nested.
std::optional<std::filesystem::path> legacyStemsDir(const std::filesystem::path& set);

/// Where to read a set's stems: the "_MultiTracks" beside the set when something is there,
/// else the song folder's for a nested set when something is there, else the one beside the set.
std::filesystem::path stemsDir(const std::filesystem::path& set);

/// Every place the song's stems may be, in search order: the song folder's own "_MultiTracks",
/// then each " Project" entry's "_MultiTracks" by name in byte order. Never empty: a folder that
/// cannot be listed gives only its own.
std::vector<std::filesystem::path> stemsDirs(const std::filesystem::path& songFolder);

/// The folder a (re)build writes the set into: songFolder / (shortName + " Project") when that
/// folder holds an entry whose extension, lower-cased, is "als"; otherwise the song folder. A
/// short name that cannot be a file name builds flat.
std::filesystem::path projectDir(const std::filesystem::path& songFolder, std::string_view shortName);

/// Moves oldFolder's "_MultiTracks" to newFolder (created when missing) so that the stems sit
/// beside the set. Does nothing when the folders are the same, the source is absent or anything
/// already sits at the destination (the existing stem folder wins). Failures are ignored.
void adoptLegacyStems(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder);

/// "_MultiTracks/" + the file name: a stem's path from its set's folder in the new layout.
std::string relativePath(std::string_view fileName);

/// The relative path from the folder `base` to `target`, both "/"-separated, comparing
/// components as plain text (nothing is resolved): "/L/Song/X Project" to
/// "/L/Song/_MultiTracks/a.wav" gives "../_MultiTracks/a.wav"; equal paths give "".
std::string relativePathFrom(std::string_view base, std::string_view target);

}  // namespace selvy::SongLayout
