#pragma once

#include "foundation/FileError.h"

#include <filesystem>
#include <system_error>

/// The ".bak" copy kept beside a song's set before the system first rewrites it. At most one
/// backup per file, holding the oldest copy: it is never overwritten or removed here.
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
    /// Copies the regular file `from` into the new file `to` and flushes it; a failed copy
    /// leaves nothing at `to`.
    virtual std::error_code copyToNewFile(const std::filesystem::path& from,
                                          const std::filesystem::path& to) const;
    /// Renames `from` to `to`; fails with `file_exists` when something is at `to`.
    virtual std::error_code renameNoReplace(const std::filesystem::path& from,
                                            const std::filesystem::path& to) const;
    /// Renames `from` over `to` in one step, replacing the file there.
    virtual std::error_code renameReplacing(const std::filesystem::path& from,
                                            const std::filesystem::path& to) const;
};

/// The backup's path: the file's whole name with ".bak" appended ("a.als" gives "a.als.bak").
/// No file-system access.
std::filesystem::path url(const std::filesystem::path& file);

/// Makes sure `file` has a backup and returns the backup's path. An existing backup file (or a
/// link to one) is kept as it is. Throws `BackupError` when there is no backup afterwards: the
/// file is missing or unreadable, the copy failed (nothing half-written is left at the backup's
/// path), or a folder or anything else that is not a file occupies the backup's path.
[[nodiscard]] std::filesystem::path ensure(const std::filesystem::path& file, const Files& files = Files{});

/// How a restore went.
enum class RestoreResult {
    noBackup,  ///< no backup file exists; the set was not touched
    restored,  ///< the set now equals the backup; the backup is still there
    failed,    ///< the copy or the swap failed; the set is as it was before the call
};

/// Puts the backup back in place of `file`. The backup is copied to a temporary file beside
/// the set and renamed over it, so the set is always either the backup or unchanged, never
/// missing or half-written; the backup stays. Never throws.
RestoreResult restore(const std::filesystem::path& file, const Files& files = Files{});

}  // namespace selvy::SongBackup
