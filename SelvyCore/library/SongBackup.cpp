#include "library/SongBackup.h"

#include "foundation/FileNames.h"
#include "library/detail/FileMoves.h"

namespace selvy::SongBackup {

namespace fs = std::filesystem;

namespace {

using FileNames::isFile;

bool somethingAt(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

[[noreturn]] void fail(const fs::path& file, const fs::path& backup, const std::string& reason)
{
    throw BackupError(backup, "Could not back up \"" + file.string() + "\": " + reason + ".");
}

}  // namespace

std::error_code Files::copyToNewFile(const fs::path& from, const fs::path& to) const
{
    return FileMoves::copyToNewFile(from, to);
}

std::error_code Files::renameNoReplace(const fs::path& from, const fs::path& to) const
{
    return FileMoves::renameNoReplace(from, to);
}

std::error_code Files::renameReplacing(const fs::path& from, const fs::path& to) const
{
    return FileMoves::renameReplacing(from, to);
}

fs::path url(const fs::path& file)
{
    fs::path backup = file;
    backup += ".bak";
    return backup;
}

fs::path ensure(const fs::path& file, const Files& files)
{
    const auto backup = url(file);
    if (isFile(backup)) return backup;
    // A folder (or a dangling link) at the backup's path is no backup: saying there is one
    // would let the caller overwrite the only copy of the set.
    if (somethingAt(backup)) fail(file, backup, "\"" + backup.string() + "\" is in the way and is not a file");
    if (!isFile(file)) fail(file, backup, "the set is missing or is not a file");

    // The copy goes to a temporary name first, so that a copy cut short never poses as the
    // backup; the rename then refuses to replace a backup made meanwhile.
    const auto temp = FileMoves::temporarySibling(backup, "partial");
    if (const auto error = files.copyToNewFile(file, temp)) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        fail(file, backup, "the copy failed (" + error.message() + ")");
    }
    if (const auto error = files.renameNoReplace(temp, backup)) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        if (error == std::errc::file_exists && isFile(backup)) return backup;
        fail(file, backup, "the copy could not be put in place (" + error.message() + ")");
    }
    FileMoves::syncFolder(backup.parent_path());
    return backup;
}

RestoreResult restore(const fs::path& file, const Files& files)
{
    const auto backup = url(file);
    if (!isFile(backup)) return RestoreResult::noBackup;

    // Copy, then swap in one rename: the set is never removed before its replacement is
    // complete on disk, and the backup itself is never moved.
    const auto temp = FileMoves::temporarySibling(file, "restore");
    std::error_code ignored;
    if (files.copyToNewFile(backup, temp)) {
        fs::remove(temp, ignored);
        return RestoreResult::failed;
    }
    if (files.renameReplacing(temp, file)) {
        fs::remove(temp, ignored);
        return RestoreResult::failed;
    }
    FileMoves::syncFolder(file.parent_path());
    return RestoreResult::restored;
}

}  // namespace selvy::SongBackup
