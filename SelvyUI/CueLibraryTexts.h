#pragma once

#include "packs/CueLibraryLoader.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvy::ui {

/// The Cue Library's two tabs: the family against the cue vocabulary, and against the cues that
/// songs written for another family say.
enum class CueLibraryTab { cues, otherFamily };

/// What the Cue Library's views write from the rows and recordings they are given, apart from
/// drawing: counters, captions, panel and confirmation texts, and what a row's own-recording
/// action works on. Pure functions, safe on any thread.
namespace CueLibraryTexts {

/// The line under the list: the counts of the vocabulary rows and recordings on the Cues tab
/// (whatever the filters), where answers are saved on the other tab.
std::string summaryLine(CueLibraryTab tab, const std::string& family, const CueLibrarySheet::Loaded& loaded);
/// A cue section's header count over all its rows: "3 not recorded", or "all recorded".
std::string sectionCounter(const std::vector<CueLibrarySheet::MatchRow>& rows);
/// The compare tab's counter: "2 of 5 need an answer", or "all 5 covered".
std::string compareCounter(const std::vector<CueLibrarySheet::MatchRow>& rows);
/// "Use 1 suggestion", "Use 2 suggestions".
std::string suggestionsButtonTitle(const std::vector<CueLibrarySheet::MatchRow>& rows);
/// "Matched on their own (N)": the renamed rows and the same-word rows.
std::string matchedLabel(const CueLibrarySheet::Loaded& loaded);
/// The line under a cue: none when the recording says the same word, "plays “X”" (with
/// ", set by you" for an answer), or the not-recorded line.
std::optional<std::string> cueSecondLine(const CueLibrarySheet::MatchRow& row);

/// What "Use Your Own Recording…" or "Replace Your Recording…" on a row does: the own file to
/// replace, or else the cue name to add under (what plays, else the row's key).
struct OwnRecordingTarget {
    std::optional<std::filesystem::path> replace;
    std::string cue;
};
OwnRecordingTarget ownRecordingTarget(const CueLibrarySheet::MatchRow& row);

/// The open panel's message for adding a recording to `family` (for a cue, or for a new cue name).
std::string addPanelMessage(const std::string& family, const std::optional<std::string>& cue);
/// The open panel's message for replacing an own recording.
std::string replacePanelMessage(const std::filesystem::path& stored);
/// The delete confirmation's title and message for an own recording.
std::string deleteTitle(const CueLibrarySheet::Recording& recording);
std::string deleteMessage(const CueLibrarySheet::Recording& recording);

}  // namespace CueLibraryTexts

}  // namespace selvy::ui
