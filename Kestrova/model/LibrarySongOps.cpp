/*
 * Builds the requests that the library's batch runner carries out for one song or for a learning
 * pass, together with the guide family menu and the voice change message. Building a request
 * touches no set: the work sits in its step, which runs later with a song and the library
 * operations. The steps own their inputs, so a request may outlive the arguments it was made from.
 * Renaming turns exceptions into a failed result itself, while the other steps let them out to
 * their caller.
 */
#include "model/LibrarySongOps.h"

#include "cards/SectionRenames.h"
#include "cues/VoiceLearner.h"
#include "library/LibraryScan.h"
#include "model/LibraryDialogTexts.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "songcard/detail/CueRecordings.h"

#include <memory>
#include <stdexcept>

namespace kestrova {

// The fallback for operations that do not override this call. It throws rather than returning 0,
// so a song whose racks were not refilled is never taken for one that was.
int LibraryCoreOps::rematchInstruments(const std::filesystem::path&, const ConsistentInputs&)
{
    throw std::logic_error("These library calls cannot refill a song's racks.");
}

}  // namespace kestrova

namespace kestrova::songops {

namespace fs = std::filesystem;

const char* const ownVoiceTick = "\u2713 ";

// With default Nora, voices Nora and Anna and own voice Anna, the entries are "Default (Nora)",
// "Nora" and a ticked "Anna". An own voice missing from `voices` leaves the whole menu without a
// tick, since the default entry is ticked only when there is no own voice.
std::vector<GuideFamilyEntry> guideFamilyEntries(const std::string& defaultVoice, const std::vector<std::string>& voices,
                                                 const std::optional<std::string>& ownVoice)
{
    const bool own = ownVoice && !ownVoice->empty();
    std::vector<GuideFamilyEntry> entries;
    entries.reserve(voices.size() + 1);
    entries.push_back({std::string(own ? "" : ownVoiceTick) + "Default (" + defaultVoice + ")", std::nullopt});
    for (const std::string& voice : voices) entries.push_back({std::string(own && *ownVoice == voice ? ownVoiceTick : "") + voice, voice});
    return entries;
}

BatchRequest rematchRequest(BatchSong song, ConsistentInputs inputs)
{
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Making consistent";
    request.songs = {std::move(song)};
    request.guard = BatchGuard::rewrite;
    // The count that the call returns is dropped and no card is set, so a successful run gives
    // back an untouched default result.
    request.step = [inputs = std::move(inputs)](const BatchSong& target, LibraryCoreOps& ops) {
        BatchSongResult result;
        (void)ops.rematchInstruments(target.set, inputs);
        return result;
    };
    return request;
}

std::string voiceChangedText(const std::string& displayName, const std::string& voice, int renamed)
{
    const std::string leaf = selvy::GuidePack::leafName(voice);
    // A negative count reads like 0.
    if (renamed <= 0) return "\u201C" + displayName + "\u201D had nothing to rename for " + leaf;
    return "\u2705 \u201C" + displayName + "\u201D now speaks " + leaf + " \u00B7 " + std::to_string(renamed) + " name" +
           (renamed == 1 ? "" : "s") + " changed";
}

BatchRequest voiceChangeRequest(BatchSong song, VoiceChange change)
{
    // Worked out before `change` is moved into the step below, which would leave its strings
    // unusable here. Nora to Anna re-spells; Anna to Anna, or an empty old voice, only installs
    // recordings.
    const bool respells = !change.newVoice.empty() && !change.oldVoice.empty() && change.oldVoice != change.newVoice;
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Changing the guide voice";
    request.songs = {std::move(song)};
    // Only a re-spelling rewrites the set; installing the recordings leaves it as it is.
    request.guard = respells ? BatchGuard::rewrite : BatchGuard::inLibrary;
    request.step = [change = std::move(change), respells](const BatchSong& target, LibraryCoreOps& ops) {
        BatchSongResult result;
        const fs::path root = change.guidePack ? *change.guidePack : selvy::GuidePack::appFolder(change.userLibrary) / "Guide Samples";
        // The index is built when the step runs, so it shows the pack as it is then and not as it
        // was when the request was made.
        const std::optional<selvy::GuidePackIndex> pack = selvy::GuidePackIndex::build(root);
        if (!pack || change.newVoice.empty()) return result;
        if (respells) {
            // What the re-spelling throws fails the song with its reason.
            const int renamed = selvy::cards::applySectionRenames(target.set, change.oldVoice, change.newVoice, *pack);
            result.sentence = voiceChangedText(target.displayName, change.newVoice, renamed);
        }
        // Comes after the re-spelling, so a song that failed there gets no new recordings. The
        // card is read last, when both changes are in place. Without a re-spelling the result has
        // a card but no sentence.
        selvy::songcard::detail::installCustomCuesForSet(target.set, change.newVoice, *pack);
        result.card = ops.currentCard(target.set);
        return result;
    };
    return request;
}

// Applies the plan, then rebuilds the card at the new place. Exceptions of the two caught kinds
// end up as text in the outcome, so callers look at its fields instead of catching.
RenameOutcome renameSong(const selvy::SongRenamer::Plan& plan, const selvy::LibraryConverter::Meta& meta,
                         const selvy::Environment& environment, LibraryCoreOps& ops, const std::string& updated)
{
    RenameOutcome outcome;
    try {
        const fs::path set = selvy::SongRenamer::apply(plan, meta, environment);
        // Recorded before the card is refreshed, so a failing refresh cannot hide that the rename
        // itself went through.
        outcome.set = set;
        // The fallback voice is empty on purpose of the call: a song without a stored card gets no
        // voice from a rename.
        outcome.card = ops.refreshCard(set, {}, updated);
    } catch (const selvy::SongRenamer::RenameError& error) {
        outcome.error = error.description();
        // Only this kind of failure fills `movedSet`, with the place the plan gives the set; after
        // other failures it stays empty.
        if (error.kind() == selvy::SongRenamer::RenameError::Kind::sessionRewriteFailed) outcome.movedSet = plan.finalALS;
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    return outcome;
}

BatchRequest renameRequest(BatchSong song, selvy::SongRenamer::Plan plan, selvy::LibraryConverter::Meta meta,
                           selvy::Environment environment, std::string updated)
{
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Renaming";
    request.songs = {std::move(song)};
    request.guard = BatchGuard::rewrite;
    request.step = [plan = std::move(plan), meta = std::move(meta), environment = std::move(environment),
                    updated = std::move(updated)](const BatchSong& target, LibraryCoreOps& ops) {
        RenameOutcome outcome = renameSong(plan, meta, environment, ops, updated);
        BatchSongResult result;
        // The set decides, not the error text: once the rename is done the song counts as renamed,
        // even if its card could not be refreshed and is missing here.
        if (outcome.set) {
            result.card = std::move(outcome.card);
            return result;
        }
        result.status = BatchSongResult::Status::failed;
        result.sentence = "\u201C" + target.displayName + "\u201D: " + outcome.error;
        return result;
    };
    return request;
}

// Folders in which no set is found are left out. The folder's name also serves as the song's
// display name.
std::vector<BatchSong> learnableSongs(const fs::path& library)
{
    std::vector<BatchSong> songs;
    for (const std::string& name : selvy::VoiceLearner::songFolderNames(library))
        if (const auto set = selvy::LibraryScanner::findALS(library / name)) songs.push_back({library / name, *set, name});
    return songs;
}

BatchRequest learnVoicesRequest(std::vector<BatchSong> songs, std::string family, fs::path userLibrary, LearnedTold told)
{
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = librarydialogs::learningTitle;
    request.songs = std::move(songs);
    // Learning reads the sets and writes only the family's recordings.
    request.guard = BatchGuard::readOnly;
    request.step = [family = std::move(family), userLibrary = std::move(userLibrary), told = std::move(told)](const BatchSong& song,
                                                                                                            LibraryCoreOps&) {
        const auto pass = selvy::VoiceLearner::learnSong(song.folder, family, userLibrary);
        // `told` may be empty, and it is called on whatever thread runs the step. A song that
        // gives no pass is not told about, yet still returns a default result.
        if (pass && told) told(song, {pass->result.cues, pass->result.unconfirmed, pass->result.learned, pass->result.alreadyKnown});
        return BatchSongResult{};
    };
    return request;
}

// `family` is passed as the fallback voice, which the disk operations use only for a song without
// a stored card. The songs of one run all get the same `updated` value.
BatchRequest learnedCardsRequest(std::vector<BatchSong> songs, std::string family, std::string updated)
{
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Updating cards";
    request.songs = std::move(songs);
    request.guard = BatchGuard::readOnly;
    request.step = [family = std::move(family), updated = std::move(updated)](const BatchSong& song, LibraryCoreOps& ops) {
        BatchSongResult result;
        result.card = ops.refreshCard(song.set, family, updated);
        return result;
    };
    return request;
}

}  // namespace kestrova::songops
