#pragma once

#include "liveset/OpenSet.h"

#include "songbuild/BuildOptions.h"
#include "library/LibraryConverter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>

/// Placing the stems of a MultiTracks download into a song's set: one audio track per stem,
/// cloned from the template's placeholder lane in the song group, with the stem file copied
/// into the song's stem folder.
namespace selvy::songbuild {

/// What the placement of one download's stems is given.
struct StemPlacement {
    std::filesystem::path downloadSet;      ///< "MultiTrack.als"; the stems lie in "MultiTracks" beside it
    /// The download set already open (a build's); none: `downloadSet` is read.
    const SetView* download = nullptr;
    std::filesystem::path stemDestination;  ///< the song's "_MultiTracks"; created when missing
    LibraryConverter::Meta meta;            ///< names the group, the copied files and the clips
    std::filesystem::path userLibrary;      ///< holds the artist initials of the short name
    std::set<std::string> noShift;          ///< stem base names whose tracks get " [noshift]"
    std::map<std::string, std::string> trackRenames;  ///< stem base name → track name
    bool clickStemWanted = false;           ///< the build writes no click of its own
    AudioOutput clickOutput = AudioOutput::main();
    bool guideStemWanted = false;           ///< the build writes no guide of its own
    AudioOutput guideOutput = AudioOutput::main();
    std::optional<StemKeep> clickKeep;      ///< the user's choice for the download's click stem
    std::optional<StemKeep> guideKeep;      ///< the same for its guide stem
    std::set<std::string> mutedStems;       ///< stem base names built muted
    std::map<std::string, int64_t> trackColors;  ///< stem base name → palette index
    /// The stems' copies made ahead by `copyStemsAhead`: placing waits for them, then finds
    /// each copy in place. None: placing copies every stem itself.
    std::shared_future<void> copiedAhead;
};

/// Places the download's stems (in the order its set plays them, then the rest by name)
/// around the template's song group, which is named after the song's short name: playback
/// stems in the group, routed to it; click and guide stems in the group (when the user keeps
/// them), on top of it (when the build writes no click or guide of its own and the user made
/// no choice) or not at all; an empty "Click" or "Guide" track above the group when the build
/// writes none and the download brings none. Each stem is copied into `stemDestination` as
/// "<base> - <short name>.<ext>" (a valid file name) when the copy there is missing or differs
/// in size or is older. Placed tracks get fresh Ids.
/// Throws `BuildError::trackNotFound("song group")` or `("group placeholder lane")` before
/// anything changes, the download set's read error, `FileError` for a stem that is no audio
/// file (`checkStems`, before anything is copied) or cannot be copied, and the error of
/// creating the folder.
void placeStems(pugi::xml_node root, const StemPlacement& placement);

/// Copies the download's stems into `stemDestination` under the names `placeStems` gives
/// them, so that a build copies while it does other work. Only when every stem passes
/// `checkStems`, and only stems with no copy there yet: replacing a changed copy is left to
/// placing. Stops between stems once `stop` says so. Never throws: what cannot be copied here
/// is copied again, and reported, by `placeStems`.
void copyStemsAhead(const StemPlacement& placement, const std::function<bool()>& stop);

/// Copies `source` to `destination` (through a temporary file beside it, so a failed copy
/// never leaves half a file) unless the destination exists with the same size and is not
/// older. True when the destination is there afterwards; false for a source that is no
/// regular file and no copy there. Throws `FileError` naming the stem and the system's
/// reason when a copy fails (a full disk).
bool copyStemIfChanged(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace selvy::songbuild
