/*
 * Moves a nested song's project folder up into its song folder and keeps the file references in
 * its sets valid. The work runs in phases: checks that only read, loading and rewriting each set
 * in memory, backups, moves, writing the sets at their new places, then clearing litter and the
 * emptied folder. A plan stops before the backups, so it reports the same items and counts without
 * touching the disk. Once moves begin, the list of completed moves and the list of written sets
 * are what a failure uses to unwind.
 */
#include "library/SongLayoutMigrations.h"

#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "library/SongLayout.h"
#include "library/detail/MigrationSteps.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <map>

namespace selvy::SongLayout {

namespace fs = std::filesystem;
using detail::standardized;

namespace {

using detail::nameOf;

// Entries dropped here neither block a flattening as collisions nor show up among its items; the
// project folder's litter is dealt with after the sets are written.
std::vector<fs::path> withoutLitter(std::vector<fs::path> entries)
{
    std::erase_if(entries, [](const fs::path& entry) { return detail::isFinderLitter(nameOf(entry)); });
    return entries;
}

/// The link's target, resolved all the way and standardized; absent when it cannot be resolved.
std::optional<std::string> resolved(const fs::path& path)
{
    std::error_code ec;
    const auto real = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return standardized(real);
}

/// What to say after a put-back: that everything went back, or what stayed where it was.
std::string putBackNote(const std::vector<fs::path>& notBack)
{
    if (notBack.empty()) return "; put back";
    std::vector<std::string> names;
    for (const auto& path : notBack) names.push_back(nameOf(path));
    return "; couldn't put back " + Text::join(names, ", ");
}

// Meant to follow the put-back note, hence the leading semicolon; empty when there is nothing to
// add.
std::string undoNote(const std::vector<std::string>& notUndone)
{
    if (notUndone.empty()) return "";
    return "; couldn't undo the rewrite of " + Text::join(notUndone, ", ");
}

// A failed listing looks like an empty folder here, so flatten lists the project folder itself,
// where that difference matters.
std::vector<fs::path> visible(const MigrationFiles& files, const fs::path& folder)
{
    std::error_code error;
    auto entries = files.list(folder, error);
    if (!entries) return {};
    return withoutLitter(std::move(*entries));
}

// A set on its way up: `old` is what gets loaded and backed up, `destination` is where the edited
// document is written after the moves. `loaded` also holds the original bytes, which a failed run
// needs again.
struct WorkingSet {
    fs::path old;
    fs::path destination;
    detail::LoadedSet loaded;
    int refs = 0;
};

}  // namespace

std::vector<fs::path> visibleEntries(const fs::path& folder)
{
    return visible(MigrationFiles{}, folder);
}

int rewriteFileRefs(pugi::xml_node root, const fs::path& oldFolder, const fs::path& newFolder)
{
    const std::string oldPath = standardized(oldFolder);
    const std::string newPath = standardized(newFolder);
    // The slash limits matches to what lies inside the folder: with "/L/Song/X Project" moving,
    // "/L/Song/X Project 2/a.wav" must stay as it is.
    const std::string oldPrefix = oldPath + "/";
    auto moved = [&](std::string path) {
        // The remainder keeps its leading slash: "/L/Song/X Project/Samples/a.wav" moved to
        // "/L/Song" becomes "/L/Song/Samples/a.wav".
        if (path.starts_with(oldPrefix)) path = newPath + path.substr(oldPath.size());
        return path;
    };

    int count = 0;
    for (const auto& fileRef : XMLElement::descendantsNamed(root, "FileRef")) {
        bool changed = false;

        const auto pathElement = XMLElement::firstChildNamed(fileRef, "Path");
        const auto stored = XMLElement::attributeValue(pathElement, "Value");
        // A relative text in an absolute-path slot names no place this move can know about.
        if (stored && stored->starts_with('/')) {
            const auto rewritten = moved(standardized(*stored));
            // Compared with the stored text, not the standardized one, so a path that
            // standardizing alone alters is also rewritten and counted.
            if (rewritten != *stored) {
                XMLElement::setAttributeValue(pathElement, "Value", rewritten);
                changed = true;
            }
        }

        const auto type = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "RelativePathType"), "Value");
        const auto relativeElement = XMLElement::firstChildNamed(fileRef, "RelativePath");
        const auto relative = XMLElement::attributeValue(relativeElement, "Value");
        if (type == "1" && relative && !relative->empty()) {
            // Resolved against the old folder, moved, then expressed from the new one. With
            // "/L/Song/X Project" going to "/L/Song", "../_MultiTracks/a.wav" stands for
            // "/L/Song/_MultiTracks/a.wav" and becomes "_MultiTracks/a.wav", while "Samples/a.wav"
            // moves along with the set and keeps its text.
            const auto target = moved(standardized(fs::path(oldPath + "/" + *relative)));
            const auto rewritten = relativePathFrom(newPath, target);
            if (rewritten != *relative) {
                XMLElement::setAttributeValue(relativeElement, "Value", rewritten);
                changed = true;
            }
        }

