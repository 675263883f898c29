/*
 * Finds the alternate recordings stored per cue below a guide family's folder, and translates a
 * cue into the spelling the family itself uses. The listing resolves the family's folder, collects
 * its cue folders, sorts them and then gathers the audio files of each. Problems with the family
 * path or the folder turn into absent or shorter results.
 */
#include "packs/AltReferences.h"

#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/OwnRecordings.h"

#include <algorithm>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

std::optional<fs::path> altRefsFolderURL(std::string_view family, const fs::path& userLibrary)
{
    // A family that cannot form a folder path is reported by an exception, which becomes an absent
    // value here.
    try {
        return familySubfolderURL(family, userLibrary, "_AltRefs");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> altRefCueFolderName(std::string_view spelledCue)
{
    std::string name = Text::upper(Text::trimWhitespace(spelledCue));
    // Slashes are replaced before the check, so the check judges the final name: "verse/chorus" is
    // tested as "VERSE_CHORUS".
    std::replace(name.begin(), name.end(), '/', '_');
    // A cue named ".." must not lead out of the folder.
    if (PathName::problem(name)) return std::nullopt;
    return name;
}

std::vector<NamedFile> altReferences(std::string_view family, const fs::path& userLibrary)
{
    const auto root = altRefsFolderURL(family, userLibrary);
    if (!root) return {};
    std::vector<std::string> cueFolders;
    std::error_code ec;
    // A missing or unreadable folder sets the error code and ends the loop; cue folders found
    // before a failure are kept.
    for (fs::directory_iterator it(*root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The separate error code keeps one entry whose kind cannot be read from ending the whole
        // walk.
        std::error_code kindError;
        if (!name.starts_with(".") && it->is_directory(kindError)) cueFolders.push_back(name);
    }
    // Directory iteration has no defined order, so the folders are sorted before their files are
    // gathered.
    Text::sortFinderOrder(cueFolders);
    std::vector<NamedFile> references;
    for (const auto& cue : cueFolders) {
        for (const auto& file : audioFiles(*root / cue)) {
            if (!file.url.filename().string().starts_with(".")) references.push_back({cue, file.url});
        }
    }
    return references;
}

// Goes from cue to file and from file back to a listed name, so an alias or other spelling ends at
// the name of the recording that actually plays. The first entry with that file wins.
std::string canonicalName(const GuidePackIndex& pack, std::string_view cue, std::string_view family)
{
    const auto file = pack.sampleURL(cue, family);
    if (!file) return std::string(cue);
    for (const auto& entry : pack.cueList(family)) {
        if (entry.url == *file) return entry.name;
    }
    return std::string(cue);
}

}  // namespace selvy::GuidePack
