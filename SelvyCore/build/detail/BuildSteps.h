#pragma once

#include "build/BuildOptions.h"
#include "build/ReturnsAndSends.h"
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
namespace selvy::TemplateSongBuilder::detail {

/// Where a song's files go.
struct SongFolders {
    std::filesystem::path songFolder;   ///< library / the canonical folder name
    std::filesystem::path setFolder;    ///< the song folder, or its " Project" folder holding a set
    std::filesystem::path stemsFolder;  ///< set folder / "_MultiTracks"
    std::filesystem::path setFile;      ///< `songSetURL` of the set folder and the set name
    std::string setName;                ///< the short name as a file name
};

/// Names the song's folders and creates its stems folder (with its parents). Throws the
/// file-system error when that fails.
SongFolders prepareSongFolders(const std::filesystem::path& libraryFolder, const LibraryConverter::Meta& meta,
                               const std::filesystem::path& userLibrary);

/// The tags-in-title choice the song's existing card stores; absent without defaults, a card,
/// a readable card or the key (a card stores it only when false).
std::optional<bool> storedTagsInTitle(const std::filesystem::path& setFile, const UserDefaults* defaults);

/// The upper-cased names of the pads the table mutes.
std::set<std::string> mutedPadNames(const std::map<std::string, bool>& mutes);

/// Points the click rack at the pad families' samples (when any are named; from
/// `samplesFolder`, else the system folder's "Click Samples"), transposes the pads and switches
/// every pad on (muted pads are left out of the click clips instead).
void fillClickRack(pugi::xml_node root, const std::optional<std::filesystem::path>& samplesFolder,
                   const std::map<std::string, std::string>& padFamilies, const std::map<std::string, int64_t>& pitches,
                   const std::filesystem::path& userLibrary);

/// Of "COUNT-IN", "COUNT OFF" and "COUNTIN", those among the section base names.
std::set<std::string> countInNamesOf(const std::vector<std::string>& sectionBaseNames);

/// The guide Drum Racks: samples pointed at the pack's family, sampler volumes at 0 dB,
/// missing samples healed from `linkFamily`, the racks refilled from the pack, and the pads
/// laid out in `padOrder` again afterwards (the refill lays them out in palette order).
void setUpGuideRacks(pugi::xml_node root, const GuidePackIndex* pack, const std::string& voice, const std::string& linkFamily,
                     const std::vector<std::string>& padOrder, const std::vector<SoundLibrary::CueGroup>& cueGroups,
                     const std::filesystem::path& userLibrary);

/// Removes the control tracks that were not written, gives control tracks the user's names
/// (not the AbleSet Cues guide lanes), moves AbleSet Cues guide lanes below the sections and
/// fits the returns and sends to the job's buses.
void finishTracks(pugi::xml_node root, const ControlTracks& controls, bool loopGuideWritten,
                  const std::map<std::string, std::string>& trackNames, const std::vector<ReturnBus>& buses,
                  const std::map<std::string, int64_t>& returnMap);

/// Rewrites the title locators with the chosen title fields (the defaults' choice, else the
/// built-in one), no tags unless `tagsInTitle`, and the lane following the title as chosen.
void writeSongTitles(pugi::xml_node root, bool tagsInTitle, bool laneFollowsTitle, const UserDefaults* defaults);

}  // namespace selvy::TemplateSongBuilder::detail
