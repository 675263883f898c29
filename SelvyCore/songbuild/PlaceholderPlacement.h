#pragma once

#include "songbuild/BuildOptions.h"
#include "importer/AudioClipWriters.h"
#include "library/LibraryConverter.h"
#include "music/MusicalTime.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

/// Placing the stems of a plain stem folder into a song's set, as copies of the template's
/// placeholder lanes in its song group.
namespace selvy::songbuild {

/// What the placement of one stem folder is given.
struct FolderStemPlacement {
    std::filesystem::path sourceFolder;     ///< where the stem files are
    std::filesystem::path stemDestination;  ///< the song's "_MultiTracks"; created when missing
    LibraryConverter::Meta meta;            ///< names the group and clips; its bpm sets unwarped lengths
    std::filesystem::path userLibrary;      ///< holds the artist initials of the short name
    std::vector<MultiTracksImporter::WarpPoint> warpMarkers;  ///< two or more warp every clip
    std::map<std::string, int> warpModes;   ///< stem base name → Live warp mode (4 when absent)
    bool clickOn = true;                    ///< the song gets its own click
    bool guideOn = true;                    ///< the song gets its own guide
    music::BeatDuration countIn{};          ///< every clip starts this much later
    double audioStartSec = 0;               ///< audio before beat 1, skipped by unwarped clips
    std::optional<StemKeep> clickKeep;
    std::optional<StemKeep> guideKeep;
    std::set<std::string> mutedStems;
    std::map<std::string, int64_t> trackColors;
    AudioOutput clickOutput = AudioOutput::main();
    AudioOutput guideOutput = AudioOutput::main();
    std::set<std::string> noShift;
    std::map<std::string, std::string> trackRenames;
};

/// The audio extensions of stem folders: "m4a", "wav", "aif", "aiff", "mp3", "flac", "ogg", "caf".
const std::set<std::string>& stemFolderExtensions();

/// Replaces the song group's placeholder lanes by one track per kept stem file (sorted by
/// name): named, coloured, routed (playback stems to the group, kept click and guide stems to
/// their outputs, right after the group, clicks first) and muted as asked, its file copied
/// into `stemDestination` as "<base> | <short name>.<ext>", its clip filled from the file
/// (warped to the warp markers when there are two or more) and moved by the count-in. Click
/// and guide stems are left out when the song has its own and the user made no choice, or
/// chose to leave them out. Throws `BuildError::trackNotFound("song group")` or
/// `("group placeholder lane")` before anything changes, `FileError` for a kept stem that is
/// no audio file (`checkStems`, before anything is copied) or cannot be copied, and the error
/// of creating the folder.
void placeStemsWithPlaceholders(pugi::xml_node root, const FolderStemPlacement& placement);

}  // namespace selvy::songbuild
