/*
 * Carries a song build from naming its folders to the AbleSet pieces beside the finished set, as
 * separate steps the caller runs on one folder record and one XML root. `prepareSongFolders` comes
 * first, and its record feeds `SongFoldersUndo`, which clears a failed build away. The rack, track
 * and title steps then edit the set in place. `setUpGuideRacks` addresses lanes as "+GUIDE" and
 * "+LOOPGUIDE", names that `finishTracks` may remove or change, so the racks have to be set up
 * before it. Naming errors and failed folder creation reach the caller, while an unreadable card
 * or a failed AbleSet copy does not stop the build.
 */
#include "songbuild/detail/BuildSteps.h"

#include "songbuild/BuildChecks.h"
#include "songbuild/FileNames.h"
#include "songbuild/LaneTracks.h"
#include "songbuild/SetFiles.h"
#include "songcard/SongCardFile.h"
#include "library/SongCardLocation.h"
#include "songcard/detail/CueRecordings.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/AbleSetFolder.h"
#include "library/SongLayout.h"
#include "library/SongNameRoom.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/HostEnvironment.h"
#include "racks/AbleSetCuesRecordings.h"
#include "racks/ClickRack.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"
#include "racks/GuideSamples.h"
#include "library/SetTitles.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace selvy::songbuild::detail {

SongFolders prepareSongFolders(const fs::path& libraryFolder, const LibraryConverter::Meta& meta, const fs::path& userLibrary)
{
    SongFolders folders;
    const std::string shortName = LibraryConverter::shortName(meta, userLibrary);
    // Every name the song's files and folders will carry, backups and their copies included,
    // fits before anything is made: a name cut short here would fail every later apply.
    const std::string fullSetName = nameComponent(shortName, std::string::npos);
    // The check gets the uncut name, not the one `setName` makes below, so a name that is too long
    // is reported instead of shortened. Nothing exists on disk yet, so this throw needs no undo.
    if (std::optional<std::string> problem = SongNameRoom::problem(meta, libraryFolder / (fullSetName + ".als"), fullSetName))
        throw NamingError(std::move(*problem));
    folders.setName = setName(shortName);
    folders.songFolder = libraryFolder / LibraryConverter::folderName(meta);
    folders.setFolder = SongLayout::projectDir(folders.songFolder, folders.setName);
    folders.stemsFolder = folders.setFolder / SongLayout::stemsFolderName;
    std::error_code error;
    // Climbs from the stems folder to the first folder that exists. With only the library there
    // and a separate project folder, it records stems, project, then song folder. `symlink_status`
    // does not follow links, so a dangling link counts as existing and is not listed as ours.
    for (fs::path folder = folders.stemsFolder; !folder.empty() && !fs::exists(fs::symlink_status(folder, error));
         folder = folder.parent_path()) {
        folders.created.push_back(folder);
        // The parent of a root path is the path itself, so without this stop the climb would never
        // end there.
        if (folder == folder.parent_path()) break;
    }
    // Has to follow the climb: once the folders are made, none would be found missing and
    // `created` would stay empty.
    fs::create_directories(folders.stemsFolder);
    folders.setFile = songSetURL(folders.setFolder, folders.setName, userLibrary);
    return folders;
}

SongFoldersUndo::SongFoldersUndo(const SongFolders& folders) : m_created(folders.created)
{
    for (const fs::path& folder : {folders.stemsFolder, folders.setFolder, folders.songFolder}) {
        // The set folder can be the song folder itself; one snapshot is then enough for both.
        if (std::any_of(m_snapshots.begin(), m_snapshots.end(), [&](const Snapshot& s) { return s.folder == folder; })) continue;
        Snapshot snapshot{folder, {}};
        std::error_code error;
        // Only the names of direct children are kept. A file the build rewrites under a name that
        // was already there therefore counts as old and stays as the build left it.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            snapshot.entries.insert(it->path().filename().string());
        m_snapshots.push_back(std::move(snapshot));
    }
}

SongFoldersUndo::~SongFoldersUndo()
{
    if (m_keep) return;
    // The snapshots were taken after the folders were made, so a new stems folder is already an
    // entry of its set folder. This loop empties it but leaves the folder itself to the loop over
    // `m_created`.
    for (const Snapshot& snapshot : m_snapshots) {
        // Collected first and removed afterwards, because deleting entries while the iterator is
        // still walking the folder leaves open what it returns next.
        std::vector<fs::path> added;
        std::error_code error;
        for (fs::directory_iterator it(snapshot.folder, error), end; !error && it != end; it.increment(error))
            if (!snapshot.entries.count(it->path().filename().string())) added.push_back(it->path());
        for (const fs::path& entry : added) fs::remove_all(entry, error);
    }
    // Relies on the deepest-first order of `created`: a parent can only be empty once its child
    // folder is gone.
    for (const fs::path& folder : m_created) {
        std::error_code error;
        fs::remove(folder, error);  // only when empty: never what someone else put there meanwhile
    }
}

