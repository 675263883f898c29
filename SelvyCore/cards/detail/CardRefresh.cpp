#include "cards/detail/CardRefresh.h"

#include "foundation/Environment.h"
#include "cues/GuideStemCues.h"
#include "library/SongCardLocation.h"
#include "songcard/SongCardFile.h"
#include "cards/SongCardRebuild.h"

#include <chrono>

namespace selvy::cards::detail {

namespace {

CardInputs cardInputs(const CardRefresh& facts)
{
    CardInputs inputs;
    inputs.voice = facts.family;
    inputs.loopGuide = facts.loopGuide;
    inputs.jumpGuide = facts.jumpGuide;
    inputs.heardCues = facts.heardCues;
    inputs.guideSamples = facts.guideSamples;
    // A real time stamp: a card whose "updated" is empty cannot tell when it was made.
    inputs.updated = songcard::cardTimestamp(std::chrono::system_clock::now());
    return inputs;
}

}  // namespace

void refreshSongCard(const std::filesystem::path& setFile, const CardRefresh& facts, const Environment& environment)
{
    try {
        (void)rebuildSongCard(setFile, cardInputs(facts), environment.settings());
    } catch (const std::exception&) {
        // The set is already saved; a card that cannot be rebuilt stays as it was and is
        // rebuilt the next time the song is looked at.
    }
}

void refreshSongCard(const SetView& set, const CardRefresh& facts, const Environment& environment)
{
    try {
        (void)rebuildSongCard(set, cardInputs(facts), environment);
    } catch (const std::exception&) {
        // As above: the set is saved, its card is rebuilt when the song is next looked at.
    }
}

std::optional<CardInputs::HeardCues> heardCuesOfCard(const std::filesystem::path& setFile, const Environment& environment)
{
    const std::optional<songcard::SongCard> card = songcard::readSongCardWithDate(setFile, songcard::SongCard::currentVersion, environment);
    const std::optional<std::filesystem::path> cardFile = library::existingSongCardURL(setFile, environment);
    if (!card || !cardFile) return std::nullopt;
    if (const std::optional<std::filesystem::path> stem = cues::originalGuideStem(setFile)) {
        std::error_code error;
        const auto stemDate = std::filesystem::last_write_time(*stem, error);
        if (error) return std::nullopt;
        const auto cardDate = std::filesystem::last_write_time(*cardFile, error);
        if (error || stemDate > cardDate) return std::nullopt;
    }
    CardInputs::HeardCues heard{card->guideFamily, {}, card->cueConfirmations};
    for (const songcard::CueRec& cue : card->cues) heard.heard.insert(songcard::cueConfirmationKey(cue.name, cue.beat));
    return heard;
}

std::optional<liveset::GuideLaneKind> cardGuideKind(const std::filesystem::path& setFile, const Environment& environment)
{
    const std::optional<songcard::SongCard> card = songcard::readSongCard(setFile, environment);
    return card ? card->guideKind() : std::nullopt;
}

}  // namespace selvy::cards::detail
