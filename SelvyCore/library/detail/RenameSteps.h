#pragma once

#include "library/SongRenamer.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// The file and link steps the song rename and the stem-name repair share.
namespace selvy::SongRenamer::detail {

/// What parts a stem's file name: its part ("Bass"), then the song's short name.
inline constexpr std::string_view kBar = " | ";

/// The path with symbolic links resolved and "." / ".." removed, as far as it exists; the
/// lexically normal absolute path when that fails.
std::filesystem::path normalForm(const std::filesystem::path& path);

/// True when a directory entry of any kind (a dangling link among them) is at the path.
bool entryExists(const std::filesystem::path& path);

/// True when both paths name one and the same file-system object (same device and inode,
/// links not followed); false when either is missing. On a volume that ignores letter case
/// "a.wav" and "A.wav" are the same item.
bool sameItem(const std::filesystem::path& a, const std::filesystem::path& b);

/// Performs the moves in order. A missing source is skipped. A destination that exists is
/// never replaced, unless it is the source itself under another letter case (which goes
/// through a ".rename-UUID" name). When a move fails, the moves done before it are undone in
/// reverse order and `RenameError::moveFailed` is thrown; its message names anything that
/// could not be put back.
void performMoves(const std::vector<Move>& moves);

/// Makes the file's ".bak" unless one exists; throws `RenameError::backupFailed` otherwise.
void ensureBackup(const std::filesystem::path& file);

/// Records the backup of `set` (which `ensureBackup` made sure of) as the song's own under its
/// song folder's name now and under the one it has once the set is at `finalSet`, before
/// anything moves: what the rename moves as the song's backup stays vouched for as the song's,
/// wherever the rename stops. Throws `RenameError::backupFailed` when it cannot be recorded.
void recordBackupAcrossRename(const std::filesystem::path& set, const std::filesystem::path& finalSet);

/// The first "RelativePath" child's "Value" of a file reference when it mentions
/// "_MultiTracks"; absent otherwise.
std::optional<std::string> stemRelativePath(pugi::xml_node fileRef);

/// The last "/"-separated component of a relative path.
std::string lastComponent(std::string_view value);

/// The relative path with its last component replaced by `name` (just `name` when it has no
/// folder part).
std::string withLastComponent(std::string_view value, std::string_view name);

/// The name a stem link should carry after the short name went from `oldShort` to
/// `newShort` (`renameStemFile`). When no file of that name is in `stemFolder` but one named
/// after `newShort` is ("Click | " + newShort + ".wav"), that one: what a rename that
/// stopped after its moves, or a hand-made rename, leaves the set's links to find.
std::string relinkedStemName(std::string_view fileName, std::string_view oldShort, std::string_view newShort,
                             const std::filesystem::path& stemFolder);

/// A random version-4 UUID in upper-case canonical text.
std::string newUUID();

}  // namespace selvy::SongRenamer::detail
