#pragma once

#include "library/LibraryConverter.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
struct Environment;
}

/// Renaming a converted song: every file and folder named after it (stems and their ".asd"
/// files, the set, its backup and card, the project and song folders) and every sample link
/// in its set, planned in full first, then carried out. Also the alignment of a set's stem
/// names with its session name. Stateless; synchronous on the calling thread; no locking
/// against other writers of the same song.
namespace selvy::SongRenamer {

/// One planned move of a file or folder.
struct Move {
    std::filesystem::path from;
    std::filesystem::path to;
    /// "stem", "stem analysis", "session", "session backup", "song card", "file",
    /// "project folder" or "song folder".
    std::string kind;

    bool operator==(const Move&) const = default;
};

/// Everything a rename would change, computed without touching anything.
struct Plan {
    std::filesystem::path als;         ///< the set the plan was made for
    std::filesystem::path songFolder;  ///< the set's folder, or its parent for a set in a project folder
    std::string oldShort;              ///< the set's session name
    std::string newShort;              ///< the short name of the new naming data
    std::string oldFolderName;
    std::string newFolderName;
    std::vector<Move> moves;           ///< in the order they are performed
    /// Sample links the rewrite repoints: references mentioning the old short name, or, when
    /// the short name stays, stem references that no longer match a file on disk but will
    /// once relinked (what an interrupted rename leaves behind).
    int sampleRefs = 0;
    std::filesystem::path finalALS;    ///< where the set will be after the moves
    std::vector<std::filesystem::path> collisions;  ///< destinations taken by other items

    /// True when nothing would move, no link would change and the folder keeps its name.
    bool isNoOp() const { return moves.empty() && sampleRefs == 0 && oldFolderName == newFolderName; }
    size_t fileCount() const { return moves.size(); }

    bool operator==(const Plan&) const = default;
};

/// Why a rename or stem repair stopped. `what()` is the sentence the user reads.
class RenameError : public std::runtime_error {
public:
    enum class Kind { collision, moveFailed, sessionRewriteFailed, declined, notALibrarySong, backupFailed };

    /// "Already exists: " and the last path components joined by ", ".
    static RenameError collision(std::vector<std::filesystem::path> urls);
    /// "Couldn't rename “NAME”: " and the message.
    static RenameError moveFailed(std::filesystem::path from, std::filesystem::path to, std::string message);
    /// The files moved but the set could not be rewritten; a new plan repairs the links.
    static RenameError sessionRewriteFailed(std::string message);
    /// The message itself.
    static RenameError declined(std::string message);
    /// A set outside a converted song folder (the case in which `plan` gives nothing).
    static RenameError notALibrarySong();
    /// The set's ".bak" could not be made, so nothing was changed.
    static RenameError backupFailed(std::filesystem::path file, std::string message);

    Kind kind() const { return m_kind; }
    /// The text the user reads (the same as `what()`).
    std::string description() const { return what(); }
    /// The destinations of `collision`; the from and to of `moveFailed` (in that order); the
    /// set of `backupFailed`; empty otherwise.
    const std::vector<std::filesystem::path>& urls() const { return m_urls; }
    /// The payload text of `moveFailed`, `sessionRewriteFailed`, `declined` and `backupFailed`.
    const std::string& message() const { return m_message; }

private:
    RenameError(Kind kind, const std::string& text, std::vector<std::filesystem::path> urls, std::string message);

