#pragma once

#include "batch/LibraryBatchRunner.h"
#include "liveset/BuildError.h"
#include "songcard/SongCard.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

/// The words and lists of the library's batches: dialog titles, buttons and messages, the
/// progress line, the summaries of a finished run, which songs are out of step with the
/// current sounds, and the voice report a conversion to the Cues plug-in leaves. Pure
/// functions of their arguments; safe on any thread; never touch the disk.
namespace kestrova::librarytexts {

/// "1 song", "2 songs", "0 songs": the count and the noun, with "s" unless the count is 1.
std::string counted(size_t count, const std::string& noun);

/// Why a rewrite left a song as it was when its set is not laid out as the song was built (a
/// track it works on renamed or removed in Live): the song, its set's file name, the error's
/// own sentence and what to do ("“Song” was left as it is: its set “Song.als” is not laid out
/// as the song was built. Template track “+GUIDE” not found. Give a track that name again…").
std::string setNotAsBuiltText(const std::string& displayName, const std::filesystem::path& set, const selvy::liveset::BuildError& error);

/// "Convert 2 songs to AbleSet Cues?"
std::string cuesConversionTitle(size_t songs);
/// "Convert 2 songs back to the drum-rack guide?"
std::string drumRackConversionTitle(size_t songs);
/// The confirming button of either conversion dialog: "Convert 2 Songs", "Convert 1 Song".
std::string convertButton(size_t songs);
/// The message of the conversion to the Cues plug-in.
std::string cuesConversionMessage(bool countInSections, bool generate, const std::string& voice);
/// The message of the conversion back to Drum Racks.
std::string drumRackConversionMessage(const std::string& voice);
/// The help of the status bar's "Drum Rack" / "Cues" picker: "Every song is AbleSet Cues…"
/// when every song is, else "1 song uses the drum-rack guide…" / "3 songs use…".
std::string guidePickerHelp(bool allSongsAreCues, size_t songsWithoutCues);

/// The progress line: "Converting to AbleSet Cues… 1 of 2" (`index` counted from 0; a total
/// of 0 reads as it is).
std::string progressLine(const BatchProgress& progress);
/// The share of the bar drawn: index over the larger of total and 1.
double progressFraction(const BatchProgress& progress);

/// What a finished run did, counting only the songs whose step ran through: "Converted 2 songs
/// to AbleSet Cues", "Made 5 songs consistent", "Restored 3 songs from their backups", then
/// the skipped, failed and unreached songs when there are any ("; 1 skipped, 1 failed; stopped
/// before 2 songs").
std::string runSummary(const BatchOutcome& outcome);
/// The sentences of the songs that were skipped or failed, in run order.
std::vector<std::string> problemSentences(const BatchOutcome& outcome);
/// Songs whose step ran through.
size_t doneCount(const BatchOutcome& outcome);
/// The songs a run was asked to change and left as they were, in run order: every song that
/// failed, and every one skipped, but for those the library's own rules leave alone (saved by
/// another Live, nothing to restore) when the run went over the whole library rather than over
/// songs named to it (`songsNamed`).
std::vector<BatchSongResult> songsLeftUnchanged(const BatchOutcome& outcome, bool songsNamed);

/// What the library knows of one listed song when it checks consistency.
struct ConsistencySong {
    BatchSong song;
    std::string title;                               ///< "" shows the display name
    std::optional<selvy::songcard::SongCard> card;   ///< none: the song has no readable card yet
    bool locatorsUnnamed = false;
    int64_t missingCueFiles = 0;
    /// Why its set cannot be read as a Live set; none when it can (or was not looked at).
    std::optional<std::string> setProblem;
};

/// One song out of step and why, in the check's order of reasons.
struct ConsistencyIssue {
    BatchSong song;
    std::string title;
    std::vector<std::string> issues;
    std::string setProblem;  ///< the sentence naming the set when it cannot be read; else empty
    bool operator==(const ConsistencyIssue&) const = default;
};

/// The issue of a song whose set cannot be read.
inline constexpr const char* unreadableSetIssue = "set cannot be read";

/// The listed songs out of step with the current click selection (upper-cased pad → sample
/// base name), in list order. Songs without a card and locked songs are never reported, but for
/// a song whose set cannot be read: it is always named (`unreadableSetIssue` first), so that
/// no run takes it for a song in step.
std::vector<ConsistencyIssue> consistencyIssues(const std::vector<ConsistencySong>& songs,
                                                const std::map<std::string, std::string>& clickSelection);
/// The listed songs with a card older than the current version that are not locked.
std::vector<BatchSong> songsWithOutdatedCards(const std::vector<ConsistencySong>& songs);
/// The names of those songs, as the dialog's message writes them (the title, else the display
/// name), in the same order.
std::vector<std::string> outdatedCardNames(const std::vector<ConsistencySong>& songs);

/// "Everything already matches" or "Make 2 songs consistent?".
std::string makeConsistentTitle(size_t issues);
/// "Update 3 Songs + 2 Cards", "Update 2 Cards", "Re-apply to All 7".
std::string makeConsistentButton(size_t issues, size_t outdatedCards, size_t listedSongs);
/// The dialog's message: up to 12 songs with their reasons, or the re-apply note; then, when
/// there are outdated cards (`outdatedCards`, their songs' names), a sentence naming up to 12 of
/// them, so the message names every card the button counts.
std::string makeConsistentMessage(const std::vector<ConsistencyIssue>& issues, const std::vector<std::string>& outdatedCards,
                                  const std::string& voice, size_t listedSongs);

/// The two lists of a Make consistent run: the songs to re-match (those out of step; with
/// none out of step and no outdated card, every song that is not known to be locked) and the
/// songs whose card alone is rebuilt (outdated and not re-matched).
std::pair<std::vector<BatchSong>, std::vector<BatchSong>> makeConsistentLists(const std::vector<ConsistencySong>& songs,
                                                                             const std::map<std::string, std::string>& clickSelection);

/// "Reset “Song” to its backup?"; "Reset to backup?" without a name.
std::string resetDialogTitle(const std::string& displayName);
/// "Restore 3 Songs", the restore-all button.
std::string restoreButton(size_t songs);
/// The restore-all message.
std::string restoreAllMessage();

/// The voice report a conversion to the Cues plug-in leaves.
struct CuesReport {
    std::vector<std::string> unmatched;                        ///< Finder order
    std::string family;
    std::vector<std::filesystem::path> songDirs;               ///< the folders holding the converted sets, run order
    std::set<std::string> usedWavs;                            ///< upper-cased recording names
    std::vector<std::pair<std::string, std::string>> matched;  ///< cue → recording, by cue in Finder order
    bool generate = false;
    bool operator==(const CuesReport&) const = default;
};

/// The report of a finished conversion: the songs converted, their cues no recording covers,
/// the recordings they use and the cue → recording pairs (a later song's pair winning). A song
/// that was skipped or failed adds nothing, not even its folder, so the report's count is the
/// number of songs converted.
CuesReport cuesReport(const BatchOutcome& outcome, const std::string& family, bool generate);
/// "Converted 2 songs to AbleSet Cues", the report's header.
std::string cuesReportHeader(const CuesReport& report);

}  // namespace kestrova::librarytexts
