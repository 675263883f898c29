#include "library/SongRenamer.h"

#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "library/SessionName.h"
#include "library/SongLayout.h"
#include "library/detail/RenameSteps.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <set>
#include <utility>

namespace selvy::SongRenamer {

namespace fs = std::filesystem;

namespace {

/// The text without its first `count` user-perceived characters.
std::string dropCharacters(std::string_view text, size_t count)
{
    const std::vector<size_t> bounds = Text::graphemeBoundaries(text);
    return std::string(text.substr(bounds[std::min(count, bounds.size() - 1)]));
}

size_t characterCount(std::string_view text) { return Text::graphemeBoundaries(text).size() - 1; }

std::string kindOfSetFolderEntry(std::string_view name)
{
    if (name.ends_with(".als")) return "session";
    if (name.ends_with(".bak")) return "session backup";
    if (name.ends_with(".selvycore.json") || name.ends_with(".kestrova.json")) return "song card";
    return "file";
}

/// The set's document, or nothing when it cannot be read or has no root element.
std::optional<ALSDocument> loadQuietly(const fs::path& setFile)
{
    try {
        ALSDocument document = ALSDocument::load(setFile);
        if (!document.root()) return std::nullopt;
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// Stem links of the set that name no file in `stemFolder` but will, once relinked, name one
/// called after `session`: what a rename that stopped before its rewrite leaves behind.
int countStaleStemRefs(const fs::path& setFile, std::string_view session, const fs::path& stemFolder)
{
    if (!detail::entryExists(stemFolder)) return 0;
    const std::optional<ALSDocument> document = loadQuietly(setFile);
    if (!document) return 0;
    int count = 0;
    for (const pugi::xml_node& fileRef : XMLElement::descendantsNamed(document->root(), "FileRef")) {
        const std::optional<std::string> relative = detail::stemRelativePath(fileRef);
        if (!relative) continue;
        const std::string fileName = detail::lastComponent(*relative);
        if (detail::relinkedStemName(fileName, session, session, stemFolder) != fileName) ++count;
    }
    return count;
}

}  // namespace

std::string renameStemFile(std::string_view fileName, std::string_view oldShort, std::string_view newShort)
{
    const size_t bar = fileName.rfind(detail::kBar);
    if (bar == std::string_view::npos) return std::string(fileName);
    const std::string_view head = fileName.substr(0, bar + detail::kBar.size());
    const std::string_view tail = fileName.substr(bar + detail::kBar.size());
    if (!tail.starts_with(oldShort)) return std::string(fileName);
    return std::string(head) + std::string(newShort) + std::string(tail.substr(oldShort.size()));
}

int countSampleRefs(const fs::path& setFile, std::string_view oldShort)
{
    const std::optional<ALSDocument> document = loadQuietly(setFile);
    if (!document) return 0;
    int count = 0;
    for (const pugi::xml_node& fileRef : XMLElement::descendantsNamed(document->root(), "FileRef")) {
        const std::string relative =
            XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "RelativePath"), "Value").value_or("");
        const std::string path = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "Path"), "Value").value_or("");
        if (relative.find(oldShort) != std::string::npos || path.find(oldShort) != std::string::npos) ++count;
    }
    return count;
}

std::optional<Plan> plan(const fs::path& setFile, const LibraryConverter::Meta& meta, const fs::path& userLibrary)
{
    // A folder ending " Project" directly in a library is a song folder: read as a project
    // folder, the rename would move the library itself.
    const bool inProject = SongLayout::isProjectInSongFolder(setFile);
    const fs::path setFolder = setFile.parent_path();
    const fs::path songFolder = inProject ? setFolder.parent_path() : setFolder;

    Plan result;
    result.als = setFile;
    result.songFolder = songFolder;
    result.oldShort = SessionName::shortForSet(setFile, userLibrary);
    const std::string suffix = dropCharacters(setFile.stem().string(), characterCount(result.oldShort));

    result.oldFolderName = songFolder.filename().string();
    if (!inProject && result.oldFolderName.find(detail::kBar) == std::string::npos) return std::nullopt;

    result.newShort = LibraryConverter::sanitize(LibraryConverter::shortName(meta, userLibrary));
    result.newFolderName = LibraryConverter::sanitize(LibraryConverter::folderName(meta));
    const bool shortChanges = result.oldShort != result.newShort;
    const fs::path stemFolder = SongLayout::stemsDir(setFile);

    if (shortChanges) {
        for (const std::string& name : FolderListing::names(stemFolder)) {
            if (name.find(detail::kBar) == std::string::npos) continue;
            const std::string newName = renameStemFile(name, result.oldShort, result.newShort);
            if (newName == name) continue;
            result.moves.push_back({stemFolder / name, stemFolder / newName, name.ends_with(".asd") ? "stem analysis" : "stem"});
        }
        // A set named with a leading "." (which builds once allowed) is found among the hidden
        // entries, so that the rename takes it, its backup and card to a name the library sees.
        for (const std::string& name : FolderListing::names(setFolder, {.skipHidden = !result.oldShort.starts_with('.')})) {
            if (!name.starts_with(result.oldShort)) continue;
            const std::string newName = result.newShort + name.substr(result.oldShort.size());
            if (newName == name) continue;
            result.moves.push_back({setFolder / name, setFolder / newName, kindOfSetFolderEntry(name)});
        }
    }

    const std::string projectName = result.newShort + std::string(SongLayout::projectSuffix);
    if (inProject && projectName != setFolder.filename().string()) {
        result.moves.push_back({setFolder, songFolder / projectName, "project folder"});
    }

    fs::path finalSongFolder = songFolder;
    if (result.newFolderName != result.oldFolderName) {
        finalSongFolder = songFolder.parent_path() / result.newFolderName;
        result.moves.push_back({songFolder, finalSongFolder, "song folder"});
    }

    const std::string finalName = result.newShort + suffix + ".als";
    result.finalALS = inProject ? finalSongFolder / projectName / finalName : finalSongFolder / finalName;

    // A destination is free when nothing is there, when the item there moves away first, or
    // when it is the moved item itself under another letter case (a volume that ignores case).
    // Paths are compared exactly: on a case-sensitive volume "a.wav" and "A.wav" are two files.
    std::set<fs::path> sources;
    for (const Move& move : result.moves) sources.insert(detail::normalForm(move.from));
    for (const Move& move : result.moves) {
        if (!detail::entryExists(move.to)) continue;
        if (sources.contains(detail::normalForm(move.to)) || detail::sameItem(move.from, move.to)) continue;
        result.collisions.push_back(move.to);
    }

    result.sampleRefs = shortChanges ? countSampleRefs(setFile, result.oldShort)
                                     : countStaleStemRefs(setFile, result.newShort, stemFolder);
    return result;
}

}  // namespace selvy::SongRenamer
