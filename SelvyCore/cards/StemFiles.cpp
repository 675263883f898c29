/*
 * Gathers what a set's XML and the shared colour table tell about a song's stems: their colours,
 * their sample files and the tracks they become. Sample files come from walking the set's audio
 * tracks, dropping those with skipped names and resolving the file reference of the rest; the
 * search by `StemLocator` runs only when that walk finds nothing. Colours start from a name's
 * normalised form, and the template's grouped tracks are read only for default colours. No results
 * are kept here between calls, so the functions can be called in any order.
 */
#include "cards/StemFiles.h"

#include "foundation/FileNames.h"
#include "importer/MultiTracksDetector.h"
#include "importer/StemLocator.h"
#include "importer/StemNames.h"
#include "importer/TrackMatching.h"
#include "merger/ALSMergerReaders.h"
#include "liveset/XMLElement.h"
#include "racks/ReadSet.h"
#include "racks/TimingChecks.h"
#include "songbuild/TrackGrafting.h"

#include <system_error>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

using FileNames::isFile;

// Later matches are ignored by the `!found` test, so the result is the first one in the order the
// walk visits nodes. The start element is left out even when it bears the name itself. With no
// match the returned node is null, which callers must expect.
pugi::xml_node firstDescendant(pugi::xml_node element, std::string_view name)
{
    pugi::xml_node found;
    X::forEachElement(element, [&](pugi::xml_node node) {
        if (!found && node != element && X::isNamed(node, name)) found = node;
    });
    return found;
}

/// The (name, colour) of the template's stem tracks: the audio tracks of its first group.
std::vector<songbuild::TrackColor> templateStemTracks(pugi::xml_node root)
{
    const pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    const pugi::xml_node group = X::firstChildNamed(tracks, "GroupTrack");
    const auto groupId = X::attributeValue(group, "Id");
    // Without a group Id no track can be tied to the group, so the template then counts as having
    // no stem tracks.
    if (!groupId) return {};
    std::vector<pugi::xml_node> stems;
    for (pugi::xml_node track : X::childElements(tracks))
        if (songbuild::isAudioTrackInGroup(track, *groupId)) stems.push_back(track);
    return songbuild::existingTrackColors(stems);
}

}  // namespace

const std::map<std::string, int, std::less<>>& stemColorTable()
{
    return songbuild::familyColors();
}

const std::set<std::string, std::less<>>& stemAudioExtensions()
{
    return StemLocator::audioExtensions();
}

std::map<std::string, int> defaultStemColors(const std::vector<std::string>& stemNames, const fs::path& templateSet)
{
    songbuild::ColorPicker picker = songbuild::makeColorPicker(racks::readSet(templateSet, templateStemTracks));
    std::map<std::string, int> colors;
    // The count test must come before the picker call: `emplace` alone would still evaluate
    // `picker(name)` for a repeated name and could use up a free colour. "Pad", "Pad", "Choir"
    // calls the picker twice, not three times.
    for (const std::string& name : stemNames)
        if (!colors.count(name)) colors.emplace(name, picker(name));
    return colors;
}

double longestAudioDuration(const std::vector<fs::path>& files)
{
    return racks::maxStemSeconds(files);
}

std::vector<fs::path> stemSampleFiles(const fs::path& setFile, const std::vector<std::string>& skipWords)
{
    // The nodes used below point into this document, so it has to stay alive until the loop ends.
    const std::optional<ALSDocument> document = racks::openSetQuietly(setFile);
    if (!document) return {};
    const pugi::xml_node tracks = X::firstChildNamed(document->liveSet(), "Tracks");
    const fs::path folder = setFile.parent_path();
    std::vector<fs::path> files;
    for (pugi::xml_node track : X::childrenNamed(tracks, "AudioTrack")) {
        const std::string name = X::valueAtPath(track, "Name/EffectiveName").value_or("");
        if (name.empty() || !StemLocator::passesSkipWords(name, skipWords)) continue;
        const pugi::xml_node fileRef = X::firstChildNamed(firstDescendant(track, "SampleRef"), "FileRef");
        if (!fileRef) continue;
        const std::string path = X::valueAtPath(fileRef, "Path").value_or("");
        // The stored absolute path wins when a file is there. The `continue` keeps a track from
        // adding its relative path as a second entry.
        if (!path.empty() && isFile(path)) {
            files.emplace_back(path);
            continue;
        }
        const std::string relative = X::valueAtPath(fileRef, "RelativePath").value_or("");
        if (relative.empty()) continue;
        // Folds ".." by text alone: folder "/Songs/A" with "../B/kick.wav" gives
        // "/Songs/B/kick.wav".
        const fs::path resolved = (folder / relative).lexically_normal();
        if (isFile(resolved)) files.push_back(resolved);
    }
    return files;
}

std::vector<fs::path> stemSampleFiles(const fs::path& setFile, const UserDefaults& defaults)
{
    return stemSampleFiles(setFile, StemLocator::previewSkipWords(defaults));
}

std::vector<fs::path> readStemFiles(const fs::path& setFile, const UserDefaults& defaults)
{
    return stemSampleFiles(setFile, defaults);
}

std::vector<fs::path> readStemFilesOrLocate(const fs::path& setFile, const UserDefaults& defaults)
{
    std::vector<fs::path> files = readStemFiles(setFile, defaults);
    if (!files.empty()) return files;
    return StemLocator::locateStems(setFile, defaults, {.includeSkipped = false, .limit = 64});
}

std::optional<int> stemTableColor(std::string_view name)
{
    const auto& table = stemColorTable();
    const auto found = table.find(MultiTracksImporter::normalizedTrackName(name));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

std::vector<ALSMerger::SongTrack> songTracksOfSet(const fs::path& setFile)
{
    if (MultiTracksDetector::isMultiTracksSet(setFile)) {
        std::vector<ALSMerger::SongTrack> tracks;
        for (std::string& name : MultiTracksImporter::stemNamesInSetOrder(setFile, "MultiTracks")) {
            // Looked up before the next line moves `name` away; afterwards the string could no
            // longer be relied on.
            const int color = stemTableColor(name).value_or(-1);
            tracks.push_back({.name = std::move(name), .returnIndex = 0, .color = color, .kind = "AudioTrack"});
        }
        return tracks;
    }
    return ALSMerger::withSetRoot<ALSMerger::SongTrack>(setFile, [](pugi::xml_node root) { return ALSMerger::songTracks(root); });
}

}  // namespace selvy::cards
