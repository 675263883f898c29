/*
 * Builds the wording for the cue library sheet: counters, button titles, second lines, panel
 * messages and delete prompts. The functions keep no state and can be called in any order; each
 * derives its text from the rows, recordings or names passed in. Which rows count as missing,
 * suggested or renamed is decided by CueLibrarySheet, so the numbers here follow its rules. One
 * function returns data instead of text: the file and name that an own recording for a row should
 * use.
 */
#include "SelvyUI/CueLibraryTexts.h"

#include "SelvyUI/FamNode.h"

#include <algorithm>

namespace selvy::ui::CueLibraryTexts {

namespace fs = std::filesystem;
using CueLibrarySheet::MatchRow;
using CueLibrarySheet::Recording;

namespace {

// Ownership is read from the path alone. generic_string() gives forward slashes on every platform,
// so the one pattern also matches Windows paths; no file means not own.
bool isOwnFile(const std::optional<fs::path>& file) { return file && file->generic_string().find("/_Imported/") != std::string::npos; }

std::string plural(size_t count, const std::string& word) { return std::to_string(count) + " " + word + (count == 1 ? "" : "s"); }

}  // namespace

std::string summaryLine(CueLibraryTab tab, const std::string& family, const CueLibrarySheet::Loaded& loaded)
{
    if (tab == CueLibraryTab::otherFamily)
        return "Answers are saved to " + familyDisplayName(family) + ", so both apps use them from here on. No song on disk is changed.";
    // Cues are counted over vocabulary rows but own recordings over the family's recordings, so
    // the two totals need not agree. With 40 rows, 31 of them playing something, the line says 31
    // of 40 and 9 on AbleSet's voice.
    const std::vector<MatchRow> rows = CueLibrarySheet::vocabularyRows(loaded);
    const auto withRecording = static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [](const MatchRow& row) { return row.plays.has_value(); }));
    const auto mine = static_cast<size_t>(
        std::count_if(loaded.recordings.begin(), loaded.recordings.end(), [](const Recording& recording) { return recording.mine; }));
    return std::to_string(withRecording) + " of " + std::to_string(rows.size()) + " cues have a recording · " + std::to_string(mine) +
           " of the family's " + std::to_string(loaded.recordings.size()) + " recordings are yours · " +
           std::to_string(rows.size() - withRecording) + " use AbleSet's voice";
}

std::string sectionCounter(const std::vector<MatchRow>& rows)
{
    // An empty section has nothing missing and so reads "all recorded".
    const auto missing = std::count_if(rows.begin(), rows.end(), [](const MatchRow& row) { return !row.plays; });
    return missing > 0 ? std::to_string(missing) + " not recorded" : "all recorded";
}

std::string compareCounter(const std::vector<MatchRow>& rows)
{
    const size_t missing = CueLibrarySheet::missingRows(rows).size();
    if (missing > 0) return std::to_string(missing) + " of " + std::to_string(rows.size()) + " need an answer";
    return "all " + std::to_string(rows.size()) + " covered";
}

std::string suggestionsButtonTitle(const std::vector<MatchRow>& rows)
{
    return "Use " + plural(CueLibrarySheet::suggestedRows(rows).size(), "suggestion");
}

std::string matchedLabel(const CueLibrarySheet::Loaded& loaded)
{
    // Identical matches arrive only as a count, so they are added to the renamed rows: 3 renamed
    // and 12 identical give 15.
    const size_t matched = CueLibrarySheet::renamedRows(loaded.rows).size() + static_cast<size_t>(loaded.identicalCount);
    return "Matched on their own (" + std::to_string(matched) + ")";
}

std::optional<std::string> cueSecondLine(const MatchRow& row)
{
    // Must come first, since the lines below dereference plays.
    if (!row.plays) return "Not recorded: AbleSet's generated voice says it";
    // Names equal in comparison form get no second line, even when the answer was set explicitly.
    if (CueLibrarySheet::comparisonForm(*row.plays) == CueLibrarySheet::comparisonForm(row.cue)) return std::nullopt;
    return "plays “" + *row.plays + "”" + (row.isExplicit ? ", set by you" : "");
}

OwnRecordingTarget ownRecordingTarget(const MatchRow& row)
{
    // Only an own file is handed back as the target; for any other the file stays empty. The name
    // is what the row plays, or its key when it plays nothing.
    if (isOwnFile(row.url)) return {row.url, row.plays.value_or(row.key)};
    return {std::nullopt, row.plays.value_or(row.key)};
}

std::string addPanelMessage(const std::string& family, const std::optional<std::string>& cue)
{
    const std::string shown = familyDisplayName(family);
    return cue ? "Choose your recording of " + *cue + " for " + shown : "Choose an audio file to add as a cue for " + shown;
}

std::string replacePanelMessage(const fs::path& stored)
{
    // stem() drops only the last extension, so "Verse 2.wav" shows as "Verse 2".
    return "Choose audio to replace your recording of " + stored.stem().string();
}

std::string deleteTitle(const Recording& recording) { return "Delete your recording of “" + recording.name + "”?"; }

std::string deleteMessage(const Recording& recording)
{
    return recording.overridesStock ? "The family's stock recording plays again. You can add yours again later."
                                    : "Songs that say it fall back to AbleSet's generated voice. You can add it again later.";
}

}  // namespace selvy::ui::CueLibraryTexts