std::optional<bool> storedTagsInTitle(const fs::path& setFile, const Environment& environment)
{
    if (!environment.defaults) return std::nullopt;
    const std::optional<fs::path> card = library::existingSongCardURL(setFile, environment);
    if (!card) return std::nullopt;
    try {
        const nlohmann::json json = nlohmann::json::parse(readFile(*card));
        // `find` gives `end()` for JSON that is not an object, so a card holding a list, say, ends
        // up as no stored choice, as does a "tagsInTitle" that is not a boolean.
        const auto value = json.find("tagsInTitle");
        if (value != json.end() && value->is_boolean()) return value->get<bool>();
    } catch (const std::exception&) {
        // A card that cannot be read keeps the default.
    }
    return std::nullopt;
}

void setUpClickRack(pugi::xml_node root, const std::optional<fs::path>& samplesFolder, const std::map<std::string, std::string>& padFamilies,
                   const std::map<std::string, int64_t>& pitches, const fs::path& userLibrary)
{
    // With no families named, the rack's sample paths are left as they are. Otherwise this comes
    // before the relink below, which can then catch chosen samples that turn out to be missing.
    if (!padFamilies.empty()) {
        std::map<std::string, std::string> upperFamilies;
        // The racks get upper-case pad names. Keys that differ only in case fall together and the
        // later one in map order wins: of "Kick" and "kick", the family of "kick" is used.
        for (const auto& [pad, family] : padFamilies) upperFamilies[Text::upper(pad)] = family;
        const fs::path folder = samplesFolder ? *samplesFolder : GuidePack::appFolder(userLibrary) / "Click Samples";
        racks::repointClickSamples(root, folder, upperFamilies, userLibrary);
    }
    // Pads left on the template's own samples, or on chosen sounds that are gone, play the
    // stock click rather than nothing.
    racks::relinkMissingClickSamples(root, userLibrary);
    std::map<std::string, int64_t> upperPitches;
    for (const auto& [pad, semitones] : pitches) upperPitches[Text::upper(pad)] = semitones;
    racks::setClickPitch(root, upperPitches);
    racks::setClickPadMutes(root, {});
}

std::set<std::string> countInNamesOf(const std::vector<std::string>& sectionBaseNames)
{
    std::set<std::string> names;
    // The comparison is exact, so the base names must already be upper-case: "INTRO" and "COUNT
    // OFF" give just "COUNT OFF", while "Count Off" gives nothing.
    for (const char* name : {"COUNT-IN", "COUNT OFF", "COUNTIN"})
        if (std::find(sectionBaseNames.begin(), sectionBaseNames.end(), name) != sectionBaseNames.end()) names.insert(name);
    return names;
}

void setUpGuideRacks(pugi::xml_node root, const GuidePackIndex* pack, const std::string& voice, const std::string& linkFamily,
                     const std::vector<std::string>& padOrder, const std::vector<SoundLibrary::CueGroup>& cueGroups,
                     const fs::path& userLibrary, const std::vector<CueEntry>& writtenCues)
{
    if (pack) racks::repointGuideSamples(root, *pack, voice);
    racks::setSimplerVolumes(root, {"+GUIDE", "+LOOPGUIDE"}, 0.0);
    // Runs without a pack too, so missing samples are healed even when the racks are neither
    // repointed nor refilled.
    racks::healGuidePads(root, linkFamily, userLibrary);
    // The refill happens inside this condition. It stands before the `padOrder` test so that it
    // runs for every pack, even when no order is given; the order is applied only if the refill
    // reports more than zero.
    if (pack && racks::buildGuideRack(root, *pack, voice, cueGroups, userLibrary) > 0 && !padOrder.empty())
        racks::applyGuidePadOrder(root, padOrder, true);

    std::map<std::string, fs::path> recordings;
    // Keys are trimmed and upper-cased, so " Verse 1 " is stored as "VERSE 1". `try_emplace` keeps
    // the first recording, so two cues of the same name with different files both get the file of
    // the earlier one.
    for (const CueEntry& cue : writtenCues)
        if (cue.recording) recordings.try_emplace(Text::upper(Text::trimHorizontal(cue.name)), *cue.recording);
    if (recordings.empty()) return;
    // Returning nothing tells the adopter that a cue has no recording of its own. The callback
    // refers to the local map, so it must not be kept beyond this call.
    songcard::detail::adoptCueRecordings(root, [&](const std::string& cue) -> std::optional<fs::path> {
        const auto found = recordings.find(Text::upper(cue));
        if (found == recordings.end()) return std::nullopt;
        return found->second;
    });
}

