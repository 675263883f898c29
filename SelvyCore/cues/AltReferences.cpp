/*
 * Stores and finds extra recordings of a cue, one folder per cue below the family's "_AltRefs"
 * folder. Saving turns the cue name into a folder key, makes that folder and has the slicer write
 * the stretch there. Listing walks the same two levels and reports the folder names as they stand,
 * so a saved cue comes back under its key and not its first spelling. Nothing is cached: each call
 * works on the disk directly.
 */
#include "cues/AltReferences.h"

#include "audio/AudioKinds.h"
#include "cues/GuideSlicer.h"
#include "foundation/FileError.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"
#include "packs/GuidePack.h"
#include "packs/PackNameError.h"
#include "packs/detail/FolderWalk.h"

#include <algorithm>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

bool isReferenceFileName(const std::string& name)
{
    if (name.empty() || name.front() == '.') return false;
    return audio::hasKind(name, &audio::AudioKind::cueRecording);
}

}  // namespace

fs::path altReferencesFolder(std::string_view family, const fs::path& userLibrary)
{
    return familySubfolderURL(family, userLibrary, "_AltRefs");
}

std::vector<NamedFile> altReferences(std::string_view family, const fs::path& userLibrary)
{
    fs::path folder;
    try {
        folder = altReferencesFolder(family, userLibrary);
    } catch (const PackNameError&) {
        // A family that cannot be a folder path has no references; only saving reports it as an
        // error.
        return {};
    }
    std::vector<NamedFile> references;
    for (const FolderListing::Entry& cue : FolderListing::entries(folder)) {
        if (!cue.isFolder) continue;
        for (const FolderListing::Entry& file : FolderListing::entries(cue.path))
            if (!file.isFolder && isReferenceFileName(file.name)) references.push_back(NamedFile{cue.name, file.path});
    }
    // The files were gathered folder by folder in listing order; sorting the full paths makes the
    // result independent of it.
    std::sort(references.begin(), references.end(),
              [](const NamedFile& a, const NamedFile& b) { return a.url.string() < b.url.string(); });
    return references;
}

std::string altReferenceKey(std::string_view cueName)
{
    // Cue names that differ only in case, outer blanks or "/" against "_" share one folder.
    std::string key = Text::upper(Text::trimHorizontal(cueName));
    std::replace(key.begin(), key.end(), '/', '_');
    return key;
}

fs::path saveAltReference(std::string_view family, std::string_view cueName, const fs::path& source,
                          const fs::path& userLibrary, double start, double end)
{
    const std::string key = altReferenceKey(cueName);
    // The key becomes a folder inside "_AltRefs": "." or ".." would name "_AltRefs" itself
    // or the family above it.
    if (!PathName::isValidComponent(key) || !(start < end)) throw AltReferenceError();
    const fs::path folder = altReferencesFolder(family, userLibrary) / key;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The second test catches a path that exists but is no folder when creation reported no error;
    // the message then has no system text to quote.
    if (ec || !fs::is_directory(folder, ec))
        throw FileError(folder, "Could not create the folder \"" + folder.string() + "\": " +
                                    (ec ? ec.message() : std::string("a file is in the way")) + ".");
    // A fresh name for each take keeps earlier references of the cue from being overwritten.
    const fs::path reference = folder / (Uuid::random().text() + ".wav");
    GuideSlicer::exportSlice(source, start, end, reference);
    return reference;
}

void deleteAltReference(const fs::path& reference)
{
    std::error_code ignored;
    fs::remove(reference, ignored);
}

}  // namespace selvy::GuidePack
