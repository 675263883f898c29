#include "library/SongLayoutMigrations.h"

#include "foundation/FileNames.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "library/SongLayout.h"
#include "library/detail/MigrationSteps.h"
#include "liveset/XMLElement.h"
#include "merger/MergePlanTypes.h"

#include <algorithm>
#include <set>

namespace selvy::SongLayout {

namespace fs = std::filesystem;

namespace {

using detail::nameOf;

bool isFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec));
}

/// The path with every link resolved (as far as the path exists) and standardized.
std::string resolvedPath(const fs::path& path)
{
    std::error_code ec;
    const auto absolute = fs::absolute(path, ec);
    if (ec) return detail::standardized(path);
    const auto real = fs::weakly_canonical(absolute, ec);
    return detail::standardized(ec ? absolute : real);
}

struct RelocatingSet {
    detail::LoadedSet loaded;
    int refs = 0;
};

}  // namespace

std::optional<std::string> fileNameInFolder(const fs::path& file, const std::string& folderPath)
{
    const fs::path real(resolvedPath(file));
    if (real.parent_path().string() != folderPath) return std::nullopt;
    auto name = nameOf(real);
    // The name came out of a set: it becomes part of a path only when it is one plain name.
    if (!PathName::isValidComponent(name)) return std::nullopt;
    return name;
}

std::optional<std::string> stemFileName(pugi::xml_node fileRef, const fs::path& set, const std::string& oldStemsPath)
{
    const auto path = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "Path"), "Value");
    if (path && !path->empty()) {
        if (auto name = fileNameInFolder(fs::path(*path), oldStemsPath)) return name;
    }

    const auto relative = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "RelativePath"), "Value");
    if (!relative || relative->find(stemsFolderName) == std::string::npos) return std::nullopt;
    const auto type = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "RelativePathType"), "Value");
    const fs::path base = type == "3" ? ALSMerger::projectRoot(set) : set.parent_path();
    return fileNameInFolder(fs::path(base.string() + "/" + *relative), oldStemsPath);
}

Relocation relocate(const fs::path& set, Mode mode, bool leaveLink, const MigrationFiles& files)
{
    const fs::path to = stemsDirOfProject(set.parent_path());
    Relocation result;
    result.als = set;
    result.to = to;
    if (!isNested(set)) {
        result.from = to;
        result.alreadyMoved = true;
        result.skipped = "already in the new layout";
        return result;
    }
    const fs::path from = stemsDirOfProject(songFolder(set));
    result.from = from;

    // A link at the old place is what an earlier relocation left behind: no real stem folder.
    const bool fromIsRealFolder = isFolder(from) && !detail::isLink(from);
    const bool toExists = detail::existsAt(to);
    if (!fromIsRealFolder) {
        if (toExists) {
            result.alreadyMoved = true;
            result.skipped = "already in the new layout";
        } else {
            result.skipped = "no _MultiTracks beside the project";
        }
        return result;
    }
    if (toExists) {
        result.skipped = "both " + from.string() + " and " + to.string() + " exist; sort them out by hand";
        return result;
    }

    // Moving the stems while a set of the folder goes unread would break that set's links, so
    // a folder that cannot be listed stops the relocation.
    std::error_code listError;
    auto listed = files.list(set.parent_path(), listError);
    if (!listed) {
        result.skipped = "couldn't list " + nameOf(set.parent_path()) + ": " + listError.message();
        return result;
    }
    std::vector<fs::path> setFiles;
    for (const auto& entry : *listed) {
        // AppleDouble companions ("._X.als") carry Finder metadata, not a set.
        if (FileNames::lowerExtension(entry) == "als" && !detail::isFinderLitter(nameOf(entry))) setFiles.push_back(entry);
    }

    const std::string oldPath = resolvedPath(from);
    std::set<std::string> missing;
    std::vector<RelocatingSet> working;
    for (const auto& file : setFiles) {
        auto loaded = detail::loadSet(file);
        if (!loaded) {
            result.skipped = "couldn't read " + nameOf(file);
            return result;
        }
        int count = 0;
        for (const auto& fileRef : XMLElement::descendantsNamed(loaded->document.root(), "FileRef")) {
            const auto name = stemFileName(fileRef, file, oldPath);
            if (!name) continue;
            if (!detail::existsAt(from / *name)) missing.insert(*name);
            if (auto type = XMLElement::firstChildNamed(fileRef, "RelativePathType"))
                XMLElement::setAttributeValue(type, "Value", "1");
            if (auto relative = XMLElement::firstChildNamed(fileRef, "RelativePath"))
                XMLElement::setAttributeValue(relative, "Value", relativePath(*name));
            if (auto path = XMLElement::firstChildNamed(fileRef, "Path"))
                XMLElement::setAttributeValue(path, "Value", (to / *name).string());
            ++count;
        }
        if (count > 0) working.push_back({std::move(*loaded), count});
    }
    for (const auto& entry : working) result.sessions.push_back({entry.loaded.path, entry.refs});
    result.missing.assign(missing.begin(), missing.end());

    if (mode == Mode::plan) return result;

    for (const auto& entry : working) {
        try {
            files.backUp(entry.loaded.path);
        } catch (const std::exception& error) {
            result.skipped = "couldn't back up " + nameOf(entry.loaded.path) + ": " + error.what();
            return result;
        }
    }

    if (const auto error = files.move(from, to)) {
        result.skipped = "couldn't move the folder: " + error.message();
        return result;
    }

    // All or nothing: when one set cannot be written, the sets already written get their old
    // bytes back, so that none of them points at a folder that is moved back.
    std::vector<detail::WrittenSet> written;
    for (const auto& entry : working) {
        try {
            files.writeSet(entry.loaded.document, entry.loaded.path);
        } catch (const std::exception& error) {
            const auto notUndone = detail::undoWrites(written);
            std::string note = "; folder put back";
            if (const auto back = files.move(to, from)) note = "; couldn't put the folder back: " + back.message();
            if (!notUndone.empty()) note += "; couldn't undo the rewrite of " + Text::join(notUndone, ", ");
            result.skipped = "couldn't write " + nameOf(entry.loaded.path) + ": " + error.what() + note;
            return result;
        }
        written.push_back({entry.loaded.path, &entry.loaded.bytes});
    }

    if (leaveLink) {
        // Relative, so that the link survives the library being moved as a whole.
        std::error_code ignored;
        fs::create_directory_symlink(fs::path(set.parent_path().filename()) / stemsFolderName, from, ignored);
    }
    return result;
}

}  // namespace selvy::SongLayout
