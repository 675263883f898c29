#pragma once

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <system_error>
#include <vector>

namespace selvy {
class ALSDocument;
}

/// Migrations of a song folder between its layouts, and repairs of the paths stored in sets
/// after folders moved. Each works as a plan (sets are loaded and edited in memory, counts
/// and reasons are reported, nothing on disk changes) or as an action. None of them throws:
/// every failure ends in a result that says so. A set is never written without its ".bak"
/// backup beside it, links to folders are never followed into, and a folder whose contents
/// cannot be listed is never removed.
namespace selvy::SongLayout {

/// Plan only, or carry out.
enum class Mode { plan, apply };

/// One set touched by a migration: its place (after the migration) and how many of its
/// references were (or would be) rewritten.
struct SessionRefs {
    std::filesystem::path url;
    int refs = 0;

    bool operator==(const SessionRefs&) const = default;
};

/// The file steps the migrations take, on disk by default. Tests replace single steps to make
/// them fail.
class MigrationFiles {
public:
    virtual ~MigrationFiles() = default;
    /// The folder's entries, hidden ones included, in byte order of their names; absent, with
    /// `error` set, when the folder cannot be listed in full.
    virtual std::optional<std::vector<std::filesystem::path>> list(const std::filesystem::path& folder,
                                                                   std::error_code& error) const;
    /// Renames `from` to `to`, never replacing anything at `to`. Returns the error.
    virtual std::error_code move(const std::filesystem::path& from, const std::filesystem::path& to) const;
    /// Makes the set's ".bak" backup unless one exists. Throws `SongBackup::BackupError`.
    virtual void backUp(const std::filesystem::path& set) const;
    /// Writes the document to `set` atomically. Throws `FileError` or `GzipError`.
    virtual void writeSet(const ALSDocument& document, const std::filesystem::path& set) const;
};

// ---- Flattening a nested song folder ---------------------------------------------------------

/// What a flattening did or would do.
struct Flattening {
    std::filesystem::path als;   ///< the set asked about
    std::filesystem::path from;  ///< the folder holding the set (the project folder when nested)
    std::filesystem::path to;    ///< the song folder (equal to `from` when the set is flat)
    std::vector<std::string> items;      ///< the project folder's visible entries, in byte order
    std::vector<SessionRefs> sessions;   ///< each set at its new place, in file-name order
    bool alreadyFlat = false;            ///< true when the set was not nested
    std::optional<std::string> skipped;  ///< why the song was left alone; absent on success

    bool operator==(const Flattening&) const = default;
};

/// Moves everything of the set's project folder up into the song folder, rewrites the sets'
/// file references for their new place and removes the emptied project folder. On any failure
/// after the moves began, the sets already written get their old bytes back and every move is
/// undone; `skipped` then says what could not be undone, if anything.
Flattening flatten(const std::filesystem::path& set, Mode mode, const MigrationFiles& files = MigrationFiles{});

/// Where a set that was flattened went: the song folder's set of that name, when the path is
/// a nested set that no longer exists and the song folder holds one. Absent otherwise.
std::optional<std::string> flattenedTwin(const std::string& setPath);

/// The folder's entries, hidden ones included, less ".DS_Store" and "._" AppleDouble files,
/// in byte order of their names. Empty when the folder cannot be listed.
std::vector<std::filesystem::path> visibleEntries(const std::filesystem::path& folder);

/// Rewrites the set's file references for a move of `oldFolder`'s contents into `newFolder`:
/// absolute paths inside the old folder move along, relative paths (type "1") are made
/// relative to the new folder. Returns how many `FileRef` elements changed.
int rewriteFileRefs(pugi::xml_node root, const std::filesystem::path& oldFolder,
                    const std::filesystem::path& newFolder);

/// One completed move of a migration.
struct Move {
    std::filesystem::path source;
    std::filesystem::path destination;

    bool operator==(const Move&) const = default;
};

/// Undoes a partial flattening: moves every destination back to its source, last move first,
/// then re-creates the removed "_MultiTracks" link (pointing at the project folder's). Returns
/// the sources that could not be put back (empty when all went back).
std::vector<std::filesystem::path> putBack(const std::vector<Move>& moves,
                                           const std::optional<std::filesystem::path>& removedLink,
                                           const std::filesystem::path& projectFolder,
                                           const MigrationFiles& files = MigrationFiles{});

// ---- Relocating old-layout stems beside the set -------------------------------------------------

/// What a relocation did or would do.
struct Relocation {
    std::filesystem::path als;           ///< the set asked about
    std::vector<SessionRefs> sessions;   ///< sets with references into the old stem folder
    std::filesystem::path from;          ///< the old stem folder (equal to `to` when flat)
    std::filesystem::path to;            ///< the stem folder beside the set
    std::optional<std::string> skipped;  ///< why the song was left alone; absent on success
    bool alreadyMoved = false;           ///< true when the stems already sit beside the set
    std::vector<std::string> missing;    ///< referenced stems absent from the old folder, sorted, once each

    bool operator==(const Relocation&) const = default;
};

/// Moves a nested song's old-layout stem folder (the song folder's "_MultiTracks") beside its
/// set and points every reference into it at the new place, relative to the set. With
/// `leaveLink` a link to the new folder is left at the old place. A failed write gives the sets
/// already written their old bytes back and moves the folder back.
Relocation relocate(const std::filesystem::path& set, Mode mode, bool leaveLink = false,
                    const MigrationFiles& files = MigrationFiles{});

/// The file name of the reference's target when that target lies directly in the folder
/// `oldStemsPath` (links resolved); absent otherwise, or when the name cannot be a file name.
std::optional<std::string> stemFileName(pugi::xml_node fileRef, const std::filesystem::path& set,
                                        const std::string& oldStemsPath);

/// The file's last path component when the file (links resolved, standardized) lies directly
/// in `folderPath` (compared exactly); absent otherwise.
std::optional<std::string> fileNameInFolder(const std::filesystem::path& file, const std::string& folderPath);

// ---- Repointing references after folders moved --------------------------------------------------

/// A folder's old and new place.
struct FolderMove {
    std::filesystem::path from;
    std::filesystem::path to;

    bool operator==(const FolderMove&) const = default;
};

/// A set that needed rewriting but was left as it was, and why.
struct SetFailure {
    std::filesystem::path url;
    std::string reason;

    bool operator==(const SetFailure&) const = default;
};

/// What a repointing did or would do.
struct Repointing {
    /// Sets rewritten (in plan mode: that would be), with the number of paths changed, in the
    /// order the walk met them. A set whose backup or write failed is not listed here.
    std::vector<SessionRefs> sets;
    /// Sets that needed rewriting but whose backup or write failed (apply mode only).
    std::vector<SetFailure> failed;

    bool operator==(const Repointing&) const = default;
};

/// Walks the tree under `root` (not into hidden entries, links to folders, stem, backup,
/// sample or project-info folders) and rewrites every stored `Path` that begins with a moved
/// folder's old path; the first matching move wins. Empty when there are no moves or the root
/// cannot be listed.
Repointing repointSets(const std::filesystem::path& root, const std::vector<FolderMove>& moves, Mode mode,
                       const MigrationFiles& files = MigrationFiles{});

/// Repoints the set's references into the User Library's legacy "Corvanta" folder at the
/// "SelvyCore" folder, for each file that exists only at its new place. Returns the number of
/// references repointed (in apply mode: written to disk); 0 when the set cannot be read, has
/// none, or could not be backed up or written.
int healOldUserLibraryPaths(const std::filesystem::path& set, Mode mode,
                            const MigrationFiles& files = MigrationFiles{});

}  // namespace selvy::SongLayout
