/*
 * Turns values the caller has already gathered into finished sentences for the operations on one
 * song. Counts go through one local helper that handles the plural, and folder sizes through
 * another that wraps printf formatting; the remaining texts are joined directly. Two functions
 * return starting values instead of words: the guide switches of a stored card and the contents of
 * the rename form. No state is kept between calls, so they can be made in any order.
 */
#include "cards/LibraryOpTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace selvy::cards {

namespace {

// Adds a bare "s", so it suits only nouns with a regular plural. Every count but 1 takes it: "0
// songs", "1 song", "2 songs".
std::string plural(int64_t count, std::string_view noun)
{
    std::string text = std::to_string(count) + " " + std::string(noun);
    if (count != 1) text += "s";
    return text;
}

std::string formatted(const char* format, double value)
{
    // snprintf cuts longer text to fit and still ends it with a null. `format` must consume
    // exactly one double.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

std::string learnReportSentence(const LearnTally& tally)
{
    // Both counts must be zero for this sentence. A run that learned nothing but skipped 4 cues
    // falls through to "Learned 0 recordings across 0 songs; 4 more were…".
    if (tally.learned == 0 && tally.alreadyKnown == 0) return "Every cue the guide speaks was already recognised. Nothing to learn.";
    return "Learned " + plural(tally.learned, "recording") + " across " + plural(tally.touchedSongs, "song") + "; " +
           std::to_string(tally.alreadyKnown) + " more were already recognised and skipped. Those songs' cards have been refreshed.";
}

std::string learnCardProgressText(const std::filesystem::path& set)
{
    return "Updating card: " + set.stem().string();
}

GuideSwitches guideSwitchesOf(const std::optional<songcard::SongCard>& card)
{
    // The empty braces take the struct's member defaults, so both switches come out true, not
    // false.
    if (!card) return {};
    return {card->loopGuide, card->jumpGuide};
}

std::string cardCheckSummary(std::string_view displayName, const std::vector<racks::CardMismatch>& rows)
{
    std::string text(displayName);
    text += "\n\n";
    if (rows.empty()) {
        text += "The card already matches the session \u2014 nothing needs changing.\n\nRewriting it anyway is harmless, just slow.";
        return text;
    }
    constexpr size_t kShownRows = 8;
    const size_t shown = std::min(rows.size(), kShownRows);
    for (size_t i = 0; i < shown; ++i) {
        // The break goes before each row but the first, so the list ends without one and the
        // "\n\n" after it leaves exactly one blank line.
        if (i > 0) text += "\n";
        text += "\u2022 " + rows[i].description();
    }
    // With 11 rows, 8 are listed and this adds "…and 3 more."; with exactly 8 nothing is added.
    // The test also keeps the unsigned subtraction from wrapping.
    if (rows.size() > kShownRows) text += "\n\u2026and " + std::to_string(rows.size() - kShownRows) + " more.";
    text += "\n\nRewriting the card takes the session's answer in every case above. The .als itself is not touched.";
    return text;
}

std::string cardUnreadableMessage(std::string_view displayName)
{
    return "Couldn\u2019t read \u201c" + std::string(displayName) + "\u201d. The .als may be open in Ableton, missing, or damaged.";
}

std::string trashSizeText(int64_t bytes)
{
    // Dividing as double keeps the fraction: 1610612736 bytes give 1536 here and "1.5 GB" below.
    // The unit is chosen before rounding, and a folder under half a MiB reads "0 MB".
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    if (megabytes >= 1024) return formatted("%.1f GB", megabytes / 1024);
    return formatted("%.0f MB", megabytes);
}

std::string trashSummary(std::string_view folderName, const FolderFileStats& stats)
{
    return std::string(folderName) + "\n\n" + std::to_string(stats.files) + " files, " + trashSizeText(stats.bytes) +
           ". This is the whole song folder: the stems, the Ableton project, the AbleSet cues and the song card.\n\n"
           "It goes to the Trash, so you can put it back from there.";
}

std::string trashFailureMessage(std::string_view folderName)
{
    return "Couldn\u2019t move \u201c" + std::string(folderName) + "\u201d to the Trash. It may be open in Ableton, or on a volume with no Trash.";
}

RenameStart renameStart(std::string_view title, std::string_view artist, std::string_view key, std::string_view bpmText,
                        std::string_view timeSig)
{
    // The tempo starts empty and is filled in only if the whole text passes the checks below.
    RenameStart start{std::string(title), std::string(artist), std::string(key), std::nullopt, std::string(timeSig)};
    std::replace(start.timeSig.begin(), start.timeSig.end(), '/', ':');
    // from_chars does not skip leading blanks, and trailing ones would fail the full-length check,
    // so both ends are trimmed first. If a first non-blank exists, so does a last one, which makes
    // the length below at least 1.
    const auto first = bpmText.find_first_not_of(" \t");
    const auto last = bpmText.find_last_not_of(" \t");
    if (first != std::string_view::npos) {
        const std::string_view number = bpmText.substr(first, last - first + 1);
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // Parsing must reach the end of the text: "120 bpm" stops at the blank and is refused,
        // while " 128.5 " gives 128.5. from_chars also accepts "inf" and "nan", hence the finite
        // test; zero and negative tempos are refused too.
        if (error == std::errc() && end == number.data() + number.size() && std::isfinite(value) && value > 0) start.bpm = value;
    }
    return start;
}

std::string lockAlertTitle()
{
    return "Saved in an older Ableton version";
}

std::string lockAlertMessage(std::string_view title, std::string_view displayName, int64_t major)
{
    std::string name(title.empty() ? displayName : title);
    std::replace(name.begin(), name.end(), '_', '/');
    return "\u201c" + name + "\u201d was saved in Ableton Live " + std::to_string(major) +
           ". The Song Library is locked to Live 12. Open it in Live 12 and save (that upgrades the file), then it'll unlock here.";
}

}  // namespace selvy::cards