        // One per reference, even when both its absolute and its relative path changed.
        if (changed) ++count;
    }
    return count;
}

std::vector<fs::path> putBack(const std::vector<Move>& moves, const std::optional<fs::path>& removedLink,
                              const fs::path& projectFolder, const MigrationFiles& files)
{
    std::vector<fs::path> notBack;
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        // A returned error means the entry stayed at its destination; the loop goes on, so one
        // failure does not strand the others.
        if (files.move(move->destination, move->source)) notBack.push_back(move->source);
    }
    if (removedLink) {
        std::error_code ignored;
        // Comes after the moves because the project's own stem folder may occupy the link's place
        // until it has gone back. If it could not go back, creating the link fails on the taken
        // name and that folder is left alone.
        fs::create_directory_symlink(stemsDirOfProject(projectFolder), *removedLink, ignored);
    }
    return notBack;
}

Flattening flatten(const fs::path& set, Mode mode, const MigrationFiles& files)
{
    const fs::path from = set.parent_path();
    const bool nested = isNested(set);
    Flattening result;
    result.als = set;
    result.from = from;
    result.to = nested ? from.parent_path() : from;
    const fs::path& to = result.to;

    if (!nested) {
        result.alreadyFlat = true;
        result.skipped = "already one folder";
        return result;
    }
    // Moving entries out through a link would empty the folder it points to, which may lie
    // somewhere else entirely.
    if (detail::isLink(from)) {
        result.skipped = nameOf(from) + " is a link";
        return result;
    }

    const auto songEntries = visible(files, to);
    std::vector<std::string> projects;
    for (const auto& entry : songEntries) {
        if (nameOf(entry).ends_with(projectSuffix)) projects.push_back(nameOf(entry));
    }
    if (projects.size() != 1) {
        std::sort(projects.begin(), projects.end());
        result.skipped = "more than one project folder: " + Text::join(projects, ", ");
        return result;
    }
    for (const auto& entry : songEntries) {
        if (FileNames::lowerExtension(entry) == "als") {
            result.skipped = "the song folder already has a session, " + nameOf(entry);
            return result;
        }
    }

    // An unlistable project folder is not an empty one: going on would "move" nothing and
    // report a flattening that never happened.
    std::error_code listError;
    auto listed = files.list(from, listError);
    if (!listed) {
        result.skipped = "couldn't list " + nameOf(from) + ": " + listError.message();
        return result;
    }
    const auto projectEntries = withoutLitter(std::move(*listed));

    std::map<std::string, fs::path> songByKey;
    // Names are compared in lower case because a volume may treat "Samples" and "samples" as one
    // entry. When two song entries differ only in case, the first listed is kept.
    for (const auto& entry : songEntries) songByKey.try_emplace(Text::lower(nameOf(entry)), entry);

    std::optional<fs::path> linkToRemove;
    std::vector<std::string> collisions;
    for (const auto& entry : projectEntries) {
        const auto match = songByKey.find(Text::lower(nameOf(entry)));
        if (match == songByKey.end()) continue;
        const fs::path& songEntry = match->second;
        // The one clash that is allowed: a "_MultiTracks" link in the song folder that already
        // leads to this project's stem folder. It can give way, since the real folder takes its
        // place. A link that cannot be resolved counts as a collision.
        if (nameOf(songEntry) == stemsFolderName && detail::isLink(songEntry)) {
            const auto linkTarget = resolved(songEntry);
            if (linkTarget && linkTarget == resolved(entry)) {
                linkToRemove = songEntry;
                continue;
            }
        }
        collisions.push_back(nameOf(entry));
    }
    if (!collisions.empty()) {
        std::sort(collisions.begin(), collisions.end());
        result.skipped = "already in the song folder: " + Text::join(collisions, ", ") + "; sort them out by hand";
        return result;
    }

    for (const auto& entry : projectEntries) result.items.push_back(nameOf(entry));
    std::sort(result.items.begin(), result.items.end());

    std::vector<fs::path> setFiles;
    for (const auto& entry : projectEntries) {
        if (FileNames::lowerExtension(entry) == "als") setFiles.push_back(entry);
    }

    std::vector<WorkingSet> working;
    working.reserve(setFiles.size());
    for (const auto& file : setFiles) {
        // Every set is loaded before anything on disk changes, so one unreadable set stops the
        // whole flattening while there is still nothing to undo.
        auto loaded = detail::loadSet(file);
        if (!loaded) {
            result.skipped = "couldn't read " + nameOf(file);
            return result;
        }
        const int refs = rewriteFileRefs(loaded->document.root(), from, to);
        working.push_back({file, to / file.filename(), std::move(*loaded), refs});
    }
    for (const auto& entry : working) result.sessions.push_back({entry.destination, entry.refs});

    if (mode == Mode::plan) return result;

    // All backups come before the first move; if one fails, the sets are still in their old
    // places, and backups already made stay there.
    for (const auto& entry : working) {
        try {
            files.backUp(entry.old);
        } catch (const std::exception& error) {
            result.skipped = "couldn't back up " + nameOf(entry.old) + ": " + error.what();
            return result;
        }
    }

    // Listed again so that the backups just made move along. Listed before the link goes, so
    // that a failed listing leaves the song folder exactly as it was.
    listed = files.list(from, listError);
    if (!listed) {
        result.skipped = "couldn't list " + nameOf(from) + ": " + listError.message();
        return result;
    }
    const auto toMove = withoutLitter(std::move(*listed));

    if (linkToRemove) {
        std::error_code ignored;
        // Removes the link itself, not the folder behind it. A failure can be ignored here because
        // the move of the real "_MultiTracks" never replaces anything and so fails in turn, which
        // starts the put-back.
        fs::remove(*linkToRemove, ignored);
    }

    std::vector<Move> moves;
    for (const auto& entry : toMove) {
        const auto destination = to / entry.filename();
        if (const auto error = files.move(entry, destination)) {
            const auto notBack = putBack(moves, linkToRemove, from, files);
            result.skipped = "couldn't move " + nameOf(entry) + ": " + error.message() + putBackNote(notBack);
            return result;
        }
        // Recorded only after success, so that putBack touches nothing that never moved.
        moves.push_back({entry, destination});
    }

    // A set written for the song folder must not stay behind in the project folder when the
    // moves are undone: the sets written so far get their old bytes back first.
    std::vector<detail::WrittenSet> written;
    for (const auto& entry : working) {
        try {
            files.writeSet(entry.loaded.document, entry.destination);
        } catch (const std::exception& error) {
            // Works on the paths in the song folder, so it has to finish before putBack takes
            // those files away.
            const auto notUndone = detail::undoWrites(written);
            const auto notBack = putBack(moves, linkToRemove, from, files);
            result.skipped = "couldn't write " + nameOf(entry.destination) + ": " + error.what() +
                             putBackNote(notBack) + undoNote(notUndone);
            return result;
        }
        // Points into `working`, which must therefore neither grow nor go away while `written` is
        // in use.
        written.push_back({entry.destination, &entry.loaded.bytes});
    }

    // Litter: Finder's folder settings go, AppleDouble companions follow their files. A
    // folder that cannot be listed is left alone.
    if (auto leftovers = files.list(from, listError)) {
        for (const auto& entry : *leftovers) {
            const auto name = nameOf(entry);
            std::error_code ignored;
            if (name == ".DS_Store") {
                fs::remove(entry, ignored);
            } else if (name.starts_with("._")) {
                (void)files.move(entry, to / entry.filename());
            }
        }
    }
    // Removed only when a listing shows it empty; fs::remove takes only an empty folder, so
    // nothing that appeared meanwhile goes with it.
    if (const auto rest = files.list(from, listError); rest && rest->empty()) {
        // Trouble here or with the litter leaves `skipped` absent: the sets are already written in
        // their new places, so the flattening stands.
        std::error_code ignored;
        fs::remove(from, ignored);
    }
    return result;
}

std::optional<std::string> flattenedTwin(const std::string& setPath)
{
    const fs::path set(setPath);
    if (!isNested(set) || detail::existsAt(set)) return std::nullopt;
    // Derived from the path text alone, so it works for a set that is gone: "/L/Song/X
    // Project/X.als" gives "/L/Song/X.als".
    const auto candidate = songFolder(set) / set.filename();
    if (!detail::existsAt(candidate)) return std::nullopt;
    return candidate.string();
}

}  // namespace selvy::SongLayout