void finishTracks(pugi::xml_node root, const ControlTracks& controls, bool loopGuideWritten,
                  const std::map<std::string, std::string>& trackNames, const std::vector<ReturnBus>& buses,
                  const std::map<std::string, int64_t>& returnMap)
{
    std::vector<std::string> switchedOff;
    // Pairs each lane's template name with whether it was written. The loop guide's flag is a
    // separate argument; the others come from `controls`.
    const std::pair<bool, const char*> tracks[] = {
        {controls.songTitle, "SONG TITLE"}, {controls.tempo, "TEMPO"},       {controls.timeSig, "TIME SIG"},
        {controls.click, "CLICK"},          {controls.sections, "SECTIONS +CC"}, {controls.guide, "+GUIDE"},
        {loopGuideWritten, "+LOOPGUIDE"},   {controls.jumpGuide, "+JUMPGUIDE"}, {controls.osc, "OSC Commands +OSC"},
    };
    for (const auto& [kept, name] : tracks)
        if (!kept) switchedOff.push_back(name);
    // Must come before the renaming: the lanes are looked for by their template names, which a
    // renamed lane would no longer carry.
    removeTracksWithPrefixes(root, switchedOff);

    std::map<std::string, std::string> renames = trackNames;
    // Only these two lanes keep their names. Given new names for "+GUIDE", "+JUMPGUIDE" and
    // "CLICK", an AbleSet Cues set still renames the last two.
    if (controls.ableSetCues)
        for (const char* lane : {"+GUIDE", "+LOOPGUIDE"}) renames.erase(lane);
    const std::vector<RenamedTrack> renamed = renameControlTracks(root, renames);
    if (controls.ableSetCues) moveGuideLanesAfterSections(root);
    if (!buses.empty()) setUpReturnsAndSends(root, buses, returnMap);
    // Comes last so that it sees the names left after removal and renaming. When it throws, the
    // tree has already been changed and should not be saved as the finished set.
    refuseSharedTrackNames(root, renamed);
}

void writeSongTitles(pugi::xml_node root, bool tagsInTitle, bool laneFollowsTitle, const UserDefaults* defaults)
{
    SetTitles::WriteTitlesOptions options;
    if (defaults) options.fields = SongTitleFields::current(*defaults);
    options.tagsInTitles = tagsInTitle;
    options.laneMatchesTitle = laneFollowsTitle;
    SetTitles::writeTitles(root, options);
}

void syncTitleLanesWithStoredColor(pugi::xml_node root, const fs::path& setFile, const Environment& environment)
{
    if (!environment.defaults) return;
    const std::optional<songcard::SongCard> card = songcard::readSongCard(setFile, environment);
    // No stored colour and an empty one differ: the first leaves the lanes alone, while the second
    // goes on as `nullopt`, which takes their colour away.
    if (!card || !card->storedColor) return;
    SetTitles::syncTitleLanes(root, card->storedColor->empty() ? std::nullopt : card->storedColor);
}

void buildAbleSetFolder(const fs::path& setFolder, const SoundLibrary::AbleSetTransfer& transfer, const std::optional<fs::path>& modelFolder)
{
    std::optional<fs::path> source = modelFolder;
    // An empty source text counts as none, so the model folder stays the choice; a source that is
    // named wins over it.
    if (transfer.source && !transfer.source->empty()) source = fs::path(*transfer.source);
    if (!source || source->empty()) return;
    try {
        AbleSetFolder::buildFolder(*source, setFolder, transfer);
    } catch (const std::exception&) {
        // The set is complete without its AbleSet pieces; the user can copy them later.
    }
}

void copyLaneCueRecordings(const fs::path& setFolder, const SoundLibrary::AbleSetTransfer& transfer, const std::vector<CueEntry>& guideCues,
                           pugi::xml_node root, const GuidePackIndex& pack, const std::string& family)
{
    if (!transfer.cues) return;
    // The guide's cues first, so a name keeps the spelling its entry has; the loop and jump
    // lanes speak too, so their cues follow (a name already copied is not copied again).
    std::vector<std::string> names;
    // These go in untrimmed and with duplicates; sorting them out is left to the copy step, where
    // the earlier spelling wins.
    for (const CueEntry& cue : guideCues) names.push_back(cue.name);
    for (std::string& name : racks::spokenCueNames(root)) names.push_back(std::move(name));
    // A fresh build: the copies of an earlier build of the song go, the user's files stay.
    racks::copyCueRecordings(setFolder, names, family, pack, true);
}

}  // namespace selvy::songbuild::detail