    Kind m_kind;
    std::vector<std::filesystem::path> m_urls;
    std::string m_message;
};

/// What a rename would do to the set's song. Absent when the set lies neither in a project
/// folder of a song folder (`SongLayout::isProjectInSongFolder`) nor in a song folder whose name
/// holds " | ". Reads two folder listings and, to
/// count sample links, the set; writes nothing; never throws (unreadable folders count as
/// empty, an unreadable set as holding no links). `userLibrary` holds the artist initials.
std::optional<Plan> plan(const std::filesystem::path& setFile, const LibraryConverter::Meta& meta,
                         const std::filesystem::path& userLibrary);

/// Why the plan must not be started, in a sentence; none when it may. A plan is refused when
/// its moves would leave the set behind (not at `finalALS` once they are done, as a set named
/// "Song.ALS" would be: the rest of the song would move and the rewrite find no set), or when a name it gives, or that the renamed song's set, backup
/// and its copies, card or folders would carry, is longer than a file name can be
/// (`SongNameRoom::problem`). Names only; no file-system access.
std::optional<std::string> refusal(const Plan& plan, const LibraryConverter::Meta& meta);

/// Carries out a plan made from the same naming data: refuses when a destination is taken or
/// the plan is refused (`refusal`, before anything is written),
/// makes the set's ".bak" (an existing one of this song's is kept and moves along) and records
/// it as the song's under its folder's name now and after the rename, records the rename in the
/// library (`finishStopped` finishes it from there when the machine stops part way), performs
/// the moves (undoing the earlier ones when one fails) and rewrites the set at its final place:
/// stem links, clip and track names, SONG TITLE clips and title locators. Returns `finalALS`.
/// Throws `RenameError`; after `sessionRewriteFailed` a fresh plan of the moved set repairs
/// its links. The environment's settings give the title fields, and it locates the song card.
std::filesystem::path apply(const Plan& plan, const LibraryConverter::Meta& meta, const Environment& environment);

/// A rename that had stopped part way (the machine stopped, the process was killed), as
/// `finishStopped` found it.
struct FinishedRename {
    std::filesystem::path set;       ///< the set the rename was started for
    std::filesystem::path finalSet;  ///< where the set is once the rename is finished
    std::vector<Move> moves;         ///< the rename's moves, in the order they were made
    /// Why it could not be finished (a move refused, the set not rewritten), in a sentence; empty
    /// when it was. A rename whose moves could not all be done stays recorded.
    std::string problem;
};

/// Finishes every rename of a song of `library` (the folder that holds the song folders) that
/// stopped part way: a rename records what it will do in a hidden file of the library (".selvycore-rename-…") before
/// its first move, and removes it once the set is rewritten. From that record the moves not yet
/// done are done, an item left under a step's hidden name goes on to its new name, and the set is
/// rewritten at its final place as the rename would have. A record whose rename is still at work
/// (in this or another process) is left alone; one that was never written whole (nothing moved
/// yet) is removed. The caller rebuilds the card of each song finished. Never throws.
std::vector<FinishedRename> finishStopped(const std::filesystem::path& library, const Environment& environment);

/// The library a rename of `setFile` keeps its record in: the folder that holds its song folder.
std::filesystem::path recordLibrary(const std::filesystem::path& setFile);

/// The stem naming rule: the text after the last " | " of `fileName` has its leading
/// `oldShort` replaced by `newShort` ("Click | Song - AB.wav" gives "Click | Song - CD.wav").
/// The name is returned unchanged when it has no " | " or that text does not begin with
/// `oldShort` (case-sensitive).
std::string renameStemFile(std::string_view fileName, std::string_view oldShort, std::string_view newShort);

/// How many file references of the set mention `oldShort` in their relative path or else
/// their path. 0 when the set cannot be read.
int countSampleRefs(const std::filesystem::path& setFile, std::string_view oldShort);

/// What `relinkMovedStems` did.
struct Relinked {
    int count = 0;                      ///< the links repointed
    std::vector<std::string> notFound;  ///< the file names of the links no stem answers, each once, sorted
};

/// Points every stem link of the set at `setFile` that leads to no file, neither at its path
/// nor at its relative path from the set's folder, at the song's stem of that part as the
/// song's stems are named and placed now (what a rename of the song since the set was saved
/// left behind): the same name in the song's stem folder; else the file the rename made of the
/// link's own name (the short name the links were named after read from the stems that answer
/// them, so a second take "Pad | Old - AB (alt).wav" leads to "Pad | New - AB (alt).wav" and a
/// link whose file is gone stays so); else, for a link that was named otherwise, the part's stem
/// named after the set's session name, else the one stem of that part with the same extension.
/// Its relative path then leads there from the set's folder. A link that leads to a file of the song's own folder stays as
/// it is (one into another song's folder leads nowhere here); a gone file named after the song as its folder names it now is
/// answered by no other take. One that no stem answers stays as it is and is named. Lists the stems once; never throws.
Relinked relinkMovedStems(pugi::xml_node root, const std::filesystem::path& setFile);

/// Names every clip that plays a stem of "_MultiTracks" after the stem's file (without its
/// extension), and renames tracks named after the short-name part the stems left behind.
/// Returns the number of names changed. Never throws.
int repairDisplayNames(pugi::xml_node root);

/// Loads the set, repairs its names and, when any changed, makes its ".bak" (kept when it
/// exists) and saves it. Returns the number of names changed. Throws the set's read or
/// write error, `sessionRewriteFailed` ("no root element") or `backupFailed`.
int repairDisplayNames(const std::filesystem::path& setFile);

/// Brings the names of the stems the set references in line with its session name
/// ("Click | Old.wav" becomes "Click | Song - AB.wav", with its ".asd"). Returns the moves,
/// kinds "stem" and "stem analysis". With `apply` false nothing is written; otherwise the
/// set's ".bak" is made, the moves are performed (undone again when one fails) and the set is
/// relinked, its names repaired and saved. Throws `RenameError` (`declined`, `collision`,
/// `moveFailed`, `backupFailed`, `sessionRewriteFailed`) or the set's read or write error.
std::vector<Move> repairStemNames(const std::filesystem::path& setFile, bool apply,
                                  const std::filesystem::path& userLibrary);

}  // namespace selvy::SongRenamer
