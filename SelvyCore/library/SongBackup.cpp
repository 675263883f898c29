#include "library/SongBackup.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/Limits.h"
#include "foundation/Text.h"
#include "library/SetIdentity.h"
#include "library/SongLayout.h"
#include "library/SongRenamer.h"
#include "library/detail/FileMoves.h"
#include "liveset/ALSDocument.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <set>
#include <unistd.h>

namespace selvy::SongBackup {

namespace fs = std::filesystem;

namespace {

using FileNames::isFile;

// What the temporary copies of `ensure` and `restore` are named for.
constexpr std::string_view kPartial = "partial";
constexpr std::string_view kRestoring = "restore";
// How many files a backup sets aside beside it at most ("….set-aside", then "….set-aside 2" …).
constexpr int kMaxSetAside = 100;

/// The `n`th name beside the backup for a file at its path that is none.
fs::path setAsideName(const fs::path& backup, int n)
{
    fs::path aside = backup;
    aside += n == 1 ? std::string(".set-aside") : ".set-aside " + std::to_string(n);
    return aside;
}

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

/// Whether `path` lies below `folder` (both canonical or both as given).
bool liesIn(const fs::path& path, const fs::path& folder)
{
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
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
    const fs::path folder = fs::canonical(SongLayout::librarySongFolder(fs::absolute(file, error)), error);
    if (error) return target;
    if (liesIn(target, folder)) return std::nullopt;
    return target;
}

std::string linkOutSentence(const fs::path& file, const fs::path& backup, const fs::path& target)
{
    return quoted(backup) + " is a link to " + quoted(target) + ", outside the song folder " +
           quoted(SongLayout::librarySongFolder(fs::absolute(file))) + ", so it is no copy of this set";
}

/// Whether the backup is the set itself under a second name (a link to it, symbolic or hard):
/// the set's rewrite would change it too, so it keeps nothing of the set as it was.
bool isTheSetItself(const fs::path& file, const fs::path& backup)
{
    std::error_code error;
    return fs::equivalent(file, backup, error) && !error;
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
    if (name.size() != prefix.size() + FileMoves::kTemporaryDigits || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string recordedAsAnotherSentence(const fs::path& folder)
{
    return "the song folder's record names it the backup of " + quoted(folder) + ", another song folder of this library";
}

/// Why the backup of `file` is no backup of it (larger than any set, not the copy made of this
/// song and no readable Live set, or not the copy made of this song and a set that plays no
/// file of this song's folder); none when it is one. The set itself is never read.
std::optional<std::string> noBackupOfThisSet(const fs::path& file, const fs::path& backup)
{
    std::error_code sizeError;
    const uintmax_t size = fs::file_size(backup, sizeError);
    if (sizeError) return std::nullopt;
    if (size > Limits::maxSetFileBytes) return "it holds " + std::to_string(size) + " bytes, more than any Live set";
    std::optional<ALSDocument> copy;
    try {
        const std::string bytes = readFile(backup);
        if (isRecorded(file, bytes)) return std::nullopt;
        if (const auto other = recordedAsAnotherFolders(file, bytes)) return recordedAsAnotherSentence(*other);
        copy = ALSDocument::loadBytes(bytes, backup.string());
        if (std::string_view(copy->root().name()) != "Ableton" || !copy->liveSet()) return "it holds XML but no Live set";
    } catch (const std::exception& error) {
        return std::string("it is no readable Live set (") + error.what() + ")";
    }
    return notThisSongs(file, stemsOf(*copy));
}

/// A name beside the backup, not taken, for a file at the backup's path that is none.
std::optional<fs::path> setAsidePath(const fs::path& backup)
{
    for (int n = 1; n <= kMaxSetAside; ++n) {
        const fs::path aside = setAsideName(backup, n);
        if (!somethingAt(aside)) return aside;
    }
    return std::nullopt;
}

/// A backup of this song that a rename stopped between moving the set and moving its backup
/// left under the set's other name: the one file beside the set named like a set's backup
/// ("….als.bak", no link) whose own set is gone and whose bytes are recorded as this song's
/// backup. None when there is no such file, or more than one.
std::optional<fs::path> backupLeftUnderAnotherName(const fs::path& file)
{
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string own = url(file).filename().string();
    std::optional<fs::path> found;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.kinds = FolderListing::Kinds::files})) {
        if (entry.isLink || entry.name == own || !Text::lower(entry.name).ends_with(".als.bak")) continue;
        if (somethingAt(fs::path(entry.path).replace_extension())) continue;  // the backup of a set that is there
        std::error_code sizeError;
        const uintmax_t size = fs::file_size(entry.path, sizeError);
        if (sizeError || size > Limits::maxSetFileBytes) continue;
        try {
            if (!isRecorded(file, readFile(entry.path))) continue;
        } catch (const std::exception&) {
            continue;
        }
        if (found) return std::nullopt;  // two such say nothing about which is this set's
        found = entry.path;
    }
    return found;
}

/// Puts the song's backup that a stopped rename left under the set's other name at the
/// backup's path, when nothing is there. Whether it did.
bool takeBackBackupLeftUnderAnotherName(const fs::path& file, const Files& files)
{
    if (somethingAt(url(file))) return false;
    const std::optional<fs::path> left = backupLeftUnderAnotherName(file);
    if (!left || files.renameNoReplace(*left, url(file))) return false;
    FileMoves::syncFolder(url(file).parent_path());
    return true;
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

std::error_code Files::writeInto(const fs::path& to, std::string_view bytes) const
{
    return FileMoves::writeInto(to, bytes);
}

fs::path url(const fs::path& file)
{
    fs::path backup = file;
    backup += ".bak";
    return backup;
}

std::vector<std::string> namesWrittenBeside(const fs::path& file)
{
    const fs::path backup = url(file);
    return {backup.filename().string(), FileMoves::temporarySibling(backup, std::string(kPartial)).filename().string(),
            FileMoves::temporarySibling(file, std::string(kRestoring)).filename().string(),
            setAsideName(backup, kMaxSetAside).filename().string()};
}

size_t removeLeftovers(const fs::path& file, const std::vector<std::string>& names)
{
    const std::string name = file.filename().string();
    if (name.empty()) return 0;
    // The names `FileMoves::temporarySibling` gives the copies of `ensure` and `restore`.
    const std::string partial = FileMoves::temporarySiblingPrefix(url(file), kPartial);
    const std::string restoring = FileMoves::temporarySiblingPrefix(file, kRestoring);
    size_t removed = 0;
    for (const std::string& entry : names)
        if ((isLeftoverName(entry, partial) || isLeftoverName(entry, restoring)) && removeLeftoverTemporary(file.parent_path() / entry))
            ++removed;
    return removed;
}

std::vector<fs::path> setAsideCopies(const fs::path& file)
{
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string prefix = url(file).filename().string() + ".set-aside";
    std::vector<fs::path> copies;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.skipHidden = false, .kinds = FolderListing::Kinds::all}))
        if (entry.name == prefix || entry.name.starts_with(prefix + " ")) copies.push_back(folder / entry.name);
    return copies;
}

