#pragma once

#include "songbuild/SongAssembly.h"
#include "songbuild/SongSettings.h"
#include "importer/AudioClipWriters.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Building a finished song from a plain folder of stems, with the timing the job gives.
namespace selvy::songbuild {

/// A stem-folder build's own choices: its timing and cues.
struct FolderTiming {
    std::vector<liveset::TimedName> sectionStarts{};
    std::vector<TempoMap::Point> tempoPoints{};  ///< in the job's order; may be empty
    std::vector<MultiTracksImporter::WarpPoint> warpMarkers{};
    std::map<std::string, int> warpModes{};
    double audioStartSec = 0;
    std::vector<liveset::TimeSignatureEvent> meterChanges{};
    music::BeatDuration countIn{};               ///< the count-in placed before the song
    int64_t countInBars = 1;
    bool countInOn = false;
    std::vector<liveset::TimedName> perfCues{};
    std::vector<liveset::TimedName> loopGuideCues{};
    std::map<std::string, std::filesystem::path> cueRecordings{};  ///< upper-cased cue name → recording
    std::optional<std::filesystem::path> copyFolder{};             ///< copied into the set folder
};

/// One stem folder to build, with the job's timing and the converter's choices.
struct FolderBuild : FolderTiming {
    std::filesystem::path sourceFolder{};
    SongSettings settings{};  ///< `settings.meta.bpm` is 0 or less when the job has none
};

/// The spoken cue for a free-form section name (`canonicalCueName`); "" when none.
std::string cueName(std::string_view sectionName);

/// The name as the family spells it (the base name of its recording of the cue); the name
/// itself without a pack, a family or a recording.
std::string packSpelledName(std::string_view name, const GuidePackIndex* pack, std::string_view family);

/// `packSpelledName` cut before its first "{", trimmed and upper-cased.
std::string cueLabel(std::string_view name, const GuidePackIndex* pack, std::string_view family);

/// The lane with every line beat that is present and every stop moved by `beats`.
TextTrack shiftTextTrack(TextTrack lane, double beats);  // the job's stored taps, moved as numbers

/// Copies the job's extra folder into the set folder under its own name, adding to what is
/// there and never deleting anything. Skipped (false) when its name is one a build writes
/// ("_MultiTracks", "AbleSet", "Ableton Project Info", a " Project" folder), cannot name a
/// folder, or the folder and the set folder lie inside one another. Never throws.
bool copyExtraFolder(const std::filesystem::path& folder, const std::filesystem::path& setFolder);

/// Builds the song and returns its saved set. The song folders are made first; the set is
/// written last and atomically. Throws `NamingError` for a tempo or meter Live does not play
/// or a section with no name (before anything is made), the file-system error of the song folders, the template's load
/// error, a writer's `BuildError`, the stems placement's error or the save error. A build
/// that fails takes back the folders and files it made (`SongFoldersUndo`).
std::filesystem::path buildFromStemFolder(const FolderBuild& job, const BuildServices& services);
/// `buildFromStemFolder`, returning the saved set still open, so its card is read without
/// reading it back.
OpenSet buildSongFromStemFolder(const FolderBuild& job, const BuildServices& services);

}  // namespace selvy::songbuild
