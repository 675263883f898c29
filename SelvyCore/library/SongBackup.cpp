#include "library/SongBackup.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/Limits.h"
#include "library/SongLayout.h"
#include "library/detail/FileMoves.h"
#include "liveset/ALSDocument.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <unistd.h>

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

std::string quoted(const fs::path& path)
{
    return "\"" + path.string() + "\"";
}

/// Where a backup that is a link leads, when that is outside the file's song folder: such a
/// link stands for some other file, never for a copy of this set. None for a backup that is no
/// link, or a link that stays inside.
std::optional<fs::path> linkOutOfSongFolder(const fs::path& file, const fs::path& backup)
{
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(backup, error))) return std::nullopt;
    const fs::path target = fs::canonical(backup, error);
    if (error) return std::nullopt;  // leads nowhere: no backup at all
    const fs::path folder = fs::canonical(SongLayout::songFolder(fs::absolute(file, error)), error);
    if (error) return target;
    const auto [folderEnd, targetAt] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
    if (folderEnd == folder.end() && targetAt != target.end()) return std::nullopt;
    return target;
}

std::string linkOutSentence(const fs::path& file, const fs::path& backup, const fs::path& target)
{
    return quoted(backup) + " is a link to " + quoted(target) + ", outside the song folder " +
           quoted(SongLayout::songFolder(fs::absolute(file))) + ", so it is no copy of this set";
}

/// Closes the descriptor of a locked temporary file however the step that made it ends.
struct HeldFile {
    int fd = -1;
    ~HeldFile()
    {
        if (fd >= 0) ::close(fd);
    }
};

bool isLeftoverName(const std::string& name, const std::string& prefix)
{
    constexpr size_t kSuffixLength = 12;  // the random part of a temporary sibling's name
    if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::error_code Files::copyInto(const fs::path& from, const fs::path& to) const
{
    return FileMoves::copyInto(from, to);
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

size_t removeLeftovers(const fs::path& file, const std::vector<std::string>& names)
{
    const std::string name = file.filename().string();
    if (name.empty()) return 0;
    // The names `FileMoves::temporarySibling` gives the copies of `ensure` and `restore`.
    const std::string partial = "." + name + ".bak.partial-";
    const std::string restoring = "." + name + ".restore-";
    size_t removed = 0;
    for (const std::string& entry : names)
        if ((isLeftoverName(entry, partial) || isLeftoverName(entry, restoring)) && removeLeftoverTemporary(file.parent_path() / entry))
            ++removed;
    return removed;
}

size_t removeLeftovers(const fs::path& file)
{
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::vector<std::string> names;
    const std::string hidden = "." + file.filename().string() + ".";
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.skipHidden = false, .kinds = FolderListing::Kinds::all}))
        if (entry.name.starts_with(hidden)) names.push_back(entry.name);
    return removeLeftovers(file, names);
}

fs::path ensure(const fs::path& file, const Files& files)
{
    const auto backup = url(file);
    if (isFile(backup)) {
        if (const auto target = linkOutOfSongFolder(file, backup))
            fail(file, backup, linkOutSentence(file, backup, *target) + "; remove the link and try again (a real backup is then made)");
        return backup;
    }
    // A folder (or a dangling link) at the backup's path is no backup: saying there is one
    // would let the caller overwrite the only copy of the set.
    if (somethingAt(backup)) fail(file, backup, "\"" + backup.string() + "\" is in the way and is not a file");
    if (!isFile(file)) fail(file, backup, "the set is missing or is not a file");
    (void)removeLeftovers(file);

    // The copy goes to a temporary name first, so that a copy cut short never poses as the
    // backup; the rename then refuses to replace a backup made meanwhile. The temporary file is
    // locked while it is written, so a listing that sweeps up the copies of killed backups
    // leaves it alone.
    const auto temp = FileMoves::temporarySibling(backup, "partial");
    const HeldFile held{createWriterLockedFile(temp, 0600)};
    const std::error_code createError(held.fd < 0 ? errno : 0, std::generic_category());
    if (held.fd < 0) fail(file, backup, "no file could be made beside it (" + createError.message() + ")");
    if (const auto error = files.copyInto(file, temp)) {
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

RestoreReport restore(const fs::path& file, const Files& files)
{
    const auto backup = url(file);
    if (!isFile(backup)) return {RestoreResult::noBackup, {}};
    const std::string leftAlone = ", so the set was left as it is.";
    if (const auto target = linkOutOfSongFolder(file, backup))
        return {RestoreResult::refused, "The backup " + linkOutSentence(file, backup, *target) + leftAlone +
                                            " Remove the link; the set's next rewrite makes a real backup."};
    std::error_code sizeError;
    const uintmax_t bytes = fs::file_size(backup, sizeError);
    if (!sizeError && bytes > Limits::maxSetFileBytes)
        return {RestoreResult::refused, "The backup " + quoted(backup) + " holds " + std::to_string(bytes) +
                                            " bytes, more than any Live set" + leftAlone +
                                            " Remove it, or put a good copy of the set in its place and restore again."};
    (void)removeLeftovers(file);

    // Copy, read the copy as a set, then swap it in with one rename: the set is never removed
    // before its replacement is complete on disk, nothing Live cannot open takes its place, and
    // the backup itself is never moved. What is read is the copy that goes in, not the backup,
    // which could change in between.
    const auto temp = FileMoves::temporarySibling(file, "restore");
    const HeldFile held{createWriterLockedFile(temp, 0600)};
    const std::error_code createError(held.fd < 0 ? errno : 0, std::generic_category());
    auto failed = [&](RestoreResult result, std::string problem) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return RestoreReport{result, std::move(problem)};
    };
    if (held.fd < 0)
        return {RestoreResult::failed, "No copy of the backup " + quoted(backup) + " could be made beside the set (" + createError.message() +
                                           "); the set is as it was. Check the folder's permissions and free space, then restore again."};
    if (const auto error = files.copyInto(backup, temp))
        return failed(RestoreResult::failed, "The backup " + quoted(backup) + " could not be copied beside the set (" + error.message() +
                                                 "); the set is as it was. Check the folder's permissions and free space, then restore again.");
    try {
        const ALSDocument document = ALSDocument::loadBytes(readFile(temp), backup.string());
        if (std::string_view(document.root().name()) != "Ableton" || !document.liveSet())
            throw FileError(backup, quoted(backup) + " holds XML but no Live set.");
    } catch (const std::exception& error) {
        return failed(RestoreResult::refused, "The backup " + quoted(backup) + " is not a readable Live set" + leftAlone + " " + error.what() +
                                                  " Remove that backup, or put a good copy of the set in its place and restore again.");
    }
    if (const auto error = files.renameReplacing(temp, file))
        return failed(RestoreResult::failed, "The copy of the backup " + quoted(backup) + " could not take the set's place (" +
                                                 error.message() + "); the set is as it was. Check the folder's permissions, then restore again.");
    FileMoves::syncFolder(file.parent_path());
    return {RestoreResult::restored, {}};
}

}  // namespace selvy::SongBackup
