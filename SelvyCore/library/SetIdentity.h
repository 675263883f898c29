#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// Whose set a file at a song's backup path is. A backup is this song's only on positive
/// evidence: it is the copy the system made when it first rewrote a set of the song (whose
/// digest it recorded in the song folder then, with the song it belongs to), or, for a backup
/// made before such records were kept or whose song folder was renamed by hand since, a set that
/// plays files of this song's own folder. A title, a stem's name alone or the absence of files
/// says nothing. The record lies in the song folder, so a library moved or copied to another
/// disk and every rewrite of the set or its card leave it with the song; a rename of the song
/// records its backup under the song's new name.
namespace selvy {
class ALSDocument;
}

namespace selvy::SongBackup {

/// The file in the song folder of the set `file` (`SongLayout::librarySongFolder`) that records
/// the backups made there: ".selvycore-backups", a line per backup holding the lower-case hex
/// SHA-256 of its bytes and, after one space, that of the song folder's name (NFC): the song it
/// is a backup of. A line of the digest alone, as records were written before they named the
/// song, vouches for nothing: copied in with another song's backup it would vouch for that one
/// too. No file-system access.
std::filesystem::path recordURL(const std::filesystem::path& file);

/// Records `bytes`, a backup of the set `file` about to be put in place, as its song's own: the
/// song in `file`'s song folder, and also the songs of the folders named in `alsoAs` (the song's
/// name after a rename that is about to happen). Lines are only ever added, in one write. False
/// when the record could not be written (something that is no record stands in its place, or
/// the folder takes no file). Never throws.
bool recordBackup(const std::filesystem::path& file, std::string_view bytes, const std::vector<std::string>& alsoAs = {});

/// Whether `bytes` are recorded as a backup made of a set of the song of `file`, under the name
/// its song folder has now. Never throws.
bool isRecorded(const std::filesystem::path& file, std::string_view bytes);

/// For `bytes` not recorded as this song's backup (`isRecorded`): the folder of this library, as
/// it lies now, that the song folder's record names as the song they are a backup of (the
/// original of a copied song folder, whose record came along). None when the record names no
/// such folder. Never throws.
std::optional<std::filesystem::path> recordedAsAnotherFolders(const std::filesystem::path& file, std::string_view bytes);

/// The files a set's arrangement's audio clips play, by the absolute path the set stores.
std::set<std::filesystem::path> stemsOf(const ALSDocument& set);

/// The song folder a stem's stored path names: the folder holding its "_MultiTracks" folder,
/// or the song folder above it for a project folder (`SongLayout::librarySongFolder`). None for
/// a file in no stem folder. Names only.
std::optional<std::filesystem::path> songFolderNamedBy(const std::filesystem::path& stem);

/// For a backup of the set `file` that is not recorded: why it is not this song's, unless one
/// of `stems`, the files it plays, lies in this song's folder where the path says or where that
/// path lies once its song folder is taken to be in this library under the same name (a library
/// moved or copied since), or unless every one of them that lies in a song's stem folder is a
/// file at the same place in this song's folder (a song folder renamed by hand since) and no
/// folder of that name is in this library, where the path says or where the library now lies
/// (a copy of a song folder, whose original is still there). Looks only for those files and
/// folders on disk; never throws.
std::optional<std::string> notThisSongs(const std::filesystem::path& file, const std::set<std::filesystem::path>& stems);

}  // namespace selvy::SongBackup
