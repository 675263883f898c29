#pragma once

#include "racks/SetReaders.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// The cue voice files AbleSet's Cues plug-in plays: a guide family's recordings copied into
/// "AbleSet/Cues/Custom" beside a song's set, one per spoken cue, named after the cue with
/// the recording's extension ("wav" when it has none).
///
/// The custom folder is shared with the user, who may keep recordings of their own there.
/// The files the system copies are listed in a hidden ".selvycore-cues" file in the folder;
/// a clean start removes only those (and the "Custom […]" folders older versions left in the
/// cues folder), never a file the user put there. A cue becomes a file name only when it
/// is one valid path component inside the folder (a "/" becomes "_"); other cue names are
/// passed over.
///
/// Nothing here throws: a file operation that fails is skipped, and the answers describe the
/// folder as it is afterwards. Hidden entries (names starting ".") are never counted.
namespace selvy::racks {

/// The hidden list of the files the system copied into a custom folder.
inline constexpr std::string_view kCopiedCuesListName = ".selvycore-cues";

/// "AbleSet/Cues/Custom" in the project folder.
std::filesystem::path customCuesFolder(const std::filesystem::path& projectDir);

/// The file name (without extension) a cue's recording gets: the name trimmed, each "/" as
/// "_", trimmed again; "" when that cannot be a file name.
std::string cueVoiceFileStem(std::string_view cueName);

/// Copies the family's recording of each cue (trimmed, empty and repeated names in any case
/// skipped, cues without a recording skipped) into the custom folder, replacing a file of the
/// same name in one step. With `cleanStart`, first removes the "Custom […]" leftovers and the
/// recordings earlier copies put into the custom folder.
void copyCueRecordings(const std::filesystem::path& projectDir, const std::vector<std::string>& cueNames, std::string_view family,
                       const GuidePackIndex& pack, bool cleanStart);

/// The spoken cue names of the set file's guide lanes ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"
/// tracks): every clip name, trimmed, count-ins and empty names skipped, each name once in
/// any case (the first spelling kept). Empty when the set cannot be read.
std::vector<std::string> spokenCueNames(const std::filesystem::path& als);
/// The same of an open set's root.
std::vector<std::string> spokenCueNames(pugi::xml_node root);
/// The same over the non-custom lanes of a song card's map lanes.
std::vector<std::string> spokenCueNames(const std::vector<ArrangementLane>& mapLanes);

/// Copies the recordings of the set's spoken cues beside it without a clean start. Returns
/// the number of visible entries in the custom folder afterwards; 0, touching nothing, when
/// the set has no spoken cue names.
int repairCueVoiceFiles(const std::filesystem::path& als, std::string_view family, const GuidePackIndex& pack);

/// The given cue names (in order, unchanged) that have no file in the set's custom folder
/// (file names compared without extension, in any case) but a recording in the family: the
/// recordings `repairCueVoiceFiles` would add.
std::vector<std::string> missingCueVoiceFiles(const std::filesystem::path& als, const std::vector<std::string>& cueNames,
                                              std::string_view family, const GuidePackIndex& pack);
/// `missingCueVoiceFiles` over the set's own spoken cue names.
std::vector<std::string> missingCueVoiceFiles(const std::filesystem::path& als, std::string_view family, const GuidePackIndex& pack);

/// Copies every recording of the family (its imported recordings first; the cue lists of
/// `pack` and, when it is another folder, of `guideSamples`) into the custom folder under its
/// canonical cue name, never replacing a name already there, after removing the family's own
/// cue folder ("AbleSet/Cues/<leaf name>", never "Custom"). Returns the number of visible
/// entries in the custom folder afterwards.
int fillCustomWithFamily(const std::filesystem::path& projectDir, std::string_view family, const GuidePackIndex& pack,
                         const std::filesystem::path& guideSamples);

/// Replaces the family's own cue folder ("AbleSet/Cues/<leaf name>") with the family's
/// recordings under their canonical cue names. Returns the number of recordings copied; 0
/// when the family has no usable folder name or no recordings.
int carryGuideFamily(const std::filesystem::path& projectDir, std::string_view family, const GuidePackIndex& pack);

/// The names of a folder's entries that do not start with ".", in Finder order; empty when it
/// cannot be listed.
std::vector<std::string> visibleFileNames(const std::filesystem::path& folder);

}  // namespace selvy::racks
