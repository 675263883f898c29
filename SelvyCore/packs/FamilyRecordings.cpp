#include "packs/FamilyRecordings.h"

#include "foundation/FileError.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"
#include "packs/PackImport.h"
#include "packs/PackNameError.h"
#include "packs/detail/PackFiles.h"

#include <algorithm>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

void makeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw FileError(folder, "Could not create the folder \"" + folder.string() + "\": " +
                                    (ec ? ec.message() : std::string("a file is in the way")) + ".");
}

/// Removes the family's other own recordings of the file's cue: the same base name in any letter
/// case with another extension. A cue with two own files would have no defined winner.
void removeOtherTakes(const fs::path& stored)
{
    const std::string cue = Text::upper(stored.stem().string());
    for (const NamedFile& take : audioFiles(stored.parent_path()))
        if (take.url.filename() != stored.filename() && Text::upper(take.name) == cue) deleteImportedSample(take.url);
}

/// Refuses a file the guide cannot play: the family would list a recording that never sounds.
void requirePlayable(const fs::path& recording)
{
    const std::string name = recording.filename().string();
    if (!recording.has_extension() || isOwnRecordingFileName(name)) return;
    throw FileError(recording, "\"" + name + "\" is not a recording the guide can play: use a wav, aif, aiff, mp3 or m4a file.");
}

}  // namespace

std::string cleanedFamilyName(std::string_view name)
{
    std::string cleaned = Text::trimHorizontal(name);
    std::replace(cleaned.begin(), cleaned.end(), '/', '-');
    if (cleaned.empty()) throw ImportError(ImportError::Kind::emptyName, "A family needs a name.");
    if (const auto problem = PathName::problem(cleaned)) throw PackNameError("family", cleaned, *problem);
    // The library lists no hidden folder: such a family would be made and never shown. Dots
    // alone ("...") are such a name too.
    if (cleaned.front() == '.') throw PackNameError("family", cleaned, "a name that starts with \".\" makes a hidden folder, which the library does not list");
    return cleaned;
}

std::string createFamily(std::string_view name, const fs::path& userLibrary)
{
    const std::string cleaned = cleanedFamilyName(name);
    // A folder that holds families ("Stock" holding "Stock/English") would become a family
    // itself, and the library never looks inside a family: the families in it would vanish.
    const fs::path folder = guideSamplesFolderURL(userLibrary) / cleaned;
    if (isDirectory(folder) && !isFamilyFolder(folder)) {
        std::vector<std::string> inside;
        collectFamilies(folder, cleaned, 2, inside);
        if (!inside.empty())
            throw FileError(folder, "\"" + cleaned + "\" is a folder of families (" + Text::join(inside, ", ") +
                                        "), and a family of that name would hide them. Choose another name.");
    }
    makeFolder(mainFolderURL(cleaned, userLibrary));
    makeFolder(importedFolderURL(cleaned, userLibrary));
    return cleaned;
}

fs::path importSample(const fs::path& recording, std::string_view cueName, std::string_view family, const fs::path& userLibrary)
{
    requirePlayable(recording);
    const fs::path stored = copyRecording(recording, cueName, importedFolderURL(family, userLibrary));
    removeOtherTakes(stored);
    return stored;
}

std::vector<NamedFile> importedSamples(std::string_view family, const fs::path& userLibrary)
{
    try {
        return audioFiles(importedFolderURL(family, userLibrary));
    } catch (const PackNameError&) {
        return {};
    }
}

fs::path replaceImportedSample(const fs::path& stored, const fs::path& replacement)
{
    requirePlayable(replacement);
    fs::path target = stored;
    if (replacement.has_extension()) target.replace_extension(replacement.extension());
    // The new take goes in beside the old one and replaces it in one step: a copy that fails
    // leaves the cue with its old recording.
    detail::replaceWithCopy(replacement, target);
    std::error_code ec;
    if (target.lexically_normal() != stored.lexically_normal() && detail::somethingExists(stored)) fs::remove(stored, ec);
    removeOtherTakes(target);
    return target;
}

void deleteImportedSample(const fs::path& stored)
{
    std::error_code ignored;
    fs::remove(stored, ignored);
}

}  // namespace selvy::GuidePack
