#pragma once

#include "foundation/FileError.h"

#include <cstddef>
#include <optional>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

/// The ".bak" copy kept beside a song's set before the system first rewrites it. At most one
/// backup per file, holding the oldest copy: it is never overwritten or removed here.
namespace selvy {
class ALSDocument;
}

namespace selvy::SongBackup {

/// No backup could be made, so the set must not be rewritten. `what()` names the set and the
/// reason; `path()` is the backup's path.
class BackupError : public FileError {
public:
    using FileError::FileError;
};

/// The file steps a backup and a restore take, on disk by default. Tests replace single steps
/// to make them fail.
class Files {
public:
    virtual ~Files() = default;
    /// Copies the regular file `from` into `to`, an empty file just made beside its target and
    /// held locked while it is written, and flushes it. On failure `to` may hold part of the
    /// copy; the caller removes it.
    virtual std::error_code copyInto(const std::filesystem::path& from, const std::filesystem::path& to) const;
    /// Renames `from` to `to`; fails with `file_exists` when something is at `to`.
    virtual std::error_code renameNoReplace(const std::filesystem::path& from,
                                            const std::filesystem::path& to) const;
    /// Renames `from` over `to` in one step, replacing the file there.
    virtual std::error_code renameReplacing(const std::filesystem::path& from,
                                            const std::filesystem::path& to) const;
    /// Replaces what `to`, a file just made beside its target and held locked, holds by `bytes`,
    /// and flushes it. On failure `to` may hold part of them; the caller removes it.
    virtual std::error_code writeInto(const std::filesystem::path& to, std::string_view bytes) const;
};

/// The backup's path: the file's whole name with ".bak" appended ("a.als" gives "a.als.bak").
/// No file-system access.
std::filesystem::path url(const std::filesystem::path& file);

/// Every name a backup or a restore of `file` may give a file beside it: the backup, the
/// temporary copies both make, and the longest name of a file set aside. Names only; no
/// file-system access.
std::vector<std::string> namesWrittenBeside(const std::filesystem::path& file);

/// What `ensureChecked` did.
struct Ensured {
    std::filesystem::path backup;                   ///< the backup's path
    std::optional<std::filesystem::path> setAside;  ///< where a file that was no backup of this set went
    std::string setAsideReason;                     ///< why it was none ("it is no readable Live set (…)"); empty otherwise
};

/// Makes sure `file` has a backup and returns the backup's path. A backup made is recorded as
/// its song's own in the song folder (`recordBackup`). An existing backup file (or a link to one
/// inside the song folder) that is this song's (`isRecorded`, or for one made before records
/// were kept a set that plays a file of this song's folder: `notThisSongs`) is kept as it is.
/// One that is not (the set itself under a second name, larger than any set, or neither
/// recorded nor such a set) is renamed aside, never removed (`setAsideCopies`), and a real
/// backup is made. Throws `BackupError` when there is no backup afterwards: the file is
/// missing or unreadable, the copy failed (nothing half-written is left at the backup's path),
/// a folder or anything else that is not a file occupies the backup's path, the backup is a
/// link to a file outside the song folder (no copy of this set), or a bad backup could not be
/// set aside. Copies that killed backups of this file left beside it are removed first. With
/// nothing at the backup's path, the song's own backup that a rename stopped between moving the
/// set and moving its backup left under the set's other name (the one "….als.bak" beside it
/// whose set is gone and which is recorded as this song's) is renamed into place, not copied over.
[[nodiscard]] std::filesystem::path ensure(const std::filesystem::path& file, const Files& files = Files{});
/// `ensure`, saying what it set aside.
Ensured ensureChecked(const std::filesystem::path& file, const Files& files = Files{});
/// For a caller that hands the set to a rewrite which calls `ensure` itself before it writes:
/// makes the backup when there is none and fails as `ensure` does, and sets aside a backup that
/// is the set itself, but leaves telling whether an existing backup is one of this set to that
/// rewrite, which reads the set anyway.
[[nodiscard]] std::filesystem::path ensurePresent(const std::filesystem::path& file, const Files& files = Files{});

/// The files `ensure` set aside beside `file`'s backup (its name + ".set-aside", then
/// ".set-aside 2" …), sorted; empty when there are none.
std::vector<std::filesystem::path> setAsideCopies(const std::filesystem::path& file);

/// How a restore went.
enum class RestoreResult {
    noBackup,  ///< no backup file exists; the set was not touched
    restored,  ///< the set now equals the backup; the backup is still there
    failed,    ///< the copy or the swap failed; the set is as it was before the call
    refused,   ///< the backup is no readable Live set, not this song's, the set itself or a link out of the song folder; the set was not touched
};

/// A restore's result, with the sentence that says why for `failed` and `refused`.
struct RestoreReport {
    RestoreReport(RestoreResult ended = RestoreResult::noBackup, std::string why = {}, std::vector<std::string> notFound = {})
        : result(ended), problem(std::move(why)), stemsNotFound(std::move(notFound))
    {
    }
    RestoreResult result = RestoreResult::noBackup;
    /// Failed or refused: what was wrong, naming the backup, and what to do; empty otherwise.
    std::string problem;
    /// Restored: the file names of the stems the restored set plays that are neither where its
    /// links lead nor anywhere a rename of the song since put them, so those clips play nothing.
    std::vector<std::string> stemsNotFound;
    bool operator==(const RestoreReport&) const = default;
};

/// Puts the backup back in place of `file`. The backup is copied to a temporary file beside
/// the set, that copy is read as a Live set, and only a readable one is renamed over the set,
/// so the set is always either the backup or unchanged, never missing, half-written or
/// replaced by something Live cannot open; the backup stays as it is. A stem link of the copy
/// that leads to no file, because the song was renamed since, is pointed at the song's stem as
/// it is named now (`SongRenamer::relinkMovedStems`) before the copy goes in; nothing else of
/// it changes, and a link that no stem answers is named in `stemsNotFound`. A backup of the
/// song that a rename stopped part way left under the set's other name is taken back first, as
/// `ensure` takes it. A backup that nothing says is this song's (neither recorded nor playing a file
/// of its folder, `notThisSongs`) is refused, naming why, whether the set is there or not. A
/// backup that is the set itself under a second name, a link to a file outside the song folder
/// (`SongLayout::librarySongFolder`), or larger than any set, is refused without being read. Copies that killed restores and backups
/// of this file left beside it are removed first. Never throws.
RestoreReport restore(const std::filesystem::path& file, const Files& files = Files{});

/// Removes the temporary copies that a backup or a restore of `file` left beside it when its
/// process was killed ("." + the file's name + ".bak.partial-…" and ".restore-…"). One whose
/// writer still lives is never removed: the writer holds it locked (on a file system without
/// locks, one untouched for ten minutes counts as left behind). Returns how many were removed.
/// Never throws.
size_t removeLeftovers(const std::filesystem::path& file);
/// `removeLeftovers` for a caller that has listed the file's folder already: `names` are the
/// names of its entries, and only those that are such copies are looked at.
size_t removeLeftovers(const std::filesystem::path& file, const std::vector<std::string>& names);

}  // namespace selvy::SongBackup
