#pragma once

#include "cards/LibraryCards.h"
#include "cards/LibraryValues.h"
#include "foundation/Environment.h"
#include "library/FinishedSongs.h"
#include "songcard/SongCard.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct LibraryProgress;
struct SongMapData;

/// The Song Library's reads of songs, each run on a worker: the pass over every song's card,
/// a song's inspection and its map. Plain functions of their inputs; each counts the sets it
/// parses in `setsParsed`, so a library of current cards can be shown to parse none.
namespace SongLibraryReads {

/// What a pass over the listed songs reads with, taken on the main thread.
struct PassInputs {
    std::vector<selvy::LibraryScanner::FinishedSong> songs;
    std::string guideVoice;                           ///< the voice whose missing recordings are counted
    std::optional<std::filesystem::path> guidePack;   ///< none: the User Library's guide samples
    selvy::Environment environment;                   ///< with the User Library filled
    std::string stamp;                                ///< the `updated` value of rebuilt cards
    /// The listings of the scan the pass follows; none: each song's folder is looked at.
    std::shared_ptr<const selvy::FolderListing::KeptListings> listed;
};

/// Every listed song's card facts: cards read first, then the missing and stale ones rebuilt
/// from their sets one after another, `progress` told before each rebuild. The guide pack is
/// indexed once, and only with a voice.
std::map<std::filesystem::path, selvy::cards::LibraryCardFacts> runPass(const PassInputs& inputs,
                                                                       const std::function<void(const LibraryProgress&)>& progress,
                                                                       std::atomic<int64_t>& setsParsed);

/// The song's inspection: from its card when one of any version is not older than the set,
/// else read from the set (sections, guide cues, click pads). `clickSamples` is the current
/// click choice (upper-cased pad → sample base name). An unreadable set gives empty lists.
selvy::cards::SongInspection readInspection(const std::filesystem::path& set, const std::map<std::string, std::string>& clickSamples,
                                            const selvy::Environment& environment, std::atomic<int64_t>& setsParsed);

/// The song's map lanes, meter marks and tempi: from a card of version 8 or later not older than the
/// set, else from the set; empty when the set cannot be read.
SongMapData readMapData(const std::filesystem::path& set, const selvy::Environment& environment, std::atomic<int64_t>& setsParsed);

/// The set's modification time; none when it cannot be read.
std::optional<std::filesystem::file_time_type> setStamp(const std::filesystem::path& set);

}  // namespace SongLibraryReads

}  // namespace kestrova
