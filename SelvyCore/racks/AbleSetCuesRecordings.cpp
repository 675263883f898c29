/*
 * Turns guide pack recordings into cue voice files inside a project folder. Cue names come from a
 * set's guide lanes or a song card's map lanes, the pack index finds a recording for each, and the
 * copy is named after the cue. The custom folder is shared, so a hidden list tells copied files
 * from the user's; a family's own folder is simply wiped and refilled. The list is read before
 * copying and written back afterwards, and a clean start has to run before that read because it
 * deletes the list. Nothing is kept in memory between calls.
 */
#include "racks/AbleSetCuesRecordings.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"
#include "cuenames/CueNames.h"
#include "liveset/ControlLanes.h"
#include "liveset/XMLElement.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuidePackIndex.h"
#include "racks/ReadSet.h"

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>

namespace selvy::racks {

namespace fs = std::filesystem;

namespace {

// The space and bracket keep the plain "Custom" folder from matching, so the cleanup never removes
// it as a leftover.
constexpr std::string_view kLeftoverPrefix = "Custom [";
constexpr std::string_view kCustomFolderName = "Custom";

fs::path cuesFolder(const fs::path& projectDir) { return projectDir / "AbleSet" / "Cues"; }

void removeQuietly(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);  // a link is removed itself, never what it points at
}

// Compares without case, hyphens or spaces and by prefix only, so "Count-In", "count in" and
// "Count In 2" all match.
bool isCountIn(std::string_view name)
{
    std::string key = Text::upper(name);
    std::erase_if(key, [](char c) { return c == '-' || c == ' '; });
    return key.starts_with("COUNTIN");
}

/// Adds the trimmed name unless it is empty, a count-in or, in any case, already listed.
void addSpokenName(std::string_view raw, std::vector<std::string>& names, std::set<std::string>& seen)
{
    std::string name = Text::trimWhitespace(raw);
    if (name.empty() || isCountIn(name)) return;
    if (seen.insert(Text::upper(name)).second) names.push_back(std::move(name));
}

std::string extensionOf(const fs::path& recording)
{
    // The extension comes with its dot, so a size of 1 means a name ending in a bare dot, which
    // gets "wav" as a name without an extension does.
    const std::string extension = recording.extension().string();
    return extension.size() > 1 ? extension.substr(1) : "wav";
}

/// The file a recording is copied to in `folder` under `stem`; absent when the name cannot
/// be a file in that folder.
std::optional<fs::path> destinationFor(const fs::path& folder, const std::string& stem, const fs::path& recording)
{
    if (stem.empty()) return std::nullopt;
    const std::string name = stem + "." + extensionOf(recording);
    // Checked with the extension attached, since the whole name has to be one path component.
    if (!PathName::isValidComponent(name)) return std::nullopt;
    const fs::path destination = folder / name;
    if (!PathName::isContained(folder, destination)) return std::nullopt;
    return destination;
}

/// Copies beside the target first and renames over it, so that a copy failing half-way
/// leaves the file that was there.
bool copyReplacing(const fs::path& source, const fs::path& destination)
{
    // The leading dot hides the staging file, so one left by an interrupted copy is not counted as
    // a cue file. The random part keeps two copies to the same target apart.
    const fs::path staging = destination.parent_path() / ("." + destination.filename().string() + ".copy-" + Uuid::random().text());
    std::error_code ec;
    if (!fs::copy_file(source, staging, fs::copy_options::overwrite_existing, ec) || ec) {
        removeQuietly(staging);
        return false;
    }
    fs::rename(staging, destination, ec);
    if (ec) {
        removeQuietly(staging);
        return false;
    }
    return true;
}

/// The names of the files the system copied into the custom folder.
std::set<std::string> readCopiedList(const fs::path& customDir)
{
    std::set<std::string> names;
    std::string text;
    try {
        text = readFile(customDir / kCopiedCuesListName);
    } catch (const FileError&) {
        // A folder without a readable list counts as holding no copied files, so a clean start
        // then removes no recording from it.
        return names;
    }
    size_t begin = 0;
    while (begin <= text.size()) {
        // The last line may lack a newline: the missing position is cut to the text's size, and
        // the next begin lies past it, which ends the loop.
        const size_t end = std::min(text.find('\n', begin), text.size());
        std::string line = text.substr(begin, end - begin);
        // The cleanup deletes the files named here, so a line that is not a single path component
        // must not get through.
        if (PathName::isValidComponent(line)) names.insert(std::move(line));
        begin = end + 1;
    }
    return names;
}

// Writes the whole list anew, so callers pass the names read earlier together with the new ones.
// An empty set removes the file.
void writeCopiedList(const fs::path& customDir, const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    try {
        if (names.empty()) {
            removeQuietly(customDir / kCopiedCuesListName);
        } else {
            writeFileAtomically(customDir / kCopiedCuesListName, text);
        }
    } catch (const std::exception&) {
        // The list only spares the user's own files on the next clean start; a folder that
        // cannot take it still holds the recordings.
    }
}

/// Removes what earlier copies left: the "Custom […]" folders of the cues folder and the
/// files the list names in the custom folder.
void cleanCustomFolder(const fs::path& projectDir)
{
    for (const FolderListing::Entry& entry : FolderListing::entries(cuesFolder(projectDir))) {
        if (entry.name.starts_with(kLeftoverPrefix)) removeQuietly(entry.path);
    }
    const fs::path customDir = customCuesFolder(projectDir);
    for (const std::string& name : readCopiedList(customDir)) {
        std::error_code ec;
        // Looks at the entry itself without following links: a link to a folder is removed as a
        // link, while a real folder under a listed name stays.
        const fs::file_status status = fs::symlink_status(customDir / name, ec);
        if (!ec && !fs::is_directory(status)) fs::remove(customDir / name, ec);
    }
    // Goes last, because the loop above takes its names from this list.
    removeQuietly(customDir / kCopiedCuesListName);
}

bool makeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The answer rests on what is there afterwards, so a folder that already existed counts as
    // success.
    return fs::is_directory(folder, ec);
}

