#include "cards/SongUpdates.h"

#include "liveset/SameUpToIds.h"

#include "liveset/ALSMergerElements.h"
#include "music/SetNumbers.h"

#include "foundation/Environment.h"
#include "songbuild/BuildChecks.h"
#include "songbuild/ControlRacks.h"
#include "songbuild/ControlStems.h"
#include "songbuild/GuideCueLanes.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/SongSettings.h"
#include "songbuild/StructureWriters.h"
#include "foundation/Text.h"
#include "cards/InPlaceSave.h"
#include "cards/SetFacts.h"
#include "cards/detail/CardRefresh.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "library/SectionsLane.h"
#include "liveset/SetClips.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "racks/AbleSetCuesRecordings.h"
#include "racks/ClickRack.h"
#include "songbuild/TemplateAssets.h"
#include "liveset/OpenSet.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"
#include "racks/ReadSet.h"
#include "racks/SetForms.h"
#include "racks/SongEnd.h"
#include "songbuild/TrackGrafting.h"

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

/// The first state of the kind that has a file: the stem a kept click or guide comes from.
std::optional<fs::path> stemFileOf(const std::vector<songbuild::ControlStemState>& states, bool click)
{
    for (const songbuild::ControlStemState& state : states)
        if (state.click == click) return state.file;
    return std::nullopt;
}

/// Lanes written again number their clips from 1, so a song given many sections or cues may
/// hold Ids past the set's `NextPointeeId`; Live hands out new Ids from it, and it must stay
/// above every Id the set holds.
void keepPointeeCounterAboveIds(pugi::xml_node root)
{
    const pugi::xml_node next = X::elementAtPath(root, "LiveSet/NextPointeeId");
    if (!next) return;
    const int64_t largest = ALSMerger::maxId(root);
    const std::optional<int64_t> current = music::parseInteger(X::attributeValue(next, "Value").value_or(""));
    if (!current || *current <= largest) X::setAttributeValue(next, "Value", std::to_string(largest + 1));
}

std::map<std::string, bool> byUpperPadName(const std::map<std::string, bool>& table)
{
    std::map<std::string, bool> upper;
    for (const auto& [pad, value] : table) upper[Text::upper(pad)] = value;
    return upper;
}

}  // namespace

ApplyResult refreshControlStemsAndLanes(const fs::path& setFile, const SongEdits& edits)
{
    // A section without a name would lose its clip, its locator, its note and its lyrics: the
    // set is not touched until it has one.
    if (const std::optional<std::string> problem = songbuild::unnamedSectionProblem(edits.sections))
        throw songbuild::NamingError(*problem + ".");
    songbuild::SongBuilder builder(setFile);
    const pugi::xml_node root = builder.root();
    // Edits already in the set change nothing, and a set that did not change is not written.
    // Lanes written again get fresh Ids, so the set counts as unchanged when only Ids moved.
    pugi::xml_document before;
    before.append_copy(root);

    songbuild::renameInstrumentTracks(root, edits.trackRenames);
    songbuild::applyStemMutes(root, edits.stemMutes);
    const std::vector<songbuild::ControlStemState> states = songbuild::controlStemStates(root, setFile);
    if (edits.clickKeep) songbuild::applyControlStemKeep(root, setFile, true, *edits.clickKeep, stemFileOf(states, true), edits.clickOutput);
    if (edits.guideKeep) songbuild::applyControlStemKeep(root, setFile, false, *edits.guideKeep, stemFileOf(states, false), edits.guideOutput);
    songbuild::applyStemColors(root, edits.stemColors);

    // A writer that fails leaves its lane half-written in memory; its error ends the update
    // before anything reaches the disk, so the song is never saved half-patched.
    const music::BeatPosition songEnd = music::BeatPosition::fromBeats(edits.songLength);
    const std::vector<liveset::TimedName> sectionsBefore = liveset::clipsOnTrack(root, "SECTIONS +CC");
    songbuild::writeSectionsClips(root, edits.sections, songbuild::byBeatPosition(edits.sectionNotes), songbuild::byBeatPosition(edits.sectionColors),
                                  edits.guidePack, edits.guideFamily, songEnd);
    // AbleSet reads the song's sections from its locators: the sections this edit added, moved
    // or removed take theirs along; every other locator is left as the musician placed it.
    songbuild::syncSectionLocators(root, sectionsBefore, edits.sections, songEnd);
    library::nameLocatorsFromSections(root);
    racks::repairSongEnd(root);
    racks::setClickPadMutes(root, byUpperPadName(edits.clickPadMutes));
    songbuild::layOutLyricTracks(root, edits.lyricLanes, edits.sections, songEnd);

    for (const auto& [lane, cues, loop] : {std::tuple{"+GUIDE", &edits.guideCues, false}, std::tuple{"+LOOPGUIDE", &edits.loopGuideCues, true}}) {
        if (cues->empty()) continue;
        songbuild::GuideLaneCues write;
        write.lane = lane;
        write.meters = edits.meters;
        write.loopGuide = loop;
        write.cues = *cues;
        write.length = edits.songLength;
        write.pack = edits.guidePack;
        write.family = edits.guideFamily;
        songbuild::writeGuideCueClips(root, write);
    }

    ApplyResult result;
    if (!edits.customLanes.empty()) {
        if (songbuild::hasTemplateTrackLayout(root)) {
            songbuild::writeCustomLanes(root, edits.customLanes);
        } else {
            result.customLanesSkipped = true;
            for (const songbuild::CustomLane& lane : edits.customLanes) result.skippedLaneNames.push_back(lane.name);
        }
    }
    if (!edits.returnBuses.empty()) songbuild::setUpReturnsAndSends(root, edits.returnBuses, edits.returnMap);

    racks::conformToSetForm(root);
    keepPointeeCounterAboveIds(root);
    if (liveset::sameUpToIds(before.first_child(), root)) return result;
    (void)SongBackup::ensure(setFile);
    builder.save(setFile);
    return result;
}

