#include "cards/detail/CardRefresh.h"

#include "foundation/Environment.h"
#include "songcard/SongCardFile.h"
#include "cards/SongCardRebuild.h"

#include <chrono>

namespace selvy::cards::detail {

void refreshSongCard(const std::filesystem::path& setFile, const CardRefresh& facts, const Environment& environment)
{
    CardInputs inputs;
    inputs.voice = facts.family;
    inputs.loopGuide = facts.loopGuide;
    inputs.jumpGuide = facts.jumpGuide;
    // A real time stamp: a card whose "updated" is empty cannot tell when it was made.
    inputs.updated = songcard::cardTimestamp(std::chrono::system_clock::now());
    try {
        (void)rebuildSongCard(setFile, inputs, environment.settings());
    } catch (const std::exception&) {
        // The set is already saved; a card that cannot be rebuilt stays as it was and is
        // rebuilt the next time the song is looked at.
    }
}

std::optional<liveset::GuideLaneKind> cardGuideKind(const std::filesystem::path& setFile, const Environment& environment)
{
    const std::optional<songcard::SongCard> card = songcard::readSongCard(setFile, environment);
    return card ? card->guideKind() : std::nullopt;
}

}  // namespace selvy::cards::detail