/// "Stock/English" → "English": the family's own folder in the cues folder; "" when the leaf
/// cannot be a folder name.
std::string familyCueFolderName(std::string_view family)
{
    std::string name = Text::trimWhitespace(GuidePack::leafName(family));
    std::replace(name.begin(), name.end(), '/', '_');
    name = Text::trimWhitespace(name);
    return PathName::isValidComponent(name) ? name : std::string();
}

/// A canonical cue name as a file name stem: "/" as "_", trimmed.
std::string canonicalFileStem(std::string_view cueName)
{
    // Unlike cueVoiceFileStem, this takes the normalized cue name and does not check that it can
    // be a file name; destinationFor does that for the callers.
    std::string stem = cuenames::normalizedCueName(cueName);
    std::replace(stem.begin(), stem.end(), '/', '_');
    return Text::trimWhitespace(stem);
}

// Cuts at the last dot only: "Verse 1.2.wav" gives "Verse 1.2". A name whose only dot comes first
// stays whole.
std::string stemOf(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

bool isImported(const fs::path& recording) { return recording.generic_string().find("/_Imported/") != std::string::npos; }

}  // namespace

fs::path customCuesFolder(const fs::path& projectDir) { return cuesFolder(projectDir) / kCustomFolderName; }

// Copying and the search for missing files both use this stem, so they have to agree on it. "
// Verse/Chorus " becomes "Verse_Chorus".
std::string cueVoiceFileStem(std::string_view cueName)
{
    std::string stem = Text::trimWhitespace(cueName);
    std::replace(stem.begin(), stem.end(), '/', '_');
    stem = Text::trimWhitespace(stem);
    return PathName::isValidComponent(stem) ? stem : std::string();
}

