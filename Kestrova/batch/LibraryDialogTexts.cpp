/*
 * Writes the wording of the library's dialogs: the backup reset, learning a voice, the conversion
 * report's headings and statuses, and the result of a rename. Each function turns the values it is
 * given into finished English text and keeps nothing between calls. Missing dates and sizes become
 * placeholder words, so a sentence can be built around them without checks.
 */
#include "batch/LibraryDialogTexts.h"

#include "SelvyUI/FamNode.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace kestrova::librarydialogs {

std::string resetBackupMessage(const std::string& backupName, const std::string& savedText, const std::string& sizeText)
{
    return "Replaces this song's .als with \u201C" + backupName + "\u201D, saved " + savedText + " (" + sizeText +
           "). Every edit made since is lost. Its stems, cue recordings and card are untouched.";
}

// Gives local time on a 12-hour clock with English month names whatever the locale: 00:05 reads
// "12:05 AM" and 13:07 reads "1:07 PM".
std::string backupDateText(std::optional<std::chrono::system_clock::time_point> saved)
{
    if (!saved) return "unknown";
    const std::time_t time = std::chrono::system_clock::to_time_t(*saved);
    std::tm local{};
    // localtime_r fills the caller's own struct, where localtime would share one buffer between
    // threads.
    if (!::localtime_r(&time, &local)) return "unknown";
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d, %d at %d:%02d %s", months[local.tm_mon], local.tm_mday, local.tm_year + 1900, hour,
                  local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

// Units are decimal, 1 KB being 1000 bytes. An absent or negative size gives "?".
std::string backupSizeText(std::optional<int64_t> bytes)
{
    if (!bytes || *bytes < 0) return "?";
    if (*bytes == 0) return "Zero KB";
    if (*bytes < 1000) return std::to_string(*bytes) + (*bytes == 1 ? " byte" : " bytes");
    // KB ends at 999.5e3 so that rounding never shows "1000 KB": 999,499 bytes read "999 KB",
    // 999,500 read "1.0 MB".
    const double value = static_cast<double>(*bytes);
    char text[32];
    // Halves round up, as a file size is read ("2.5 KB" shows as "3 KB"), not to even.
    if (value < 999.5e3)
        std::snprintf(text, sizeof text, "%.0f KB", std::floor(value / 1e3 + 0.5));
    else if (value < 1e9)
        std::snprintf(text, sizeof text, "%.1f MB", value / 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f GB", value / 1e9);
    return text;
}

std::string learnButton(size_t songs)
{
    return "Learn from " + std::to_string(songs) + " songs";
}

std::string learnMessage()
{
    return "Some songs were guided in a voice the matcher doesn't know, so their cues show as unconfirmed even though they're "
           "right. This goes through every song and saves each unrecognised cue the guide clearly speaks as another example of "
           "that cue, then refreshes those songs' cards. Nothing about any song's cues, names or files changes; only what the "
           "matcher can recognise grows. A voice it already knows is skipped, so this stays small.";
}

// With `generate` set, the family is not used at all.
std::string reportVoiceText(bool generate, const std::string& family)
{
    if (generate) return "Voice: Generate. The AbleSet Cues plugin speaks every cue in its own voice.";
    return "Family \u201C" + selvy::ui::familyDisplayName(family) +
           "\u201D. Matched cues play in your voice; unmatched ones use the generated voice until you match or add a WAV. Tap any "
           "match to change it. You can share one recording across cues; shared ones are badged as duplicates.";
}

std::string matchedHeading(size_t count)
{
    return "Matched (" + std::to_string(count) + ")";
}

std::string unmatchedHeading(size_t count)
{
    return "Unmatched (" + std::to_string(count) + ")";
}

std::string resultStatus(BatchSongResult::Status status)
{
    switch (status) {
    case BatchSongResult::Status::done: return "Done";
    case BatchSongResult::Status::skipped: return "Skipped";
    case BatchSongResult::Status::failed: return "Failed";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new status is not handled.
    return "Done";
}

}  // namespace kestrova::librarydialogs

namespace kestrova::librarydialogs {

// Each noun follows its own count: 1 and 0 give "1 file renamed, 0 sample references repointed."
std::string renameSummary(size_t moves, int sampleRefs)
{
    return std::to_string(moves) + (moves == 1 ? " file" : " files") + " renamed, " + std::to_string(sampleRefs) +
           (sampleRefs == 1 ? " sample reference" : " sample references") + " repointed.";
}

std::string renameCollisions(const std::vector<std::string>& names)
{
    std::string text = "Already exists: ";
    // The comma goes before every name but the first, so none trails; an empty list leaves the
    // bare lead-in.
    for (size_t index = 0; index < names.size(); ++index) text += (index ? ", " : "") + names[index];
    return text;
}

}  // namespace kestrova::librarydialogs
