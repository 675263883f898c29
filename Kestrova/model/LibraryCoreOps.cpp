/*
 * Carries out the library's batch operations on sets and cards on disk, mostly by handing the work
 * to the card, backup and guide pack code. The object made at the end keeps its own copy of the
 * environment and passes it to most of those calls. Guide pack indexes are built when first needed
 * and kept as long as the object lives, so the songs of a run share them. Rebuilding a song
 * reports its failure inside the returned step, next to the card then found on disk.
 */
#include "model/LibraryBatchRunner.h"

#include "cards/LibraryCards.h"
#include "cards/SetFacts.h"
#include "cards/SongCardRebuild.h"
#include "cards/SongUpdates.h"
#include "foundation/Environment.h"
#include "liveset/SetHeader.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "songcard/SongCardFile.h"

#include <chrono>
#include <map>
#include <exception>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

class DiskLibraryOps final : public LibraryCoreOps {
public:
    explicit DiskLibraryOps(const selvy::Environment& environment) : m_environment(environment) {}

    // Returns 0 when no major can be told: no regular file, a header without a creator, or a
    // creator without a major. A card whose own major is 0 counts as not knowing, so the header is
    // asked.
    int64_t savedByLiveMajor(const fs::path& set) override
    {
        // A current card tells without opening the set; otherwise the set's header does,
        // which is read from its first kilobytes.
        if (const auto card = selvy::songcard::readSongCardWithDate(set, 0, m_environment); card && card->liveMajor != 0)
            return card->liveMajor;
        // With the error code a missing or unreachable path ends as 0 instead of an exception.
        std::error_code ec;
        if (!fs::is_regular_file(set, ec)) return 0;
        const selvy::SetHeader header = selvy::readSetHeader(set);
        const auto creator = header.creator();
        if (!creator) return 0;
        return selvy::cards::liveMajorOfCreator(*creator).value_or(0);
    }

    void backUp(const fs::path& set) override { (void)selvy::SongBackup::ensure(set); }

    selvy::cards::CueRecordingReport convertToCues(const fs::path& set, const selvy::cards::AbleSetCuesLanes& conversion) override
    {
        return selvy::cards::rebuildGuideLanes(set, conversion, m_environment);
    }

    void convertToDrumRack(const fs::path& set, const selvy::cards::DrumRackLanes& conversion) override
    {
        selvy::cards::rebuildLoopAndJumpGuides(set, conversion, m_environment);
    }

    // The voice goes both into the sound match and into the card's inputs, so the two agree. Only
    // what the matching call throws becomes `failure`.
    ConsistentStep makeConsistent(const fs::path& set, const ConsistentInputs& inputs) override
    {
        ConsistentStep step;
        selvy::cards::SoundMatch match;
        match.family = inputs.voice;
        match.cueOrder = inputs.guidePadOrder;
        match.clickPadFamilies = inputs.clickPadFamilies;
        match.clickPitches = inputs.clickPitches;
        match.clickPadMutes = inputs.sixteenthPads;
        match.guideSamples = indexed(selvy::GuidePack::appFolder(m_environment.userLibrary) / "Guide Samples");
        // Null here means either that no pack was chosen or that the chosen one could not be read.
        match.cuePack = inputs.guidePack ? indexed(*inputs.guidePack) : nullptr;
        selvy::cards::CardInputs card;
        card.voice = inputs.voice;
        card.updated = inputs.updated;
        try {
            // Filled by the call and moved into the step only once that has returned, so a throw
            // halfway never hands out a half-made card.
            selvy::songcard::SongCard made;
            (void)selvy::cards::matchSongToSounds(set, match, card, m_environment, made);
            step.card = std::move(made);
        } catch (const std::exception& error) {
            // Nothing was written; the card on disk still describes the set.
            step.failure = error.what();
            step.card = selvy::songcard::readSongCard(set, m_environment);
        }
        return step;
    }

    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path& set, const std::string& fallbackVoice,
                                                         const std::string& updated) override
    {
        selvy::cards::CardInputs inputs;
        inputs.updated = updated;
        // The stored card keeps its voice and switches; only a song without one takes the
        // run's voice.
        if (!selvy::songcard::readSongCard(set, m_environment)) inputs.voice = fallbackVoice;
        const auto made = selvy::cards::songCardFromSet(set, inputs, m_environment.settings());
        if (!made) return std::nullopt;
        return selvy::cards::storeRebuiltCard(made, set, m_environment);
    }

    selvy::SongBackup::RestoreResult restore(const fs::path& set) override { return selvy::SongBackup::restore(set); }

    std::optional<selvy::songcard::SongCard> currentCard(const fs::path& set) override
    {
        selvy::cards::LibraryCardRead read;
        read.refreshCards = true;
        read.stamp = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
        return selvy::cards::readLibraryCardFacts(set, read, m_environment).card;
    }

private:
    /// A guide pack indexed once for the whole run; null when it cannot be read.
    const selvy::GuidePackIndex* indexed(const fs::path& root)
    {
        // A failed build is stored as an empty entry, so an unreadable pack is tried once and not
        // again for every song.
        auto found = m_packs.find(root);
        if (found == m_packs.end()) found = m_packs.emplace(root, selvy::GuidePackIndex::build(root)).first;
        return found->second ? &*found->second : nullptr;
    }

    selvy::Environment m_environment;
    // Map entries stay where they are as others are added, so pointers from `indexed` hold until
    // this object goes. There is no lock: one thread at a time.
    std::map<fs::path, std::optional<selvy::GuidePackIndex>> m_packs;
};

}  // namespace

std::unique_ptr<LibraryCoreOps> coreLibraryOps(const selvy::Environment& environment)
{
    return std::make_unique<DiskLibraryOps>(environment);
}

}  // namespace kestrova
