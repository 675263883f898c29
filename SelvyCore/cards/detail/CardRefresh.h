#pragma once

#include "cards/SongCardRebuild.h"
#include "liveset/OpenSet.h"
#include "liveset/SetTracks.h"

#include <filesystem>
#include <optional>
#include <string>

namespace selvy {
struct Environment;
}

/// The song card's side of an in-place update: what the set's card declares, and bringing the
/// card up to date once the set was rewritten.
namespace selvy::cards::detail {

/// Facts an update knows better than the set can tell.
struct CardRefresh {
    std::string family;              ///< the guide voice family now in use ("" for none)
    std::optional<bool> loopGuide;   ///< whether the song has a loop-guide lane; absent: read from the set
    std::optional<bool> jumpGuide;   ///< whether the song has a jump-guide lane; absent: read from the set
    std::optional<CardInputs::HeardCues> heardCues = {};  ///< scores that still hold (`CardInputs::heardCues`)
    const GuidePackIndex* guideSamples = nullptr;         ///< the guide samples indexed once; none: indexed here
};

/// Rebuilds the set's song card from the set just rewritten in place, stamped now (the card
/// rebuild listens to the song's guide stem, which can take seconds). Never throws: a card
/// that cannot be rebuilt stays as it was.
void refreshSongCard(const std::filesystem::path& setFile, const CardRefresh& facts, const Environment& environment);
/// `refreshSongCard` from the set still open after its save: the set is not read again.
void refreshSongCard(const SetView& set, const CardRefresh& facts, const Environment& environment);

/// The stored card's cue scores while they still describe the song: the card is current (of
/// this version and not older than the set) and the guide stem not newer than the card. Read
/// before a rewrite that leaves the stem and the cues' beats alone.
std::optional<CardInputs::HeardCues> heardCuesOfCard(const std::filesystem::path& setFile, const Environment& environment);

/// The guide kind the set's song card declares ("guide"); absent when there is no card, it
/// cannot be read, or it holds no known kind.
std::optional<liveset::GuideLaneKind> cardGuideKind(const std::filesystem::path& setFile, const Environment& environment);

}  // namespace selvy::cards::detail
