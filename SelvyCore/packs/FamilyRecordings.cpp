#include "packs/FamilyRecordings.h"

#include "foundation/FileError.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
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

}  // namespace

std::string createFamily(std::string_view name, const fs::path& userLibrary)
{
    std::string cleaned = Text::trimHorizontal(name);
    std::replace(cleaned.begin(), cleaned.end(), '/', '-');
    if (cleaned.empty()) throw ImportError(ImportError::Kind::emptyName, "A family needs a name.");
    if (const auto problem = PathName::problem(cleaned)) throw PackNameError("family", cleaned, *problem);
    makeFolder(mainFolderURL(cleaned, userLibrary));
    makeFolder(importedFolderURL(cleaned, userLibrary));
    return cleaned;
}

fs::path importSample(const fs::path& recording, std::string_view cueName, std::string_view family, const fs::path& userLibrary)
{
    return copyRecording(recording, cueName, importedFolderURL(family, userLibrary));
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
    fs::path target = stored;
    if (replacement.has_extension()) target.replace_extension(replacement.extension());
    // The new take goes in beside the old one and replaces it in one step: a copy that fails
    // leaves the cue with its old recording.
    detail::replaceWithCopy(replacement, target);
    std::error_code ec;
    if (target.lexically_normal() != stored.lexically_normal() && detail::somethingExists(stored)) fs::remove(stored, ec);
    return target;
}

void deleteImportedSample(const fs::path& stored)
{
    std::error_code ignored;
    fs::remove(stored, ignored);
}

}  // namespace selvy::GuidePack
