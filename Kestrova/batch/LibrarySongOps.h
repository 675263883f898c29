#pragma once

#include "batch/LibraryBatchRunner.h"

#include "foundation/Environment.h"
#include "library/LibraryConverter.h"
#include "library/SongRenamer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// The library's one-song rewrites, each a run of one through the library's batch runner, and the
/// entries of a song's "Guide Family" menu.
namespace kestrova::songops {

/// One entry of a song's "Guide Family" menu.
struct GuideFamilyEntry {
    std::string label;                 ///< "Default (Nora)", "✓ Anna"
    std::optional<std::string> voice;  ///< the voice chosen; none: the default voice
    bool operator==(const GuideFamilyEntry&) const = default;
};

/// The menu's entries in order: "Default (" + `defaultVoice` + ")" (ticked when the song has
/// no own voice), then one entry per voice of `voices` in their order, ticked when it is the
/// song's own voice exactly. An empty own voice counts as none. Labels name each family as the
/// user reads it ("Stock ▸ English"); the entries choose the family's own path.
std::vector<GuideFamilyEntry> guideFamilyEntries(const std::string& defaultVoice, const std::vector<std::string>& voices,
                                                 const std::optional<std::string>& ownVoice);

/// The run of one behind the song page's "Make consistent": the song is checked and backed up
/// (a song that cannot be is skipped, untouched), then its guide and click racks are refilled
/// from `inputs` and the voice's cue recordings installed (`LibraryCoreOps::rematchInstruments`).
/// What the rebuild throws fails the song, naming it. The card is left to the library's next
/// read, which finds it older than the set.
BatchRequest rematchRequest(BatchSong song, ConsistentInputs inputs);

/// A song's guide voice change, its values taken when it starts.
struct VoiceChange {
    std::string oldVoice;  ///< the song's voice before the change: its own, else the default
    std::string newVoice;  ///< the chosen voice, or the default one
    /// The guide pack's root; none: "Guide Samples" in the User Library's app folder.
    std::optional<std::filesystem::path> guidePack;
    std::filesystem::path userLibrary;
    /// `newVoice` is a family the user named rather than the default voice: it must be an
    /// installed family. Going back to the default voice is never refused.
    bool namedFamily = true;
    /// A refusal names families by the paths the command line takes ("Stock/English"), which
    /// the user types back; otherwise as the app's menus name them ("Stock ▸ English").
    bool familiesAsPaths = false;
};

/// "✅ “name” now speaks LEAF · 2 names changed"; "“name” had nothing to rename for LEAF" for 0.
std::string voiceChangedText(const std::string& displayName, const std::string& voice, int renamed);

/// The run of one that gives the song its voice: when the voice differs from the old one, the
/// set is checked, backed up (a song that cannot be is skipped, untouched) and its cue names
/// re-spelled into the new family's spelling; then the family's recordings go where the Cues
/// plug-in finds them and the card is read again. A re-spelling that fails fails the song,
/// naming it: it is never told as "nothing to rename". A named family (`namedFamily`) that is no
/// installed guide family (of the pack, else of the User Library's guide samples; letter case
/// aside) fails the song, naming the families there are, with nothing backed up or rewritten. Without a readable pack
/// or a voice nothing is touched.
BatchRequest voiceChangeRequest(BatchSong song, VoiceChange change);

/// How carrying out a rename plan went.
struct RenameOutcome {
    std::optional<std::filesystem::path> set;       ///< the set's new place; none when the rename stopped
    std::string error;                              ///< what stopped it, in the renamer's words
    /// Where the set is when the files moved before the stop; a new plan from there mends its links.
    std::optional<std::filesystem::path> movedSet;
    std::optional<selvy::songcard::SongCard> card;  ///< the card rebuilt at the new place
};

/// Carries out the plan made from `meta` and rebuilds the card at the set's new place, keeping
/// its voice and switches and stamping it `updated`. Never throws. On a worker.
RenameOutcome renameSong(const selvy::SongRenamer::Plan& plan, const selvy::LibraryConverter::Meta& meta,
                         const selvy::Environment& environment, LibraryCoreOps& ops, const std::string& updated);

/// The run of one that renames the song by the plan: checked and backed up as every rewrite is
/// (a song of another Live is skipped, naming it), then `renameSong`. A rename that stops fails
/// the song with the renamer's sentence (after a stop that moved the files, the set is at the
/// plan's `finalALS`).
BatchRequest renameRequest(BatchSong song, selvy::SongRenamer::Plan plan, selvy::LibraryConverter::Meta meta,
                           selvy::Environment environment, std::string updated);

/// The songs a learning pass goes through: each folder of the library the voice learner walks
/// that holds a set, in its order.
std::vector<BatchSong> learnableSongs(const std::filesystem::path& library);

/// What one song's guide taught its voice.
struct LearnedFromSong {
    int64_t cues = 0;          ///< clips on the song's "+GUIDE" track
    int64_t unconfirmed = 0;   ///< of them, the ones detection did not confirm
    int64_t learned = 0;       ///< recordings stored
    int64_t alreadyKnown = 0;  ///< recordings that matched a reference already
    bool operator==(const LearnedFromSong&) const = default;
};

/// Told on the runner's worker, before the song's result is posted, what a song taught.
using LearnedTold = std::function<void(const BatchSong& song, const LearnedFromSong& learned)>;

/// The run that teaches the voice `family` from each song's guide, one song at a time; `told`
/// hears what each song with a guide to learn from taught. Writes only the family's recordings.
BatchRequest learnVoicesRequest(std::vector<BatchSong> songs, std::string family, std::filesystem::path userLibrary,
                                LearnedTold told);

/// The run that rebuilds the cards of the songs a learning pass learned from, keeping each
/// card's voice and switches (`family` and both on without a card), stamped `updated`.
BatchRequest learnedCardsRequest(std::vector<BatchSong> songs, std::string family, std::string updated);

}  // namespace kestrova::songops
