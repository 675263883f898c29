#pragma once

#include "batch/LibraryBatchRunner.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The titles, buttons and short messages of the Song Library's dialogs that the batch texts
/// do not word: the reset, card, Trash and learning dialogs, and the results of a run. Pure
/// functions and constants; safe on any thread; never touch the disk.
namespace kestrova::librarydialogs {

inline constexpr const char* cancelButton = "Cancel";
inline constexpr const char* okButton = "OK";
inline constexpr const char* doneButton = "Done";

/// The alert that names the first song a conversion to the Cues plug-in could not convert.
inline constexpr const char* cuesConvertErrorTitle = "Couldn\u2019t convert to Cues";

inline constexpr const char* restoreAllTitle = "Restore originals from backup?";
inline constexpr const char* resetButton = "Reset This Song";
inline constexpr const char* noBackupMessage = "This song has no backup.";
/// "Replaces this song's .als with “Song.als.bak”, saved <date> (<size>). Every edit made since
/// is lost. Its stems, cue recordings and card are untouched."
std::string resetBackupMessage(const std::string& backupName, const std::string& savedText, const std::string& sizeText);
/// The backup's date, "Dec 15, 2026 at 6:41 PM" in local time; "unknown" without one.
std::string backupDateText(std::optional<std::chrono::system_clock::time_point> saved);
/// The backup's size in decimal units, as a file size reads: "Zero KB", "512 bytes", "12 KB",
/// "1.2 MB", "1.23 GB"; "?" without one.
std::string backupSizeText(std::optional<int64_t> bytes);

inline constexpr const char* cardCheckTitle = "Card check";
inline constexpr const char* rewriteCardTitle = "Rewrite this song's card?";
inline constexpr const char* rewriteCardButton = "Rewrite Card";
inline constexpr const char* rewritingCardTitle = "Rewriting the card";
inline constexpr const char* checkingText = "Checking\u2026";

inline constexpr const char* trashTitle = "Move this song to the Trash?";
inline constexpr const char* trashButton = "Move to Trash";
inline constexpr const char* measuringText = "Measuring\u2026";

inline constexpr const char* learnTitle = "Learn every voice in this library?";
inline constexpr const char* learnReportTitle = "Voices learned";
inline constexpr const char* learningTitle = "Learning voices";
/// "Learn from 2 songs": the noun stays plural for one song.
std::string learnButton(size_t songs);
/// What learning does, shown under the question.
std::string learnMessage();

/// The voice line of a conversion's report: the generated voice's sentence, else the family's
/// with how matching works.
std::string reportVoiceText(bool generate, const std::string& family);
/// "Matched (3)", "Unmatched (2)".
std::string matchedHeading(size_t count);
std::string unmatchedHeading(size_t count);
inline constexpr const char* everyCueMatched = "Every cue matched the family.";

/// How one song of a finished run ended, as the results list shows it: "Done", "Skipped",
/// "Failed".
std::string resultStatus(BatchSongResult::Status status);
/// The status of a song a Stop left out.
inline constexpr const char* notReachedStatus = "Not reached";

}  // namespace kestrova::librarydialogs

namespace kestrova::librarydialogs {

inline constexpr const char* renameTitle = "Rename Song";
inline constexpr const char* renameButton = "Rename";
inline constexpr const char* renameNotASong = "This doesn't look like a converted song folder.";
inline constexpr const char* renameNothing = "Nothing to change.";
inline constexpr const char* renameHelp = "Rename the song's folder, set and stems as shown";
inline constexpr const char* renameNote =
    "Tempo and time signature are part of the NAME. Changing them here relabels the folder; it doesn't re-time the song. Do that in "
    "Ableton.";
/// "1 file renamed, 0 sample references repointed."
std::string renameSummary(size_t moves, int sampleRefs);
/// "Already exists: " and the names joined by ", ".
std::string renameCollisions(const std::vector<std::string>& names);

}  // namespace kestrova::librarydialogs
