/*
 * Checks and repairs the links from a set's sample references to files on disk. missingSamples
 * tests the references of the tracks with fileRefResolves and records where each lost sample sits,
 * and describe turns such a record into text. relinkTempoSample visits the tempo lanes instead and
 * sends dead references to the blank file through pointFileRef. Edits go straight into the XML
 * nodes passed in; saving them is left to the caller.
 */
#include "packs/FileRefs.h"

#include "liveset/ControlLanes.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "foundation/PathName.h"

#include <string>
#include <system_error>

namespace selvy::packs {

namespace fs = std::filesystem;

namespace {

void setFirstChildValue(pugi::xml_node element, std::string_view childName, const std::string& value)
{
    if (pugi::xml_node child = XMLElement::firstChildNamed(element, childName)) XMLElement::setAttributeValue(child, "Value", value);
}

bool namesExistingFile(const std::optional<std::string>& path)
{
    if (!path || path->empty()) return false;
    // The error code keeps a failed check, such as a folder without access, from throwing; the
    // file then counts as not there.
    std::error_code ec;
    return fs::exists(fs::path(*path), ec);
}

}  // namespace

void pointFileRef(pugi::xml_node fileRef, const fs::path& path, std::optional<uint64_t> size)
{
    if (!fileRef) return;
    // Live reads `Path` as it stands, from wherever the set is opened: a relative one finds no
    // sample. Here, in the process that found the file, it still names the file meant.
    setFirstChildValue(fileRef, "Path", (path.is_absolute() ? path : PathName::fromWorkingFolder(path)).string());
    setFirstChildValue(fileRef, "RelativePathType", "0");
    // Left in place, the old relative path would go on naming the earlier file, and
    // fileRefResolves would accept that file whenever the new Path is gone.
    setFirstChildValue(fileRef, "RelativePath", "");
    if (size) setFirstChildValue(fileRef, "OriginalFileSize", std::to_string(*size));
}

bool fileRefResolves(pugi::xml_node fileRef, const std::optional<fs::path>& setFolder)
{
    if (namesExistingFile(XMLElement::valueAtPath(fileRef, "Path"))) return true;
    if (!setFolder) return false;
    const std::string relative = XMLElement::valueAtPath(fileRef, "RelativePath").value_or("");
    std::error_code ec;
    // The empty test comes first because joining an empty path gives the set folder itself, which
    // exists. Normalizing works on the text alone: "/sets/Song" with "../Samples/kick.wav" becomes
    // "/sets/Samples/kick.wav".
    return !relative.empty() && fs::exists((*setFolder / relative).lexically_normal(), ec);
}

std::vector<MissingSample> missingSamples(pugi::xml_node root, const fs::path& setFolder)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    std::vector<pugi::xml_node> tracks = XMLElement::childElements(XMLElement::firstChildNamed(liveSet, "Tracks"));
    for (std::string_view main : {"MainTrack", "MasterTrack"})
        if (const pugi::xml_node track = XMLElement::firstChildNamed(liveSet, main)) tracks.push_back(track);

    std::vector<MissingSample> missing;
    const std::optional<fs::path> folder(setFolder);
    for (pugi::xml_node track : tracks) {
        for (pugi::xml_node sampleRef : XMLElement::descendantsNamed(track, "SampleRef")) {
            const pugi::xml_node fileRef = XMLElement::firstChildNamed(sampleRef, "FileRef");
            const std::string path = XMLElement::valueAtPath(fileRef, "Path").value_or("");
            // This name is only for the report. Resolving looks at both paths again, so a dead
            // Path with a working RelativePath is not listed.
            const std::string file = path.empty() ? XMLElement::valueAtPath(fileRef, "RelativePath").value_or("") : path;
            if (file.empty() || fileRefResolves(fileRef, folder)) continue;
            MissingSample entry{liveset::trackName(track), {}, {}, file};
            // The nearest pad or clip says where the silence will be heard.
            for (pugi::xml_node up = sampleRef.parent(); up && up != track; up = up.parent()) {
                // The first match going upward ends the search, so pad and clip are never both
                // filled; a sample in neither reaches the track and leaves both empty.
                if (XMLElement::isNamed(up, "DrumBranch")) {
                    entry.pad = XMLElement::valueAtPath(up, "Name/EffectiveName").value_or("");
                    break;
                }
                if (XMLElement::isNamed(up, "AudioClip")) {
                    entry.clip = XMLElement::valueAtPath(up, "Name").value_or("");
                    break;
                }
            }
            missing.push_back(std::move(entry));
        }
    }
    return missing;
}

std::string describe(const MissingSample& missing)
{
    std::string line = "\"" + missing.track + "\"";
    if (!missing.pad.empty()) line += " pad \"" + missing.pad + "\"";
    else if (!missing.clip.empty()) line += " clip \"" + missing.clip + "\"";
    return line + " plays \"" + missing.file + "\", which is missing";
}

int relinkTempoSample(pugi::xml_node root, const fs::path& userLibrary)
{
    const std::optional<fs::path> blank = GuidePack::ensureBlankTempo(userLibrary);
    if (!blank) return 0;
    std::error_code ec;
    const uintmax_t bytes = fs::file_size(*blank, ec);
    // On failure file_size returns the largest uintmax_t, so the error code must decide, or that
    // number would be written as the file's size.
    const std::optional<uint64_t> size = ec ? std::nullopt : std::optional<uint64_t>(bytes);

    int changed = 0;
    for (pugi::xml_node track : liveset::controlLanes(root, liveset::ControlLane::tempo)) {
        for (pugi::xml_node sampleRef : XMLElement::descendantsNamed(track, "SampleRef")) {
            const pugi::xml_node fileRef = XMLElement::firstChildNamed(sampleRef, "FileRef");
            if (!fileRef) continue;
            // Only Path counts here, so a reference that resolves through RelativePath alone is
            // repointed too. One already on the blank file has an existing Path, and a second run
            // leaves it alone.
            if (namesExistingFile(XMLElement::valueAtPath(fileRef, "Path"))) continue;
            pointFileRef(fileRef, *blank, size);
            ++changed;
        }
    }
    return changed;
}

}  // namespace selvy::packs