size_t removeLeftovers(const fs::path& file)
{
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::vector<std::string> names;
    // A name near the limit gives up its end to the copies' marks: they begin with its start.
    const std::string partial = FileMoves::temporarySiblingPrefix(url(file), kPartial);
    const std::string restoring = FileMoves::temporarySiblingPrefix(file, kRestoring);
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.skipHidden = false, .kinds = FolderListing::Kinds::all}))
        if (entry.name.starts_with(partial) || entry.name.starts_with(restoring)) names.push_back(entry.name);
    return removeLeftovers(file, names);
}

namespace {

/// `ensureChecked`; an existing backup is held to the song only when `check` says so.
Ensured ensureBackup(const fs::path& file, bool check, const Files& files)
{
    const auto backup = url(file);
    Ensured ensured{backup, std::nullopt, {}};
    // The song's own backup left under another name by a rename that stopped part way is this
    // set's backup: a copy of the set as it is now would take its place.
    if (isFile(file)) (void)takeBackBackupLeftUnderAnotherName(file, files);
    if (isFile(backup)) {
        if (const auto target = linkOutOfSongFolder(file, backup))
            fail(file, backup, linkOutSentence(file, backup, *target) + "; remove the link and try again (a real backup is then made)");
        // A file that is no copy of this set would let the rewrite destroy the only copy of the
        // set as it was. It is set aside under a name of its own, never removed, and a real
        // backup is made; this song's own backup stays, however its set was edited since.
        const bool itself = isTheSetItself(file, backup);
        if (!check && !itself) return ensured;
        const std::optional<std::string> why =
            itself ? std::optional<std::string>("it is a link to the set itself, no copy of it") : noBackupOfThisSet(file, backup);
        if (!why) return ensured;
        if (!isFile(file)) fail(file, backup, "the set is missing or is not a file");
        const std::optional<fs::path> aside = setAsidePath(backup);
        if (!aside) fail(file, backup, quoted(backup) + " is no backup of this set (" + *why + ") and no free name was left to set it aside");
        if (const auto error = files.renameNoReplace(backup, *aside))
            fail(file, backup, quoted(backup) + " is no backup of this set (" + *why + ") and could not be set aside (" + error.message() + ")");
        ensured.setAside = *aside;
        ensured.setAsideReason = *why;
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
    const auto temp = FileMoves::temporarySibling(backup, std::string(kPartial));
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
        if (error == std::errc::file_exists && isFile(backup)) return ensured;
        fail(file, backup, "the copy could not be put in place (" + error.message() + ")");
    }
    FileMoves::syncFolder(backup.parent_path());
    // Recorded as this song's, so that it is never judged by what it holds. A record that cannot
    // be written leaves a backup judged as one made before records were kept, better than none.
    try {
        (void)recordBackup(file, readFile(backup));
    } catch (const std::exception&) {
    }
    return ensured;
}

}  // namespace

