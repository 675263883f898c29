/*
 * Builds batch requests for work on library songs: refilling racks, changing a guide voice,
 * renaming, learning voices and refreshing cards. The builders do none of that work themselves:
 * they pack the values into a step that the batch runner calls later with the song and a
 * LibraryCoreOps, so a step must own what it needs. The guard set beside the step tells the runner
 * how to treat the set first, and the two have to agree. A step answers with a BatchSongResult,
 * left as constructed when it succeeds without news, or marked failed with a sentence.
 */
#include "batch/LibrarySongOps.h"

#include "SelvyUI/FamNode.h"
#include "cards/SectionRenames.h"
#include "cues/VoiceLearner.h"
#include "library/LibraryScan.h"
#include "batch/LibraryDialogTexts.h"
#include "cuenames/CueLanguages.h"
#include "foundation/Text.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "songcard/detail/CueRecordings.h"

#include <algorithm>
#include <memory>

namespace kestrova::songops {

namespace fs = std::filesystem;

const char* const ownVoiceTick = "\u2713 ";

// With the default "Nora", the voices "Anna" and "Nora" and the own voice "Anna", the labels are
// "Default (Nora)", "✓ Anna" and "Nora". An own voice that is not in `voices` ticks nothing, the
// default entry included.
std::vector<GuideFamilyEntry> guideFamilyEntries(const std::string& defaultVoice, const std::vector<std::string>& voices,
                                                 const std::optional<std::string>& ownVoice)
{
    const bool own = ownVoice && !ownVoice->empty();
    std::vector<GuideFamilyEntry> entries;
    entries.reserve(voices.size() + 1);
    using selvy::ui::familyDisplayName;
    // The empty optional is what marks the default: an entry holding the default family's name
    // would be an own voice instead.
    entries.push_back({std::string(own ? "" : ownVoiceTick) + "Default (" + familyDisplayName(defaultVoice) + ")", std::nullopt});
    for (const std::string& voice : voices)
        entries.push_back({std::string(own && *ownVoice == voice ? ownVoiceTick : "") + familyDisplayName(voice), voice});
    return entries;
}

BatchRequest rematchRequest(BatchSong song, ConsistentInputs inputs)
{
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Making consistent";
    request.songs = {std::move(song)};
    request.guard = BatchGuard::rewrite;
    // The inputs move into the step because it runs after this function has returned.
    request.step = [inputs = std::move(inputs)](const BatchSong& target, LibraryCoreOps& ops) {
        BatchSongResult result;
        (void)ops.rematchInstruments(target.set, inputs);
        // A failure leaves the step as an exception, so reaching this line means the rebuild went
        // through.
        return result;
    };
    return request;
}

// A count of 1 gives "1 name changed" and 2 gives "2 names changed"; 0 or less takes the other
// sentence.
std::string voiceChangedText(const std::string& displayName, const std::string& voice, int renamed)
{
    const std::string leaf = selvy::GuidePack::leafName(voice);
    if (renamed <= 0) return "\u201C" + displayName + "\u201D had nothing to rename for " + leaf;
    return "\u2705 \u201C" + displayName + "\u201D now speaks " + leaf + " \u00B7 " + std::to_string(renamed) + " name" +
           (renamed == 1 ? "" : "s") + " changed";
}

namespace {

/// The guide families a song's voice may be: those of the guide pack, else those installed in
/// the User Library's guide samples.
std::vector<std::string> offeredFamilies(const selvy::GuidePackIndex* pack, const fs::path& userLibrary)
{
    // A pack without families counts like no pack: both fall back to the installed ones, so the
    // result is empty only when neither source has a family.
    std::vector<std::string> families = pack ? pack->familyNames() : std::vector<std::string>{};
    if (families.empty()) families = selvy::GuidePack::installedFamilies(userLibrary);
    return families;
}

// Letter case is ignored, so "anna" passes where "Anna" is installed, whereas the menu's tick and
// the test for a changed voice compare exactly.
bool isInstalledFamily(const std::string& voice, const selvy::GuidePackIndex* pack, const fs::path& userLibrary)
{
    const std::vector<std::string> families = offeredFamilies(pack, userLibrary);
    return std::any_of(families.begin(), families.end(),
                       [&](const std::string& family) { return selvy::Text::caseInsensitiveCompare(family, voice) == 0; });
}

// Gets the families through the same function as the check, so the list offered comes from the
// source that did not have the voice.
std::string unknownFamilyText(const std::string& displayName, const std::string& voice, const selvy::GuidePackIndex* pack,
                              const fs::path& userLibrary, bool asPaths)
{
    const std::vector<std::string> families = offeredFamilies(pack, userLibrary);
    // Hides the UI function of the same name, so that the refused voice and the offered ones are
    // written in one form, path or menu label.
    const auto familyDisplayName = [asPaths](const std::string& family) { return asPaths ? family : selvy::ui::familyDisplayName(family); };
    const std::string refused =
        "\u201C" + displayName + "\u201D keeps its voice: no guide family \u201C" + familyDisplayName(voice) + "\u201D is installed. ";
    if (families.empty()) return refused + "No guide family is installed at all; install one, then choose it.";
    std::vector<std::string> named;
    for (const std::string& family : families) named.push_back("\u201C" + familyDisplayName(family) + "\u201D");
    return refused + "Choose one of the installed families: " + selvy::Text::join(named, ", ") + ".";
}

}  // namespace

BatchRequest voiceChangeRequest(BatchSong song, VoiceChange change)
{
    // Needs both names, since re-spelling goes from one family's spelling to the other's. The
    // comparison is exact: "anna" to "Anna" counts as a change.
    const bool respells = !change.newVoice.empty() && !change.oldVoice.empty() && change.oldVoice != change.newVoice;
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Changing the guide voice";
    request.songs = {std::move(song)};
    // The guide pack as the worker read it, and whether it holds the new voice: read as the
    // song's guard is chosen, just before its step and on the same worker (or by the step itself
    // when it is run alone).
    struct Read {
        bool done = false;
        std::optional<selvy::GuidePackIndex> pack;
        bool known = false;
    };
    // Shared because the guard and the step are separate function objects: what one has read the
    // other must see, even after the request is copied.
    auto read = std::make_shared<Read>();
    // Takes its own copy of `change`. The step below moves the original away, so this lambda has
    // to be made first.
    auto readPack = [change, read] {
        if (read->done) return;
        read->done = true;
        const fs::path root = change.guidePack ? *change.guidePack : selvy::GuidePack::appFolder(change.userLibrary) / "Guide Samples";
        read->pack = selvy::GuidePackIndex::build(root);
        // Going back to the default voice, or having no voice, needs no look-up. `known` says
        // nothing of the pack itself: it can be true while `pack` is empty.
        read->known = change.newVoice.empty() || !change.namedFamily ||
                      isInstalledFamily(change.newVoice, read->pack ? &*read->pack : nullptr, change.userLibrary);
    };
    // Only a re-spelling to a family the guide library holds rewrites the set (after its backup);
    // installing the recordings leaves it as it is, and a voice no family has touches nothing.
    request.guard = respells ? BatchGuard::rewrite : BatchGuard::inLibrary;
    // Refines the guard set above once the pack is read. From "Nora" to a named "Anna" that is not
    // installed, `respells` is true but `known` is false, so the guard drops from rewrite to
    // inLibrary and no backup is made for a change the step will refuse.
    request.guardOf = [respells, read, readPack](const BatchSong&) {
        readPack();
        return respells && read->known ? BatchGuard::rewrite : BatchGuard::inLibrary;
    };
    request.step = [change = std::move(change), respells, read, readPack](const BatchSong& target, LibraryCoreOps& ops) {
        readPack();
        BatchSongResult result;
        // Points into the shared state, which this step keeps alive through `read`.
        const selvy::GuidePackIndex* pack = read->pack ? &*read->pack : nullptr;
        if (change.newVoice.empty()) return result;
        // A voice the guide library does not hold would be stored as the song's own and then
        // speak nothing: it is refused, and the set was not backed up or touched.
        if (!read->known) {
            result.status = BatchSongResult::Status::failed;
            result.sentence = unknownFamilyText(target.displayName, change.newVoice, pack, change.userLibrary, change.familiesAsPaths);
            return result;
        }
        // Reached without a pack when the voice is the default one or was found among the
        // installed families. Re-spelling and installing both need the pack, so the step ends
        // here.
        if (!pack) return result;
        if (respells) {
            // What the re-spelling throws fails the song with its reason.
            const int renamed = selvy::cards::applySectionRenames(target.set, change.oldVoice, change.newVoice, *pack);
            result.sentence = voiceChangedText(target.displayName, change.newVoice, renamed);
        }
        // Comes after the re-spelling, so one that throws installs nothing. It also runs when the
        // voice has not changed.
        selvy::songcard::detail::installCustomCuesForSet(target.set, change.newVoice, *pack);
        result.card = ops.currentCard(target.set);
        return result;
    };
    return request;
}

// Turns exceptions into an outcome the caller can test. `set` and `error` can both be filled: the
// rename went through, then the card's rebuild threw.
RenameOutcome renameSong(const selvy::SongRenamer::Plan& plan, const selvy::LibraryConverter::Meta& meta,
                         const selvy::Environment& environment, LibraryCoreOps& ops, const std::string& updated)
{
    RenameOutcome outcome;
    try {
        const fs::path set = selvy::SongRenamer::apply(plan, meta, environment);
        // Stored before the card is rebuilt, so a throw from the rebuild does not lose the set's
        // new place.
        outcome.set = set;
        outcome.card = ops.refreshCard(set, {}, updated);
    } catch (const selvy::SongRenamer::RenameError& error) {
        outcome.error = error.description();
        // This kind of stop comes after the files have moved, so the set is already at the plan's
        // final path. `set` stays empty, which keeps the outcome a failed one.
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
        // Success is judged by the new place, not by an empty error.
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

// Folders in which no set is found are dropped, and the folder's name serves as the display name.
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
    // `told` may be empty, and it is not called for a song that gives no pass; such a song still
    // ends with a plain result, not a failure.
    request.step = [family = std::move(family), userLibrary = std::move(userLibrary), told = std::move(told)](const BatchSong& song,
                                                                                                            LibraryCoreOps&) {
        const auto pass = selvy::VoiceLearner::learnSong(song.folder, family, userLibrary);
        // The counts are filled by position and the fields share one type, so the order here must
        // follow LearnedFromSong; a swap would still compile.
        if (pass && told) told(song, {pass->result.cues, pass->result.unconfirmed, pass->result.learned, pass->result.alreadyKnown});
        return BatchSongResult{};
    };
    return request;
}

BatchRequest learnedCardsRequest(std::vector<BatchSong> songs, std::string family, std::string updated)
{
    BatchRequest request;
    request.kind = BatchKind::custom;
    request.title = "Updating cards";
    request.songs = std::move(songs);
    request.guard = BatchGuard::readOnly;
    // Where the rename passes an empty family, this hands the refresh the learned one, for a song
    // that has no card yet.
    request.step = [family = std::move(family), updated = std::move(updated)](const BatchSong& song, LibraryCoreOps& ops) {
        BatchSongResult result;
        result.card = ops.refreshCard(song.set, family, updated);
        return result;
    };
    return request;
}

}  // namespace kestrova::songops
