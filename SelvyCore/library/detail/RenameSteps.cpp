/*
 * Carries out planned renames, tries to undo them when one fails, and holds helpers for backups
 * and stem links. stepsOf turns moves into steps and gives a change of letter case a temporary
 * name to pass through. performSteps runs the steps in order and on a failure walks the finished
 * ones backwards, while finishStep completes one interrupted step by looking at what is on disk.
 * Renames go through FileMoves::renameNoReplace, and their internal MoveFailure is turned into a
 * RenameError before it reaches a caller.
 */
#include "library/detail/RenameSteps.h"

#include "foundation/FileError.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"
#include "library/SetIdentity.h"
#include "library/SongBackup.h"
#include "library/SongLayout.h"
#include "library/detail/FileMoves.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>

namespace selvy::SongRenamer::detail {

namespace fs = std::filesystem;

namespace {

/// A move that went wrong, with the system's reason.
struct MoveFailure {
    std::string reason;
};

/// A move whose paths differ only in letter case.
bool differsOnlyInCase(const fs::path& from, const fs::path& to)
{
    return from != to && Text::lower(normalForm(from).string()) == Text::lower(normalForm(to).string());
}

/// Whether the folder of `path` holds an entry of exactly that name (a volume that ignores
/// letter case answers for every spelling of it otherwise).
bool namedExactly(const fs::path& path)
{
    if (!entryExists(path)) return false;
    // A bare file name has an empty parent path, which stands for the current folder.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::vector<std::string> names = FolderListing::names(folder, {.skipHidden = false});
    return std::find(names.begin(), names.end(), path.filename().string()) != names.end();
}

void renameStep(const fs::path& from, const fs::path& to)
{
    // Counted before each rename, so a move through a temporary name counts as two steps.
    stopPointForTests();
    if (std::error_code error = FileMoves::renameNoReplace(from, to)) throw MoveFailure{error.message()};
}

void moveOne(const fs::path& from, const fs::path& to, const fs::path& via)
{
    if (from == to) return;
    // A rename that refuses to replace can find `to` taken by the very item it moves, so
    // "Song.als" first goes to `via` and from there to "song.als".
    if (!via.empty() && sameItem(from, to)) {
        renameStep(from, via);
        try {
            renameStep(via, to);
        } catch (const MoveFailure& failure) {
            // An empty error code means the item is back under its old name, and the first failure
            // is passed on unchanged. Otherwise the message gives the temporary name, the only one
            // under which the item can now be found.
            if (!FileMoves::renameNoReplace(via, from)) throw;
            throw MoveFailure{fmt::format("{}; it is now named “{}”", failure.reason, via.filename().string())};
        }
        return;
    }
    // On a volume that tells letter case apart both names can be distinct files: that one is
    // never replaced (the rename below refuses it).
    renameStep(from, to);
}

}  // namespace

std::vector<Step> stepsOf(const std::vector<Move>& moves)
{
    std::vector<Step> steps;
    for (const Move& move : moves) {
        Step step{move, {}};
        // The temporary name lies in the target's own folder, and the UUID keeps it from meeting
        // an existing entry. If the two spellings are separate files, `via` stays empty and the
        // plain rename refuses to replace.
        if (differsOnlyInCase(move.from, move.to) && sameItem(move.from, move.to)) step.via = move.to.parent_path() / (".rename-" + newUUID());
        steps.push_back(std::move(step));
    }
    return steps;
}

void stopPointForTests()
{
    // The variable is read once, and -1 turns stopping off. Counting starts at zero: a value of 2
    // kills the process just before its third rename. SIGKILL cannot be caught, so no undo runs,
    // as in a real crash.
    static const long stopAt = [] {
        const char* value = std::getenv("SELVYCORE_STOP_RENAME_AT_STEP");
        return value && *value ? std::strtol(value, nullptr, 10) : -1L;
    }();
    static std::atomic<long> taken{0};
    if (stopAt >= 0 && taken++ == stopAt) ::raise(SIGKILL);
}

void finishStep(const Step& step)
{
    const Move& move = step.move;
    try {
        // An entry under the temporary name means the first half was done, so only the second
        // rename is left.
        if (!step.via.empty() && entryExists(step.via)) {
            renameStep(step.via, move.to);
            return;
        }
        // Where letter case is ignored, entryExists would still find the old spelling after the
        // move is complete. Comparing the listed name exactly lets a finished step be called again
        // without effect.
        if (!namedExactly(move.from) || move.from == move.to) return;
        moveOne(move.from, move.to, step.via);
    } catch (const MoveFailure& failure) {
        throw RenameError::moveFailed(move.from, move.to, failure.reason);
    }
}

fs::path normalForm(const fs::path& path)
{
    std::error_code error;
    // Resolves links in the part of the path that exists; if that fails, the path is made absolute
    // and tidied as text only.
    fs::path resolved = fs::weakly_canonical(path, error);
    if (!error) return resolved;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

bool entryExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool sameItem(const fs::path& a, const fs::path& b)
{
    struct stat first{};
    struct stat second{};
    // Links are compared themselves, not their targets. The device is needed as well because inode
    // numbers repeat across volumes; two hard links to one file count as the same item.
    if (::lstat(a.c_str(), &first) != 0 || ::lstat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void performSteps(const std::vector<Step>& steps, bool* undoneWhole)
{
    if (undoneWhole) *undoneWhole = true;
    std::vector<const Step*> done;
    for (const Step& step : steps) {
        const Move& move = step.move;
        // A source that is not there is skipped and stays out of `done`, so an undo does not touch
        // it.
        if (!entryExists(move.from)) continue;
        try {
            moveOne(move.from, move.to, step.via);
            done.push_back(&step);
        } catch (const MoveFailure& failure) {
            // Put the earlier moves back so that a failed rename leaves the song as it was; what
            // cannot go back is named so that the user can finish it by hand.
            std::vector<std::string> stuck;
            // Backwards, because a later move can depend on an earlier one: a file renamed inside
            // a renamed folder must go back while the folder still has its new name.
            for (auto it = done.rbegin(); it != done.rend(); ++it) {
                const Step& back = **it;
                try {
                    moveOne(back.move.to, back.move.from, back.via);
                } catch (const MoveFailure&) {
                    stuck.push_back(fmt::format("“{}” to “{}”", back.move.to.string(), back.move.from.filename().string()));
                }
            }
            std::string message = failure.reason;
            if (!stuck.empty()) message += ". Rename back by hand: " + Text::join(stuck, ", ");
            // False only when an earlier move could not be put back; a failure that was fully
            // undone still throws but leaves this true.
            if (undoneWhole) *undoneWhole = stuck.empty();
            throw RenameError::moveFailed(move.from, move.to, message);
        }
    }
}

void performMoves(const std::vector<Move>& moves) { performSteps(stepsOf(moves)); }

void ensureBackup(const fs::path& file)
{
    try {
        (void)SongBackup::ensure(file);
    } catch (const std::exception& error) {
        throw RenameError::backupFailed(file, error.what());
    }
}

void recordBackupAcrossRename(const fs::path& set, const fs::path& finalSet)
{
    std::string bytes;
    try {
        // The backup must exist by now; if it cannot be read, the failure is reported as a backup
        // error.
        bytes = readFile(SongBackup::url(set));
    } catch (const std::exception& error) {
        throw RenameError::backupFailed(set, error.what());
    }
    const std::string renamedTo = SongLayout::librarySongFolder(finalSet).filename().string();
    if (!SongBackup::recordBackup(set, bytes, {renamedTo}))
        throw RenameError::backupFailed(set, fmt::format("its backup could not be recorded as this song\u2019s in \u201c{}\u201d: something that is "
                                                         "no record stands there, or the folder takes no new file. Move that aside, "
                                                         "then rename again.",
                                                         SongBackup::recordURL(set).string()));
}

std::optional<std::string> stemRelativePath(pugi::xml_node fileRef)
{
    std::optional<std::string> value = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "RelativePath"), "Value");
    // A link counts as a stem when its relative path contains "_MultiTracks" in exactly this case;
    // other samples give no value.
    if (!value || value->find("_MultiTracks") == std::string::npos) return std::nullopt;
    return value;
}

std::string lastComponent(std::string_view value)
{
    const size_t slash = value.rfind('/');
    return std::string(slash == std::string_view::npos ? value : value.substr(slash + 1));
}

std::string withLastComponent(std::string_view value, std::string_view name)
{
    // The folder part is kept up to and including the slash: "_MultiTracks/Song/a.wav" with
    // "b.wav" gives "_MultiTracks/Song/b.wav".
    const size_t slash = value.rfind('/');
    if (slash == std::string_view::npos) return std::string(name);
    return std::string(value.substr(0, slash + 1)) + std::string(name);
}

std::string relinkedStemName(std::string_view fileName, std::string_view oldShort, std::string_view newShort,
                             const fs::path& stemFolder)
{
    // The ordinary renaming is tried first and wins if that file exists. Otherwise everything
    // after the last bar is replaced: "Bass | Older.wav" with the new short name "New" is tried as
    // "Bass | New.wav". If that is not on disk either, the ordinary name is returned, so the
    // result need not exist.
    std::string name = oldShort == newShort ? std::string(fileName) : renameStemFile(fileName, oldShort, newShort);
    if (entryExists(stemFolder / name)) return name;
    const size_t bar = fileName.rfind(" | ");
    if (bar == std::string_view::npos) return name;
    // Taken from the part behind the bar, so a dot in the stem part, as in "Vox 1.2 | Song", is
    // not read as an extension.
    const std::string extension = fs::path(std::string(fileName.substr(bar + 3))).extension().string();
    std::string candidate = std::string(fileName.substr(0, bar + 3)) + std::string(newShort) + extension;
    if (candidate != name && entryExists(stemFolder / candidate)) return candidate;
    return name;
}

std::string newUUID() { return Uuid::random().text(); }

}  // namespace selvy::SongRenamer::detail