int rebuildGuideRack(const fs::path& setFile, const std::string& family, const std::vector<std::string>& cueOrder,
                     const std::map<std::string, std::string>& clickPadFamilies, const std::map<std::string, int64_t>& clickPitches,
                     const std::map<std::string, bool>& clickPadMutes, const Environment& environment)
{
    ALSDocument document = ALSDocument::load(setFile);
    const pugi::xml_node root = document.root();
    if (!root) return 0;
    const fs::path userLibrary = environment.userLibrary;

    racks::applyGuidePadOrder(root, cueOrder, true);
    const int refreshed = songbuild::refreshControlRacks(root, family, cueOrder, clickPadFamilies, clickPitches, clickPadMutes, {}, userLibrary);
    int filled = 0;
    if (!family.empty())
        if (const std::optional<GuidePackIndex> pack = GuidePackIndex::build(GuidePack::appFolder(userLibrary) / "Guide Samples"))
            filled = racks::buildGuideRack(root, *pack, family, SoundLibrary::read(userLibrary).guideCueGroups, userLibrary);
    if (refreshed != 0 || filled > 0) saveInPlaceWithBackup(document, setFile);
    return refreshed;
}

SoundMatchResult matchSongToSounds(const fs::path& setFile, const SoundMatch& match, const CardInputs& cardInputs,
                                   const Environment& environment, songcard::SongCard& card)
{
    // Matching moves no cue and leaves the guide stem alone, so the card's cue scores still
    // hold; they are read before the save makes the set newer than the card.
    CardInputs inputs = cardInputs;
    if (!inputs.heardCues) inputs.heardCues = detail::heardCuesOfCard(setFile, environment);
    ALSDocument document = ALSDocument::load(setFile);
    const pugi::xml_node root = document.root();
    if (!root) throw liveset::BuildError::trackNotFound("LiveSet");
    const fs::path userLibrary = environment.userLibrary;

    SoundMatchResult result;
    std::optional<GuidePackIndex> own;
    const GuidePackIndex* samples = match.guideSamples;
    if (!samples) {
        own = GuidePackIndex::build(GuidePack::appFolder(userLibrary) / "Guide Samples");
        samples = own ? &*own : nullptr;
    }
    racks::applyGuidePadOrder(root, match.cueOrder, true);
    result.tracksRefreshed = songbuild::refreshControlRacks(root, match.family, match.cueOrder, match.clickPadFamilies, match.clickPitches,
                                                            match.clickPadMutes, {}, userLibrary, match.templateLanes, samples);
    int filled = 0;
    if (!match.family.empty()) {
        if (samples) filled = racks::buildGuideRack(root, *samples, match.family, SoundLibrary::read(userLibrary).guideCueGroups, userLibrary);
    }
    result.samplesRelinked = songbuild::relinkTemplateAssets(root, match.family, userLibrary, setFile.parent_path());
    result.locatorsRenamed = library::nameLocatorsFromSections(root);
    if (result.tracksRefreshed != 0 || filled > 0 || result.samplesRelinked > 0 || result.locatorsRenamed > 0) {
        saveInPlaceWithBackup(document, setFile);
        result.saved = true;
    }
    if (match.cuePack && !match.family.empty())
        racks::copyCueRecordings(setFile.parent_path(), racks::spokenCueNames(root), match.family, *match.cuePack, true);
    if (!inputs.guideSamples) inputs.guideSamples = samples;
    card = rebuildSongCard(SetView(document, setFile), inputs, environment);
    return result;
}

int rebuildSectionsClipsInPlace(const fs::path& setFile)
{
    ALSDocument document = ALSDocument::load(setFile);
    if (!document.root()) return 0;
    const int written = library::rebuildSectionsClips(document.root());
    if (written > 0) saveInPlaceWithBackup(document, setFile);
    return written;
}

std::map<std::string, int64_t> readSectionColors(const fs::path& setFile)
{
    return racks::readSet(setFile, [](pugi::xml_node root) {
        try {
            return library::clipSlotColors(liveset::requireTrack(X::firstChildNamed(root, "LiveSet"), "SECTIONS +CC"));
        } catch (const liveset::BuildError&) {
            return std::map<std::string, int64_t>{};
        }
    });
}

std::map<music::BeatPosition, int64_t> readSectionClipColors(const fs::path& setFile)
{
    return racks::readSet(setFile, sectionColorsByBeat);
}

int renameLocatorsFromSections(const fs::path& setFile)
{
    ALSDocument document = ALSDocument::load(setFile);
    if (!document.root()) return 0;
    const int renamed = library::nameLocatorsFromSections(document.root());
    if (renamed < 1) return renamed;
    saveInPlaceWithBackup(document, setFile);
    return renamed;
}

racks::SongEndStatus readSongEndStatus(const fs::path& setFile)
{
    const ALSDocument document = ALSDocument::load(setFile);
    if (!document.root()) return racks::SongEndStatus::missing(0, std::nullopt);
    return racks::songEndStatus(document.root());
}

std::optional<std::string> ensureSongEndInPlace(const fs::path& setFile, bool save)
{
    ALSDocument document = ALSDocument::load(setFile);
    if (!document.root()) return std::nullopt;
    std::optional<std::string> note = racks::repairSongEnd(document.root());
    if (save && note) saveInPlaceWithBackup(document, setFile);
    return note;
}

}  // namespace selvy::cards
