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

/// One move as it is carried out: the planned move and, for an item renamed only in letter case
/// on a volume that ignores letter case (where the new name is the item itself), the hidden
/// name in its folder it passes through; empty when it moves in one step.
struct Step {
    Move move;
    std::filesystem::path via;
};

/// The moves as steps, each hidden name chosen now ("." + "rename-" + a new UUID beside the
/// destination) for a move whose destination is already the item itself. A move to a name that
/// differs only in letter case and is free (a volume that tells case apart) takes one step.
std::vector<Step> stepsOf(const std::vector<Move>& moves);

/// Performs the steps in order. A missing source is skipped. A destination that exists is
/// never replaced, unless it is the source itself under another letter case (which goes
/// through the step's hidden name). When a move fails, the moves done before it are undone in
/// reverse order and `RenameError::moveFailed` is thrown; its message names anything that
/// could not be put back, and `undoneWhole` (when given) says whether everything went back.
void performSteps(const std::vector<Step>& steps, bool* undoneWhole = nullptr);

/// `performSteps` of `stepsOf` the moves.
void performMoves(const std::vector<Move>& moves);

/// Brings one step that a stopped rename may have left undone, or half done, to its end: an
/// item under the step's hidden name goes on to its destination; an item still at its source
/// (by its exact name) is moved; anything else counts as done. Throws `RenameError::moveFailed`.
void finishStep(const Step& step);

/// Where a test makes the machine stop: before each file step of a rename and before its set
/// is rewritten. When the process's environment names a step number in
/// "SELVYCORE_STOP_RENAME_AT_STEP", the process is killed at that step (0 is the first), as a
/// power cut would stop it. Does nothing otherwise.
void stopPointForTests();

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
