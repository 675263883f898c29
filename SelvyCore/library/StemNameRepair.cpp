/*
 * Renames the stems of one set to "stem part | session name" and makes the set's links follow. A
 * first pass over the FileRefs plans the moves and throws on a conflict while the disk is still
 * untouched; without `apply` that plan is the result. With it, the order is backup, moves, link
 * changes in memory, then writing the set. A run that stops between the moves and the write can be
 * repeated: the next one finds the new names in place and updates only the links.
 */
#include "library/SongRenamer.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "library/SessionName.h"
#include "library/SongLayout.h"
#include "library/detail/RenameSteps.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <map>
#include <set>

namespace selvy::SongRenamer {

namespace fs = std::filesystem;

std::vector<Move> repairStemNames(const fs::path& setFile, bool apply, const fs::path& userLibrary)
{
    static const Regex initialsAtEnd(" - [A-Z&]{1,6}$");

    ALSDocument document = ALSDocument::load(setFile);
    const pugi::xml_node root = document.root();
    if (!root) throw RenameError::sessionRewriteFailed("no root element");

    const std::string session = SessionName::shortForSet(setFile, userLibrary);
    const fs::path stemFolder = SongLayout::stemsDir(setFile);
    const bool sessionHasInitials = initialsAtEnd.matches(session);
    const std::vector<pugi::xml_node> fileRefs = XMLElement::descendantsNamed(root, "FileRef");

    std::vector<Move> moves;
    // Several FileRefs can point at one stem, so `handled` plans each file name once. `newNames`
    // catches two different stems that would end up with the same name.
    std::set<std::string> handled;
    std::set<std::string> newNames;
    std::map<std::string, std::string> renames;  // old stem file name to new one
    for (const pugi::xml_node& fileRef : fileRefs) {
        const std::optional<std::string> relative = detail::stemRelativePath(fileRef);
        if (!relative) continue;
        const std::string fileName = detail::lastComponent(*relative);
        const fs::path filePath(fileName);
        const std::string extension = filePath.has_extension() ? filePath.extension().string().substr(1) : "";
        const std::string base = filePath.stem().string();

        // The stem part ends at the first bar; a name without one is taken whole. With the session
        // "New - AB", "Bass | Old.wav" becomes "Bass | New - AB.wav".
        const size_t bar = base.find(" | ");
        const std::string stemPart = Text::trimHorizontal(bar == std::string::npos ? base : base.substr(0, bar));
        const std::string expected = stemPart + " | " + session;
        if (expected == base || stemPart.empty() || handled.contains(fileName)) continue;
        handled.insert(fileName);

        // Going on would drop the initials from a name such as "Bass | Song - AB", so the whole
        // repair is declined before the first move.
        if (!sessionHasInitials && initialsAtEnd.matches(base)) {
            throw RenameError::declined(
                "the session has no artist initial but its stems do; rename the song with an artist first, then run this again");
        }
        const std::string newName = extension.empty() ? expected : expected + "." + extension;
        if (!newNames.insert(newName).second) throw RenameError::collision({stemFolder / newName});
        const fs::path from = stemFolder / fileName;
        const fs::path to = stemFolder / newName;
        // A target that is the stem itself, as when only letter case changes, is no collision and
        // goes on to the normal move.
        if (detail::entryExists(to) && detail::normalForm(to) != detail::normalForm(from) && !detail::sameItem(to, from)) {
            // Only the links are behind when the stem already carries its new name and the old
            // one is gone: a repair that stopped after its moves.
            if (detail::entryExists(from)) throw RenameError::collision({to});
            renames[fileName] = newName;
            continue;
        }
        moves.push_back({from, to, "stem"});
        if (detail::entryExists(stemFolder / (fileName + ".asd"))) {
            moves.push_back({stemFolder / (fileName + ".asd"), stemFolder / (newName + ".asd"), "stem analysis"});
        }
    }
    if (!apply || (moves.empty() && renames.empty())) return moves;

    detail::ensureBackup(setFile);
    detail::performMoves(moves);

    // Adds the moves just made to the links-only renames found while planning. Analysis files are
    // left out because the lookup below goes by stem file name.
    for (const Move& move : moves) {
        if (move.kind == "stem") renames[move.from.filename().string()] = move.to.filename().string();
    }
    // Stems that kept their name are visited too: their relative path comes out unchanged, but an
    // existing absolute Path is set to this set's stem folder.
    for (const pugi::xml_node& fileRef : fileRefs) {
        const std::optional<std::string> relative = detail::stemRelativePath(fileRef);
        if (!relative) continue;
        const std::string fileName = detail::lastComponent(*relative);
        const auto renamed = renames.find(fileName);
        const std::string newName = renamed == renames.end() ? fileName : renamed->second;
        XMLElement::setAttributeValue(XMLElement::firstChildNamed(fileRef, "RelativePath"), "Value",
                                      detail::withLastComponent(*relative, newName));
        const pugi::xml_node path = XMLElement::firstChildNamed(fileRef, "Path");
        if (path) XMLElement::setAttributeValue(path, "Value", (stemFolder / newName).string());
    }
    repairDisplayNames(root);
    document.write(setFile);
    return moves;
}

}  // namespace selvy::SongRenamer
