#pragma once

#include "racks/CardCheck.h"
#include "songcard/SongCard.h"
#include "cards/LibraryValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The words of the Song Library's one-song operations: the voice learner's report and
/// progress, the card check's summary, the Trash confirmation, the rename sheet's starting
/// values and the alert for a song saved by another Live. Pure functions of their arguments;
/// safe on any thread; never touch the disk.
namespace selvy::cards {

/// What the voice learner reports at the end of a run.
struct LearnTally {
    int64_t learned = 0;       ///< recordings added
    int64_t alreadyKnown = 0;  ///< cues already recognised and skipped
    int64_t touchedSongs = 0;  ///< songs recordings were learned from
};

/// The sentence that ends a learning run: "Every cue the guide speaks was already recognised.
/// Nothing to learn." when nothing was learned or skipped, else "Learned 1 recording across 1
/// song; 4 more were already recognised and skipped. Those songs' cards have been refreshed."
std::string learnReportSentence(const LearnTally& tally);

/// The progress text while a touched song's card is rebuilt: "Updating card: " and the set's
/// file name without its extension.
std::string learnCardProgressText(const std::filesystem::path& set);

/// The loop-guide and jump-guide switches a rebuilt card keeps: the stored card's, both on
/// without a card (a card that leaves them out reads as on when it is decoded).
struct GuideSwitches {
    bool loopGuide = true;
    bool jumpGuide = true;
    bool operator==(const GuideSwitches&) const = default;
};
GuideSwitches guideSwitchesOf(const std::optional<songcard::SongCard>& card);

/// The message of the card check for a set that can be read: the song's name, then "The card
/// already matches the session…" for no rows, else up to eight bulleted rows ("• " and the
/// row's one-line form), "…and N more." past eight, and the closing sentence.
std::string cardCheckSummary(std::string_view displayName, const std::vector<racks::CardMismatch>& rows);

/// The "Card check" message for a set that cannot be read.
std::string cardUnreadableMessage(std::string_view displayName);

/// A folder's size as the Trash confirmation shows it: "%.1f GB" from 1024 MiB up, else
/// "%.0f MB" (rounded, so 1023.6 MiB reads "1024 MB").
std::string trashSizeText(int64_t bytes);

/// The Trash confirmation's message: the folder's name, its file count and size, and what
/// goes with it.
std::string trashSummary(std::string_view folderName, const FolderFileStats& stats);

/// The message when a song folder cannot be moved to the Trash.
std::string trashFailureMessage(std::string_view folderName);

/// What the rename sheet starts with for a listed song. The tempo is left empty when the
/// listed text is not a number, so that a rename never writes a tempo nobody gave; the meter
/// is written with ":" ("6/8" gives "6:8").
struct RenameStart {
    std::string title;
    std::string artist;
    std::string key;
    std::optional<double> bpm;
    std::string timeSig;
    bool operator==(const RenameStart&) const = default;
};
RenameStart renameStart(std::string_view title, std::string_view artist, std::string_view key, std::string_view bpmText,
                        std::string_view timeSig);

/// The lock alert's title: "Saved in an older Ableton version".
std::string lockAlertTitle();

/// The lock alert's message for a song saved by Live `major`: the song's title (its display
/// name when the title is empty) with every "_" shown as "/".
std::string lockAlertMessage(std::string_view title, std::string_view displayName, int64_t major);

}  // namespace selvy::cards
