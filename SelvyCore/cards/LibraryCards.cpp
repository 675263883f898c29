/*
 * Turns a song's stored card into the facts a song listing shows. The reader first settles which
 * card to use: a current one, an outdated one, or one rebuilt from the set. The guide, click and
 * Live version facts are then derived from that card alone, and the reader adds what the card
 * cannot tell: its freshness, a problem with the set, the backup and the missing recordings.
 */
#include "cards/LibraryCards.h"

#include "cards/SongCardRebuild.h"
#include "cards/LibraryOpTexts.h"
#include "cards/LibraryValues.h"
#include "foundation/Environment.h"
#include "liveset/SetHeader.h"
#include "racks/AbleSetCuesRecordings.h"
#include "racks/SetReaders.h"
#include "songcard/SongCardFile.h"

namespace selvy::cards {

namespace fs = std::filesystem;

namespace {

/// Cards older than this may carry a locator flag that was never worked out.
constexpr int64_t kLocatorFlagVersion = 13;

std::vector<racks::ArrangementLane> lanesOf(const std::vector<songcard::MapLaneRec>& records)
{
    std::vector<racks::ArrangementLane> lanes;
    lanes.reserve(records.size());
    for (const songcard::MapLaneRec& record : records) {
        racks::ArrangementLane lane{record.name, {}, record.isCustom};
        // The braces fill each cue by position, so beat, name and length must stay in the order
        // the cue type expects.
        for (const songcard::MapClipRec& clip : record.clips) lane.cues.push_back({clip.beat, clip.name, clip.length});
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

}  // namespace

LibraryCardFacts cardFacts(const std::optional<songcard::SongCard>& card)
{
    LibraryCardFacts facts;
    facts.card = card;
    if (!card) return facts;
    facts.guide = liveset::guideLaneKindFromRaw(card->guide).value_or(liveset::GuideLaneKind::none);
    // "ableSetCues" is a guide kind only; as a click it reads as none.
    facts.click = racks::clickLaneKindFromRaw(card->click).value_or(racks::ClickLaneKind::none);
    facts.cues = facts.guide == liveset::GuideLaneKind::ableSetCues;
    // The comparison is strict: a version 13 card with the flag set still gives false, and version
    // 14 is the first one believed.
    facts.locatorsUnnamed = card->version > kLocatorFlagVersion && card->locatorsNeedNaming;
    facts.liveMajor = savedByLiveMajor(card);
    facts.locked = isLockedLiveMajor(facts.liveMajor);
    return facts;
}

LibraryCardFacts readLibraryCardFacts(const fs::path& setFile, const LibraryCardRead& read, const Environment& environment)
{
    // A listing that may be moments old is only trusted by a read that writes nothing.
    const std::vector<FolderListing::Entry>* setFolder =
        read.listed && !read.refreshCards ? read.listed->find(setFile.parent_path()) : nullptr;
    songcard::DatedSongCard dated = songcard::readDatedSongCard(setFile, kLibraryFreshCardVersion, environment, setFolder);
    std::optional<songcard::SongCard> fresh;
    if (dated.current) fresh = std::move(dated.card);
    bool rebuilt = false;
    bool parsed = false;
    std::optional<std::string> problem;
    std::optional<songcard::SongCard> card = fresh;
    if (!fresh) {
        const std::optional<songcard::SongCard> any = std::move(dated.card);
        // An outdated card still supplies the facts when no rebuild is asked for or the rebuild
        // fails; only cardCurrent tells the two apart.
        card = any;
        if (read.refreshCards && environment.defaults) {
            CardInputs inputs;
            inputs.updated = read.stamp;
            if (any) inputs.voice = any->voice;
            const GuideSwitches switches = guideSwitchesOf(any);
            inputs.loopGuide = switches.loopGuide;
            inputs.jumpGuide = switches.jumpGuide;
            // A set that cannot be read leaves the old card (or none) in place.
            parsed = true;
            if (const auto made = songCardFromSet(setFile, inputs, *environment.defaults)) {
                card = storeRebuiltCard(made, setFile, environment);
                // The stored card is read back under the same version and date check, so the song
                // counts as rebuilt and current only if that read succeeds. Otherwise the facts
                // still come from the card that storing returned.
                fresh = songcard::readSongCardWithDate(setFile, kLibraryFreshCardVersion, environment);
                rebuilt = fresh.has_value();
            } else {
                problem = setFileProblem(setFile);
            }
        }
    }
    // A problem already found by a failed rebuild is kept and not looked for again.
    if (read.checkSet && !problem) problem = setFileProblem(setFile);
    LibraryCardFacts facts = cardFacts(card);
    facts.cardCurrent = fresh.has_value();
    facts.cardRebuilt = rebuilt;
    facts.setParsed = parsed;
    facts.setProblem = std::move(problem);
    std::error_code error;
    // The suffix goes after the full name, so "song.als" is looked up as "song.als.bak". With the
    // error code, a failed lookup counts as no backup instead of throwing.
    facts.hasBackup = fs::is_regular_file(fs::path(setFile.string() + ".bak"), error);
    // Without a card, a voice or a pack the count stays empty, which is not the same as 0, where
    // nothing is missing.
    if (card && read.pack && !read.guideVoice.empty()) {
        const auto names = racks::spokenCueNames(lanesOf(card->mapLanes));
        facts.missingCueFiles =
            static_cast<int64_t>(racks::missingCueVoiceFiles(setFile, names, read.guideVoice, *read.pack).size());
    }
    return facts;
}

}  // namespace selvy::cards
