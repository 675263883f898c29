#pragma once

#include "foundation/Environment.h"
#include "songbuild/BuildOptions.h"
#include "songbuild/CueLookups.h"
#include "songbuild/ReturnsAndSends.h"
#include "library/LibraryConverter.h"
#include "packs/SoundLibrary.h"

#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

namespace selvy {
class GuidePackIndex;
class UserDefaults;
}  // namespace selvy

/// The steps the two build paths share.
namespace selvy::songbuild::detail {

/// Where a song's files go.
struct SongFolders {
    std::filesystem::path songFolder;   ///< library / the canonical folder name
    std::filesystem::path setFolder;    ///< the song folder, or its " Project" folder holding a set
    std::filesystem::path stemsFolder;  ///< set folder / "_MultiTracks"
    std::filesystem::path setFile;      ///< `songSetURL` of the set folder and the set name
    std::string setName;                ///< the short name as a file name
    /// The folders this build made for the song (the stems folder and those above it that
    /// were missing), deepest first.
    std::vector<std::filesystem::path> created;
};

/// Takes back what a failed build put into the library: every entry added to the song's
/// folders since it was made, and the folders the build created once they are empty again.
/// What was there before the build (an earlier set, stems, cards) is never touched. Made
/// right after the song's folders are ready; `keep()` once the set is saved.
class SongFoldersUndo {
public:
    explicit SongFoldersUndo(const SongFolders& folders);
    ~SongFoldersUndo();
    SongFoldersUndo(const SongFoldersUndo&) = delete;
    SongFoldersUndo& operator=(const SongFoldersUndo&) = delete;

    /// The build succeeded: nothing is taken back.
    void keep() { m_keep = true; }

private:
    struct Snapshot {
        std::filesystem::path folder;
        std::set<std::string> entries;
    };
    std::vector<Snapshot> m_snapshots;  ///< stems folder, set folder, song folder
    std::vector<std::filesystem::path> m_created;
    bool m_keep = false;
};

/// Names the song's folders and creates its stems folder (with its parents). Throws
/// `NamingError` before making anything when a name the song's files would carry does not fit
/// a file name (`SongNameRoom::problem`), and the file-system error when the making fails.
SongFolders prepareSongFolders(const std::filesystem::path& libraryFolder, const LibraryConverter::Meta& meta,
                               const std::filesystem::path& userLibrary);

/// The tags-in-title choice the song's existing card stores; absent without defaults, a card,
/// a readable card or the key (a card stores it only when false).
std::optional<bool> storedTagsInTitle(const std::filesystem::path& setFile, const Environment& environment);

/// Points the click rack at the pad families' samples (when any are named; from
/// `samplesFolder`, else the system folder's "Click Samples"), transposes the pads and switches
/// every pad on (muted pads are left out of the click clips instead).
void setUpClickRack(pugi::xml_node root, const std::optional<std::filesystem::path>& samplesFolder,
                   const std::map<std::string, std::string>& padFamilies, const std::map<std::string, int64_t>& pitches,
                   const std::filesystem::path& userLibrary);

/// Of "COUNT-IN", "COUNT OFF" and "COUNTIN", those among the section base names.
std::set<std::string> countInNamesOf(const std::vector<std::string>& sectionBaseNames);

/// The guide Drum Racks: samples pointed at the pack's family, sampler volumes at 0 dB,
/// missing samples healed from `linkFamily`, the racks refilled from the pack, and the pads
/// laid out in `padOrder` again afterwards (the refill lays them out in palette order). The
/// refill blanks the pads the family does not use, among them those the cue writer gave the
/// cues' own recordings; so a clip of `writtenCues` whose cue has no pad afterwards gets a
/// free pad playing its cue's recording again.
void setUpGuideRacks(pugi::xml_node root, const GuidePackIndex* pack, const std::string& voice, const std::string& linkFamily,
                     const std::vector<std::string>& padOrder, const std::vector<SoundLibrary::CueGroup>& cueGroups,
                     const std::filesystem::path& userLibrary, const std::vector<CueEntry>& writtenCues);

/// Removes the control tracks that were not written, gives control tracks the user's names
/// (not the AbleSet Cues guide lanes), moves AbleSet Cues guide lanes below the sections and
/// fits the returns and sends to the job's buses. Throws `NamingError` when a name given is
/// another track's too (`refuseSharedTrackNames`).
void finishTracks(pugi::xml_node root, const ControlTracks& controls, bool loopGuideWritten,
                  const std::map<std::string, std::string>& trackNames, const std::vector<ReturnBus>& buses,
                  const std::map<std::string, int64_t>& returnMap);

/// Rewrites the title locators with the chosen title fields (the defaults' choice, else the
/// built-in one), the #tags typed into the title dropped unless `tagsInTitle`, and the lane
/// following the title as chosen. The song's own tags go on its card, not into its titles.
void writeSongTitles(pugi::xml_node root, bool tagsInTitle, bool laneFollowsTitle, const UserDefaults* defaults);

/// Gives the title locator and title lanes the colour the set file's existing card stores
/// (an empty colour removes theirs). Nothing without defaults, a card that decodes or a
/// stored colour: the driver syncs the lanes after the build then.
void syncTitleLanesWithStoredColor(pugi::xml_node root, const std::filesystem::path& setFile, const Environment& environment);

/// Fills the "AbleSet" folder beside the set from the transfer's source folder when it names
/// one, else from `modelFolder`, with the transfer's choices. Nothing without either; a
/// failure is dropped (what was copied stays), as a song plays without its AbleSet pieces.
void buildAbleSetFolder(const std::filesystem::path& setFolder, const SoundLibrary::AbleSetTransfer& transfer,
                        const std::optional<std::filesystem::path>& modelFolder);

/// When the transfer copies cues: the family's recordings of the guide cues (named as the
/// entries spell them) and of every other cue the set's guide lanes speak ("+LOOPGUIDE" and
/// "+JUMPGUIDE" too, count-ins left out), copied into the AbleSet cues folder beside the set in
/// place of the copies an earlier build put there (the user's own files stay). These are the
/// names the library checks the folder for. Never throws.
void copyLaneCueRecordings(const std::filesystem::path& setFolder, const SoundLibrary::AbleSetTransfer& transfer,
                           const std::vector<CueEntry>& guideCues, pugi::xml_node root, const GuidePackIndex& pack, const std::string& family);

}  // namespace selvy::songbuild::detail
