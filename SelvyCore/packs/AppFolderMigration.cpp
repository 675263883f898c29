/*
 * Brings sounds and settings from older folder layouts into the system folder of the given User
 * Library, then repairs what refers to them. The moves come first, then the guide library is
 * tidied, the Drum Rack set is relinked against an index of the result, and the stored pack path
 * is updated last. A later run changes only what is still out of place.
 */
#include "packs/AppFolderMigration.h"

#include "foundation/FileNames.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "packs/GuideLibraryTidy.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/OwnRecordings.h"
#include "packs/SoundLibrary.h"
#include "packs/detail/PackFiles.h"

#include <array>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

// Relative paths are made absolute first, so two spellings of one folder can compare equal.
fs::path standardized(const fs::path& path)
{
    std::error_code ec;
    return FileNames::standardizedFolder(fs::absolute(path, ec));
}

struct LegacyItem {
    const char* source;       // below the User Library
    const char* destination;  // below the system folder
};

constexpr std::array<LegacyItem, 4> kLegacyItems{{
    {"Samples/Imported/Click and Guide Samples", "Guide Samples"},
    {"Samples/Imported/MT Click Tracks", "Click Samples"},
    {"Samples/Imported/Tavisort My Cues", "My Cues"},
    {"Click Guide Drum Racks.als", "Click Guide Drum Racks.als"},
}};

}  // namespace

void migrateToAppFolder(const fs::path& userLibrary)
{
    const fs::path defaultLibrary = standardUserLibraryURL();
    // The default library's system folder moves as a whole before any legacy item does. Were an
    // item moved first, the target folder would already exist and the whole folder would stay
    // behind.
    if (standardized(defaultLibrary) != standardized(userLibrary))
        detail::moveIfFree(appFolder(defaultLibrary), appFolder(userLibrary));

    const fs::path system = appFolder(userLibrary);
    for (const LegacyItem& item : kLegacyItems) detail::moveIfFree(userLibrary / item.source, system / item.destination);

    // Tidying precedes relinking because the relink writes the recordings' file paths into the
    // set; paths taken earlier could name places the files then leave.
    normalizeGuideSamples(userLibrary);
    relinkDrumRacksSet(userLibrary);

    // The guides live in the system folder now: whatever pack the library named before (none, a
    // place they were moved from, a folder elsewhere) gives way to that folder once it is there.
    const fs::path guides = guideSamplesFolderURL(userLibrary);
    SoundLibrary library = SoundLibrary::read(userLibrary);
    // A pack path that is already right needs no save, and without a guide folder the old path is
    // kept.
    if (library.packPath == guides.string()) return;
    if (!detail::somethingExists(guides)) return;
    library.packPath = guides.string();
    SoundLibrary::save(library, userLibrary);
}

// A missing set, an absent index or a set that cannot be loaded ends the work with the file
// untouched.
void relinkDrumRacksSet(const fs::path& userLibrary)
{
    const fs::path set = drumRacksSetURL(userLibrary);
    std::error_code ec;
    if (!fs::is_regular_file(set, ec)) return;
    const auto index = GuidePackIndex::build(guideSamplesFolderURL(userLibrary));
    if (!index) return;
    std::optional<ALSDocument> document;
    try {
        document.emplace(ALSDocument::load(set));
    } catch (const std::exception&) {
        return;
    }
    const pugi::xml_node root = document->root();
    if (!root) return;

    bool changed = false;
    for (const pugi::xml_node fileRef : XMLElement::descendantsNamed(root, "FileRef")) {
        const auto name = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "Name"), "Value");
        if (!name || name->empty()) continue;
        // The look-up uses the name without its extension: "Verse 1.wav" is searched as "Verse 1".
        const std::string sampleName = fs::path(*name).stem().string();
        if (sampleName.empty()) continue;
        const auto found = index->voiceSampleURL(sampleName, "");
        // A sample the index does not know keeps its present reference.
        if (!found) continue;
        const std::string path = found->string();
        const pugi::xml_node pathElement = XMLElement::firstChildNamed(fileRef, "Path");
        // A reference that already holds the found path is skipped and does not count as a change,
        // so a set in order is not rewritten at every start.
        if (XMLElement::attributeValue(pathElement, "Value") == path) continue;
        if (pathElement) XMLElement::setAttributeValue(pathElement, "Value", path);
        // The relative fields are rewritten along with the path, so they do not go on describing
        // the old place.
        if (const pugi::xml_node type = XMLElement::firstChildNamed(fileRef, "RelativePathType"))
            XMLElement::setAttributeValue(type, "Value", "0");
        if (const pugi::xml_node relative = XMLElement::firstChildNamed(fileRef, "RelativePath"))
            XMLElement::setAttributeValue(relative, "Value", "");
        changed = true;
    }
    if (!changed) return;
    try {
        document->write(set);
    } catch (const std::exception&) {
        // Tried again at the next start.
    }
}

}  // namespace selvy::GuidePack