fs::path ensure(const fs::path& file, const Files& files)
{
    return ensureChecked(file, files).backup;
}

Ensured ensureChecked(const fs::path& file, const Files& files)
{
    return ensureBackup(file, true, files);
}

fs::path ensurePresent(const fs::path& file, const Files& files)
{
    return ensureBackup(file, false, files).backup;
}

RestoreReport restore(const fs::path& file, const Files& files)
{
    const auto backup = url(file);
    (void)takeBackBackupLeftUnderAnotherName(file, files);
    if (!isFile(backup)) return {RestoreResult::noBackup, {}};
    const std::string leftAlone = ", so the set was left as it is.";
    if (const auto target = linkOutOfSongFolder(file, backup))
        return {RestoreResult::refused, "The backup " + linkOutSentence(file, backup, *target) + leftAlone +
                                            " Remove the link; the set's next rewrite makes a real backup."};
    if (isTheSetItself(file, backup))
        return {RestoreResult::refused, "The backup " + quoted(backup) + " is a link to the set itself, no copy of it" + leftAlone +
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
    const auto temp = FileMoves::temporarySibling(file, std::string(kRestoring));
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
    std::optional<ALSDocument> restored;
    std::string copied;
    try {
        copied = readFile(temp);
        restored = ALSDocument::loadBytes(copied, backup.string());
        if (std::string_view(restored->root().name()) != "Ableton" || !restored->liveSet())
            throw FileError(backup, quoted(backup) + " holds XML but no Live set.");
    } catch (const std::exception& error) {
        return failed(RestoreResult::refused, "The backup " + quoted(backup) + " is not a readable Live set" + leftAlone + " " + error.what() +
                                                  " Remove that backup, or put a good copy of the set in its place and restore again.");
    }
    // Another song's set in place of this one would put the wrong song on stage: only what
    // says it is this song's is put back.
    std::optional<std::string> why;
    if (!isRecorded(file, copied)) {
        const std::optional<fs::path> other = recordedAsAnotherFolders(file, copied);
        why = other ? recordedAsAnotherSentence(*other) : notThisSongs(file, stemsOf(*restored));
    }
    if (why)
        return failed(RestoreResult::refused, "The backup " + quoted(backup) + " is not a backup of this song: " + *why +
                                                  (somethingAt(file) ? "; the set was left as it is." : "; it was not put in the set's place.") +
                                                  " Remove that backup, or put a copy of this song's own set in its place and restore again.");
    // The set as it was, playing the song's stems as a rename since has named and placed them;
    // the backup keeps the links it was made with.
    const SongRenamer::Relinked relinked = SongRenamer::relinkMovedStems(restored->root(), file);
    if (relinked.count > 0) {
        std::error_code error;
        try {
            error = files.writeInto(temp, restored->gzipped(backup.string()));
        } catch (const std::exception&) {
            error = std::make_error_code(std::errc::not_enough_memory);
        }
        if (error)
            return failed(RestoreResult::failed, "The copy of the backup " + quoted(backup) + " could not be pointed at the song's stems as they are named now (" +
                                                     error.message() + "); the set is as it was. Check the folder's permissions and free space, then restore again.");
    }
    if (const auto error = files.renameReplacing(temp, file))
        return failed(RestoreResult::failed, "The copy of the backup " + quoted(backup) + " could not take the set's place (" +
                                                 error.message() + "); the set is as it was. Check the folder's permissions, then restore again.");
    FileMoves::syncFolder(file.parent_path());
    return {RestoreResult::restored, {}, relinked.notFound};
}

}  // namespace selvy::SongBackup
