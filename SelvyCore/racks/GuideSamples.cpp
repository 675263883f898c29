/*
 * Points the samples of the guide lanes at recordings and sets the volume of Simpler devices.
 * Repointing looks up every sample reference in the pack index for a voice, whether or not its
 * file exists. Healing only handles references whose file is missing: it builds an index of the
 * recordings on disk, tries several keys for each reference, and gives what is left the blank
 * tempo file. Both derive the cue from the referenced file name in the same way.
 */
#include "racks/GuideSamples.h"

#include "audio/AudioKinds.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "packs/FileRefs.h"
#include "music/SetNumbers.h"
#include "liveset/Orderings.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackNameError.h"
#include "racks/CueKeys.h"
#include "racks/PadSamples.h"

#include <algorithm>
#include <map>
#include <optional>

namespace selvy::racks {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

// Lists the "+GUIDE" tracks first, then the "+LOOPGUIDE" tracks. "+JUMPGUIDE" lanes are not
// included, so neither repointing nor healing reaches them.
std::vector<pugi::xml_node> guideTracks(pugi::xml_node root)
{
    std::vector<pugi::xml_node> tracks = liveset::tracksWithPrefix(root, "+GUIDE");
    for (const pugi::xml_node track : liveset::tracksWithPrefix(root, "+LOOPGUIDE")) tracks.push_back(track);
    return tracks;
}

/// The file name a reference names: its `RelativePath`, else its `Path`, when present and
/// not empty.
std::optional<std::string> referencedName(pugi::xml_node fileRef)
{
    for (const char* child : {"RelativePath", "Path"}) {
        auto value = X::valueAtPath(fileRef, child);
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

// Works on the base name alone: folder and extension are dropped before the number suffix is
// stripped.
std::string recognisedSampleName(const std::string& referenced)
{
    return stripNumberSuffix(fs::path(referenced).stem().string());
}

// Cuts at the first " - ": in "Voice - VERSE 1" it is found at 5, and the text from 8 on is "VERSE
// 1". A name without the separator is returned whole.
std::string cuePart(const std::string& sampleName)
{
    const size_t dash = sampleName.find(" - ");
    return dash == std::string::npos ? sampleName : sampleName.substr(dash + 3);
}

bool isHealableExtension(const fs::path& file)
{
    return audio::hasKind(file, &audio::AudioKind::cueRecording);
}

/// Upper-cased, trimmed of blanks, runs of blanks made one.
std::string healKey(std::string_view text)
{
    std::string key = Text::upper(text);
    const size_t first = key.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    key = key.substr(first, key.find_last_not_of(' ') - first + 1);
    // Erases one blank at a time and searches again from the same place, so a run of three shrinks
    // to two and then to one.
    for (size_t at = key.find("  "); at != std::string::npos; at = key.find("  ", at)) key.erase(at, 1);
    return key;
}

// Covers only the keys "1" to "6"; any other key, "01" included, gives no word.
std::optional<std::string> healNumberWord(const std::string& key)
{
    static const std::map<std::string, std::string> words = {
        {"1", "ONE"}, {"2", "TWO"}, {"3", "THREE"}, {"4", "FOUR"}, {"5", "FIVE"}, {"6", "SIX"},
    };
    const auto found = words.find(key);
    if (found == words.end()) return std::nullopt;
    return found->second;
}

/// Every recording below the folder (hidden folders included) by upper-cased base name, and by
/// the cue part of a "voice - cue" name where that key is still free. Files are taken in Finder
/// order of their names, and a later one replaces an earlier one of the same base name. Two
/// files of one name in different folders keep the walk's order (`FolderListing::walk`: all of
/// "Voice" before "Voice 2"), so the one met later in the walk wins, on every file system.
std::map<std::string, fs::path> recordingIndex(const fs::path& folder)
{
    std::vector<fs::path> files;
    FolderListing::walk(folder, {.skipHidden = false}, [&](const FolderListing::WalkedEntry& walked) {
        const FolderListing::Entry& file = walked.entry;
        // On macOS, "._" files hold metadata beside the real file and share its extension, so they
        // would otherwise be indexed as recordings.
        if (file.isFile && !file.name.starts_with("._") && isHealableExtension(file.path)) files.push_back(file.path);
    });
    liveset::orderSampleFiles(files);

    std::map<std::string, fs::path> index;
    for (const fs::path& file : files) {
        const std::string key = Text::upper(file.stem().string());
        index[key] = file;
        // A cue part only fills a free key, whereas a full base name overwrites. "Voice - VERSE"
        // supplies "VERSE" until a file named just "VERSE" comes along and replaces it.
        if (const size_t dash = key.find(" - "); dash != std::string::npos) index.try_emplace(key.substr(dash + 3), file);
    }
    return index;
}

fs::path healSearchFolder(std::string_view voice, const fs::path& userLibrary)
{
    if (!voice.empty()) {
        try {
            const fs::path family = GuidePack::familyFolderURL(voice, userLibrary);
            std::error_code error;
            // Uses the `error_code` form so that an unreadable folder counts as absent instead of
            // throwing.
            if (fs::exists(family, error)) return family;
        } catch (const PackNameError&) {
            // A family name that cannot be a folder searches the whole library.
        }
    }
    return GuidePack::guideSamplesFolderURL(userLibrary);
}

}  // namespace

int repointGuideSamples(pugi::xml_node root, const GuidePackIndex& pack, std::string_view voice)
{
    int count = 0;
    for (const pugi::xml_node track : guideTracks(root)) {
        for (const pugi::xml_node sampleRef : X::descendantsNamed(track, "SampleRef")) {
            const pugi::xml_node fileRef = X::firstChildNamed(sampleRef, "FileRef");
            if (!fileRef) continue;
            const auto referenced = referencedName(fileRef);
            if (!referenced) continue;
            const auto recording = pack.sampleURL(cuePart(recognisedSampleName(*referenced)), voice);
            // A cue the voice has no recording for keeps its present sample and is not counted.
            if (!recording) continue;
            packs::pointFileRef(fileRef, *recording, fileSize(*recording));
            ++count;
        }
    }
    return count;
}

int healGuidePads(pugi::xml_node root, std::string_view voice, const fs::path& userLibrary)
{
    // Built once for the whole run, because it walks the folder tree.
    const auto index = recordingIndex(healSearchFolder(voice, userLibrary));
    auto lookUp = [&](const std::string& key) -> std::optional<fs::path> {
        if (key.empty()) return std::nullopt;
        const auto found = index.find(key);
        if (found == index.end()) return std::nullopt;
        return found->second;
    };

    int count = 0;
    std::vector<pugi::xml_node> unmatched;
    for (const pugi::xml_node track : guideTracks(root)) {
        for (const pugi::xml_node fileRef : X::descendantsNamed(track, "FileRef")) {
            const std::string path = X::valueAtPath(fileRef, "Path").value_or("");
            std::error_code error;
            // References to an existing file are left alone, even if the file belongs to another
            // voice.
            if (!path.empty() && fs::exists(fs::path(path), error)) continue;
            const auto referenced = referencedName(fileRef);
            // References without a name or with another kind of file are skipped entirely; they do
            // not get the blank file either.
            if (!referenced || !isHealableExtension(fs::path(*referenced))) continue;

            const std::string fullKey = healKey(recognisedSampleName(*referenced));
            const std::string shortKey = healKey(cuePart(fullKey));
            // Goes from the most exact key to the loosest. For the full key "VOICE - 2" it tries
            // "VOICE - 2", then "2", then "TWO".
            std::optional<fs::path> recording = lookUp(fullKey);
            if (!recording) recording = lookUp(shortKey);
            if (!recording)
                if (const auto word = healNumberWord(shortKey)) recording = lookUp(*word);
            if (!recording) {
                // Collected rather than handled here, so that the blank file is only requested
                // when some reference needs it.
                unmatched.push_back(fileRef);
                continue;
            }
            packs::pointFileRef(fileRef, *recording, fileSize(*recording));
            ++count;
        }
    }

    if (unmatched.empty()) return count;
    const auto blank = GuidePack::ensureBlankTempo(userLibrary);
    // Without a blank file the unmatched references keep their missing paths, and only the healed
    // ones are counted.
    if (!blank) return count;
    const auto size = fileSize(*blank);
    for (const pugi::xml_node fileRef : unmatched) {
        packs::pointFileRef(fileRef, *blank, size);
        ++count;
    }
    return count;
}

int setSimplerVolumes(pugi::xml_node root, const std::vector<std::string>& prefixes, double dB)
{
    const std::string text = music::xmlNumber(dB);
    int count = 0;
    for (const std::string& prefix : prefixes) {
        for (const pugi::xml_node track : liveset::tracksWithPrefix(root, prefix)) {
            for (const pugi::xml_node simpler : X::descendantsNamed(track, "OriginalSimpler")) {
                // The first volume with a fader of its own; the walk stops there.
                const pugi::xml_node volume = simpler.find_node(
                    [](pugi::xml_node node) { return X::isNamed(node, "Volume") && X::firstChildNamed(node, "Manual"); });
                // A Simpler without such a volume is passed over and not counted.
                if (!volume) continue;
                X::setAttributeValue(X::firstChildNamed(volume, "Manual"), "Value", text);
                ++count;
            }
        }
    }
    return count;
}

// Leaves "+JUMPGUIDE" lanes at their own volume, as only the two prefixes given here are matched.
int normalizeGuidePadGain(pugi::xml_node root, double dB)
{
    return setSimplerVolumes(root, {"+GUIDE", "+LOOPGUIDE"}, dB);
}

int normalizeClickPadGain(pugi::xml_node root, double dB)
{
    return setSimplerVolumes(root, {"CLICK"}, dB);
}

}  // namespace selvy::racks