void copyCueRecordings(const fs::path& projectDir, const std::vector<std::string>& cueNames, std::string_view family,
                       const GuidePackIndex& pack, bool cleanStart)
{
    if (cleanStart) cleanCustomFolder(projectDir);
    const fs::path customDir = customCuesFolder(projectDir);
    if (!makeFolder(customDir)) return;

    // Starts from the names already listed, so that files from earlier calls stay known as copied.
    // After a clean start the list is gone and the set is empty.
    std::set<std::string> copied = readCopiedList(customDir);
    std::set<std::string> seen;
    for (const std::string& raw : cueNames) {
        const std::string name = Text::trimWhitespace(raw);
        // Of "Chorus" and "CHORUS" only the first is looked up, and its spelling names the file.
        if (name.empty() || !seen.insert(Text::upper(name)).second) continue;
        // The lookup takes the trimmed cue name with any "/" intact; only the file name has it
        // replaced.
        const std::optional<fs::path> recording = pack.sampleURL(name, family);
        if (!recording) continue;
        const std::optional<fs::path> destination = destinationFor(customDir, cueVoiceFileStem(name), *recording);
        if (!destination) continue;
        // A failed copy adds nothing to the list, though a name listed earlier stays.
        if (copyReplacing(*recording, *destination)) copied.insert(destination->filename().string());
    }
    writeCopiedList(customDir, copied);
}

std::vector<std::string> spokenCueNames(const fs::path& als)
{
    // The lambda hands the open set's root to the overload below, and the returned names are
    // strings of their own.
    return readSet(als, [](pugi::xml_node root) { return spokenCueNames(root); });
}

std::vector<std::string> spokenCueNames(pugi::xml_node root)
{
    {
        std::vector<std::string> names;
        // Shared by all guide lanes, so a cue that appears in several of them is listed once,
        // where it is met first in track order.
        std::set<std::string> seen;
        const pugi::xml_node tracks = XMLElement::elementAtPath(root, "LiveSet/Tracks");
        for (pugi::xml_node track : XMLElement::childElements(tracks)) {
            const bool guideLane = liveset::answersToName(track, "+GUIDE") || liveset::answersToName(track, "+LOOPGUIDE") ||
                                   liveset::answersToName(track, "+JUMPGUIDE");
            if (!guideLane) continue;
            pugi::xml_node container = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
            // Tried only when the first path leads to no element; a first container that exists
            // but is empty is not followed by this one.
            if (!container) container = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
            for (pugi::xml_node clip : XMLElement::childElements(container))
                addSpokenName(XMLElement::valueAtPath(clip, "Name").value_or(""), names, seen);
        }
        return names;
    }
}

std::vector<std::string> spokenCueNames(const std::vector<ArrangementLane>& mapLanes)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const ArrangementLane& lane : mapLanes) {
        // Skipped before its cues are read, so a custom lane's names do not count as seen either.
        if (lane.isCustom) continue;
        for (const LaneCue& cue : lane.cues) addSpokenName(cue.name, names, seen);
    }
    return names;
}

int repairCueVoiceFiles(const fs::path& als, std::string_view family, const GuidePackIndex& pack)
{
    const std::vector<std::string> names = spokenCueNames(als);
    if (names.empty()) return 0;
    const fs::path projectDir = als.parent_path();
    copyCueRecordings(projectDir, names, family, pack, false);
    // Counts everything visible in the folder, including the user's own files, and not just what
    // this call copied.
    return static_cast<int>(visibleFileNames(customCuesFolder(projectDir)).size());
}

// Compares stems in upper case, so a user's "chorus.aif" satisfies the cue "Chorus" whatever
// extension the recording has. A name given twice and missing is returned twice.
std::vector<std::string> missingCueVoiceFiles(const fs::path& als, const std::vector<std::string>& cueNames, std::string_view family,
                                              const GuidePackIndex& pack)
{
    std::set<std::string> present;
    for (const std::string& file : visibleFileNames(customCuesFolder(als.parent_path()))) present.insert(Text::upper(stemOf(file)));
    std::vector<std::string> missing;
    for (const std::string& name : cueNames) {
        const std::string stem = cueVoiceFileStem(name);
        // A name that cannot be a file is never copied, so it is never missing either.
        if (stem.empty() || present.contains(Text::upper(stem))) continue;
        // Only cues the family can supply are reported; the lookup is trimmed, but the caller's
        // spelling is returned.
        if (pack.sampleURL(Text::trimWhitespace(name), family)) missing.push_back(name);
    }
    return missing;
}

std::vector<std::string> missingCueVoiceFiles(const fs::path& als, std::string_view family, const GuidePackIndex& pack)
{
    return missingCueVoiceFiles(als, spokenCueNames(als), family, pack);
}

