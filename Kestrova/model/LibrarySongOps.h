#pragma once

#include "model/LibraryBatchRunner.h"

#include <filesystem>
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
/// song's own voice exactly. An empty own voice counts as none.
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
};

/// "✅ “name” now speaks LEAF · 2 names changed"; "“name” had nothing to rename for LEAF" for 0.
std::string voiceChangedText(const std::string& displayName, const std::string& voice, int renamed);

/// The run of one that gives the song its voice: when the voice differs from the old one, the
/// set is checked, backed up (a song that cannot be is skipped, untouched) and its cue names
/// re-spelled into the new family's spelling; then the family's recordings go where the Cues
/// plug-in finds them and the card is read again. A re-spelling that fails fails the song,
/// naming it: it is never told as "nothing to rename". Without a readable pack or a voice
/// nothing is touched.
BatchRequest voiceChangeRequest(BatchSong song, VoiceChange change);

}  // namespace kestrova::songops
