#include "model/LibraryBatchRunner.h"

#include "cards/LibraryCards.h"
#include "cards/SetFacts.h"
#include "cards/SongCardRebuild.h"
#include "cards/SongUpdates.h"
#include "foundation/Environment.h"
#include "liveset/SetHeader.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "songbuild/TemplateAssets.h"
#include "songcard/SongCardFile.h"
#include "songcard/detail/CueRecordings.h"

#include <chrono>
#include <exception>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

class DiskLibraryOps final : public LibraryCoreOps {
public:
    explicit DiskLibraryOps(const selvy::Environment& environment) : m_environment(environment) {}

    int64_t savedByLiveMajor(const fs::path& set) override
    {
        // A current card tells without opening the set; otherwise the set's header does,
        // which is read from its first kilobytes.
        if (const auto card = selvy::songcard::readSongCardWithDate(set, 0, m_environment); card && card->liveMajor != 0)
            return card->liveMajor;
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

    ConsistentStep makeConsistent(const fs::path& set, const ConsistentInputs& inputs) override
    {
        ConsistentStep step;
        auto note = [&step](const std::exception& error) {
            if (step.failure.empty()) step.failure = error.what();
        };
        try {
            (void)selvy::cards::rebuildGuideRack(set, inputs.voice, inputs.guidePadOrder, inputs.clickPadFamilies,
                                                 inputs.clickPitches, inputs.sixteenthPads, m_environment);
        } catch (const std::exception& error) {
            note(error);
        }
        (void)selvy::songbuild::relinkSongAssets(set, inputs.voice, m_environment.userLibrary);
        try {
            (void)selvy::cards::renameLocatorsFromSections(set);
        } catch (const std::exception& error) {
            note(error);
        }
        if (inputs.guidePack && !inputs.voice.empty())
            if (const auto pack = selvy::GuidePackIndex::build(*inputs.guidePack))
                selvy::songcard::detail::installCustomCuesForSet(set, inputs.voice, *pack);
        const auto stored = selvy::songcard::readSongCard(set, m_environment);
        selvy::cards::CardInputs card;
        card.voice = inputs.voice;
        card.updated = inputs.updated;
        const auto made = selvy::cards::songCardFromSet(set, card, m_environment.settings());
        if (!made) {
            if (step.failure.empty()) step.failure = selvy::cards::songCardFailure(set);
            step.card = stored;
            return step;
        }
        step.card = selvy::cards::storeRebuiltCard(made, set, m_environment);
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
    selvy::Environment m_environment;
};

}  // namespace

std::unique_ptr<LibraryCoreOps> coreLibraryOps(const selvy::Environment& environment)
{
    return std::make_unique<DiskLibraryOps>(environment);
}

}  // namespace kestrova