int fillCustomWithFamily(const fs::path& projectDir, std::string_view family, const GuidePackIndex& pack, const fs::path& guideSamples)
{
    const std::string familyFolder = familyCueFolderName(family);
    // A family whose leaf is "Custom" in any case would name the shared folder, which must not be
    // removed here.
    if (!familyFolder.empty() && Text::caseInsensitiveCompare(familyFolder, kCustomFolderName) != 0)
        removeQuietly(cuesFolder(projectDir) / familyFolder);

    const fs::path customDir = customCuesFolder(projectDir);
    if (!makeFolder(customDir)) return static_cast<int>(visibleFileNames(customDir).size());
    std::set<std::string> taken;
    // Seeded with the files already present, the user's included, so their names are passed over
    // below whatever their case or extension.
    for (const std::string& file : visibleFileNames(customDir)) taken.insert(Text::lower(stemOf(file)));

    std::vector<GuidePack::NamedFile> recordings = pack.cueList(family);
    // Brings both folders to one absolute form, so that different spellings of the same path
    // compare equal; when no absolute path can be formed, the folder is used as given.
    const auto standardized = [](const fs::path& folder) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(folder, ec);
        return FileNames::standardizedFolder(ec ? folder : absolute);
    };
    // The same folder would only yield the same recordings again, so the second index is built
    // just for a different one.
    if (standardized(pack.root()) != standardized(guideSamples)) {
        if (const std::optional<GuidePackIndex> library = GuidePackIndex::build(guideSamples)) {
            const std::vector<GuidePack::NamedFile> more = library->cueList(family);
            recordings.insert(recordings.end(), more.begin(), more.end());
        }
    }
    // The first recording of a name wins below, so this order sets the precedence: imported before
    // the rest, and within each group the pack before the library. An imported "Chorus" of the
    // library thus beats a plain one of the pack.
    std::stable_partition(recordings.begin(), recordings.end(), [](const GuidePack::NamedFile& file) { return isImported(file.url); });

    std::set<std::string> copied = readCopiedList(customDir);
    for (const GuidePack::NamedFile& recording : recordings) {
        const std::string stem = canonicalFileStem(recording.name);
        if (stem.empty() || !taken.insert(Text::lower(stem)).second) continue;
        const std::optional<fs::path> destination = destinationFor(customDir, stem, recording.url);
        if (!destination) continue;
        std::error_code ec;
        // A file that turns out to exist is left alone and makes the call return false, so it is
        // not listed as copied.
        if (fs::copy_file(recording.url, *destination, fs::copy_options::skip_existing, ec) && !ec)
            copied.insert(destination->filename().string());
    }
    writeCopiedList(customDir, copied);
    return static_cast<int>(visibleFileNames(customDir).size());
}

int carryGuideFamily(const fs::path& projectDir, std::string_view family, const GuidePackIndex& pack)
{
    const std::string familyFolder = familyCueFolderName(family);
    const std::vector<GuidePack::NamedFile> recordings = pack.cueList(family);
    // Checked before anything is removed, so a family without recordings leaves an existing folder
    // as it is.
    if (familyFolder.empty() || recordings.empty()) return 0;
    const fs::path folder = cuesFolder(projectDir) / familyFolder;
    // A family whose leaf is "Custom" would otherwise wipe the folder the user shares.
    if (Text::caseInsensitiveCompare(familyFolder, kCustomFolderName) == 0) return 0;
    // Clearing the folder first drops recordings the family no longer has; no copied list is
    // needed, as the whole folder belongs to the family.
    removeQuietly(folder);
    if (!makeFolder(folder)) return 0;

    int count = 0;
    std::set<std::string> used;
    for (const GuidePack::NamedFile& recording : recordings) {
        const std::string stem = canonicalFileStem(recording.name);
        if (stem.empty() || !used.insert(stem).second) continue;
        const std::optional<fs::path> destination = destinationFor(folder, stem, recording.url);
        // Counts completed copies only, so the result can be lower than the number of distinct
        // names.
        if (destination && copyReplacing(recording.url, *destination)) ++count;
    }
    return count;
}

std::vector<std::string> visibleFileNames(const fs::path& folder)
{
    // Lists folders as well as files, so a visible subfolder counts in the totals built on this.
    return FolderListing::names(folder);
}

}  // namespace selvy::racks
