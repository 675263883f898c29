/*
 * Rewrites the sample references of a set in place. relinkTempoSample gets the blank tempo file
 * once, looks through the tempo tracks for references whose file is gone, and hands each to
 * pointFileRef; references to existing files stay as they are.
 */
#include "liveset/FileRefs.h"

#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"

#include <string>
#include <system_error>

namespace selvy::TemplateSongBuilder {

namespace fs = std::filesystem;

namespace {

void setFirstChildValue(pugi::xml_node element, std::string_view childName, const std::string& value)
{
    if (pugi::xml_node child = XMLElement::firstChildNamed(element, childName)) XMLElement::setAttributeValue(child, "Value", value);
}

bool namesExistingFile(const std::optional<std::string>& path)
{
    if (!path || path->empty()) return false;
    std::error_code ec;
    // The error code form does not throw; a path that cannot be queried counts as missing and so
    // gets relinked.
    return fs::exists(fs::path(*path), ec);
}

}  // namespace

void pointFileRef(pugi::xml_node fileRef, const fs::path& path, std::optional<uint64_t> size)
{
    if (!fileRef) return;
    setFirstChildValue(fileRef, "Path", path.string());
    setFirstChildValue(fileRef, "RelativePathType", "0");
    setFirstChildValue(fileRef, "RelativePath", "");
    // Without a size the old `OriginalFileSize` stays in place.
    if (size) setFirstChildValue(fileRef, "OriginalFileSize", std::to_string(*size));
}

int relinkTempoSample(pugi::xml_node root, const fs::path& userLibrary)
{
    // The blank file is secured before the tree is touched, so a failure leaves the set unchanged.
    const std::optional<fs::path> blank = GuidePack::ensureBlankTempo(userLibrary);
    if (!blank) return 0;
    std::error_code ec;
    const uintmax_t bytes = fs::file_size(*blank, ec);
    // On failure file_size returns a huge number, which must not reach the set; the link is still
    // repaired without a size.
    const std::optional<uint64_t> size = ec ? std::nullopt : std::optional<uint64_t>(bytes);

    int changed = 0;
    for (pugi::xml_node track : tracksWithPrefix(root, "TEMPO")) {
        for (pugi::xml_node sampleRef : XMLElement::descendantsNamed(track, "SampleRef")) {
            const pugi::xml_node fileRef = XMLElement::firstChildNamed(sampleRef, "FileRef");
            if (!fileRef) continue;
            if (namesExistingFile(XMLElement::valueAtPath(fileRef, "Path"))) continue;
            pointFileRef(fileRef, *blank, size);
            ++changed;
        }
    }
    return changed;
}

int relinkTempoSample(pugi::xml_node root, const UserDefaults& defaults)
{
    return relinkTempoSample(root, GuidePack::defaultUserLibrary(defaults));
}

}  // namespace selvy::TemplateSongBuilder
