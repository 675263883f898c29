#pragma once

#include "setlist/LaneCache.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
struct Environment;
}

/// The control lanes of a set list's songs compared across their sets, each song's own tracks,
/// and the renaming of a lane in every song's set. Nothing here throws.
namespace selvy::setlist {

struct ControlReview {
    /// One lane across the songs.
    struct Lane {
        std::string name;
        std::string kind;                 ///< "MidiTrack" or "AudioTrack"
        int64_t songCount = 0;            ///< top level: songs that have it; nested: occurrences
        std::vector<int64_t> songIndices; ///< song numbers, ascending, each once
        bool isTopLevel = false;
        bool hostsRack = false;           ///< top level: in at least one song
        bool hostsPlugin = false;         ///< top level: in at least one song

        /// name, U+0001, kind.
        std::string id() const;
        bool isGuide() const;
        bool isAudio() const { return kind == "AudioTrack"; }
        bool operator==(const Lane&) const = default;
    };

    std::vector<Lane> unioned;                          ///< top-level lanes, first appearance order
    std::vector<Lane> perSong;                          ///< nested lanes, first appearance order
    std::vector<std::vector<std::string>> nearDuplicates;  ///< top-level names of one kind that look alike
    std::set<std::string> typoIDs;                      ///< ids of every lane in `nearDuplicates`
    int64_t songCount = 0;                              ///< songs whose lanes could be read

    bool operator==(const ControlReview&) const = default;
};

/// One song's own tracks.
struct SongGroup {
    int64_t songIndex = 0;      ///< 1-based place in the list given
    std::string songName;       ///< the set file's name without its extension
    std::vector<ControlReview::Lane> tracks;
    bool operator==(const SongGroup&) const = default;
};

/// Reviews the songs' control lanes (`cachedControlLanes`), passing over sets that cannot be
/// read; they take no song number.
ControlReview review(const std::vector<std::filesystem::path>& setFiles, LaneCache& cache, const Environment& environment);

/// One group per set file, in order: in a set with group tracks every named audio and MIDI
/// track inside a group, else every named one that is no control lane. No tracks for a set
/// that cannot be read.
std::vector<SongGroup> songGroups(const std::vector<std::filesystem::path>& setFiles);

/// What a rename did.
struct RenameResult {
    int64_t rewritten = 0;                          ///< sets written with the new name
    std::optional<std::filesystem::path> stoppedAt; ///< the set whose backup failed; later sets untouched
    std::string stopReason;                         ///< the backup error's sentence
    bool operator==(const RenameResult&) const = default;
};

/// Renames every track of `kind` named exactly `currentName` (top level or nested) to the
/// trimmed `newName` in each set in turn, backing each rewritten set up first (".als.bak",
/// never overwritten). A set that cannot be read, holds no such track or cannot be written is
/// passed over; a failed backup stops the run before that set is touched. Nothing happens for
/// a blank new name or one equal to the current name.
RenameResult renameLane(const std::vector<std::filesystem::path>& setFiles, std::string_view currentName, std::string_view kind,
                        std::string_view newName);

}  // namespace selvy::setlist
