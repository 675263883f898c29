#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// One guide family lined up twice: against the cue vocabulary, and against the cues that songs
/// written for a second family (the compare family) say. What the Cue Library shows; nothing
/// here writes a file. Pure over a built index; callable from any thread.
namespace selvy::CueLibrarySheet {

/// One recording of the selected family.
struct Recording {
    std::string name;            ///< the file's base name, as the pack lists it
    std::filesystem::path url;   ///< the audio file
    bool mine = false;           ///< the file lies in the family's "_Imported": the user's own
    bool overridesStock = false; ///< `mine`, and the family also holds a stock recording of this name (any letter case)
    bool operator==(const Recording&) const = default;
};

/// The answer for one cue.
struct MatchRow {
    std::string cue;                          ///< a vocabulary name, or an upper-cased cue of the compare family
    std::string key;                          ///< the name looked up and answered under: `cue` for vocabulary rows, the compare family's file name for compare rows
    std::optional<std::string> plays;         ///< the recording that plays the cue; absent when none does
    std::optional<std::filesystem::path> url; ///< that recording's file; absent exactly when `plays` is
    bool isExplicit = false;                  ///< the recording was chosen by the family's answers ("aliases.json")
    std::optional<std::string> suggestion;    ///< on missing rows: the recording of the cue without its trailing number
    bool operator==(const MatchRow&) const = default;
};

/// A loaded family. The empty value stands for no family.
struct Loaded {
    std::vector<Recording> recordings;       ///< one per upper-cased name, own over stock, in Finder order
    std::vector<MatchRow> rows;              ///< one per cue of the compare family, in code point order
    std::vector<MatchRow> sectionRows;       ///< one per section cue of the vocabulary, in its order
    std::vector<MatchRow> performanceRows;   ///< one per performance cue
    std::vector<MatchRow> countRows;         ///< one per count cue
    std::vector<Recording> otherRecordings;  ///< the recordings no vocabulary row plays, in `recordings` order
    int identicalCount = 0;                  ///< compare rows played, not by an answer, by a recording of the same word
    bool operator==(const Loaded&) const = default;
};

/// The form two cue names are compared in: diacritics folded, upper case, every run of "-",
/// "_", "/" and blanks removed. "PRE-CHORUS", "Pre Chorus" and "pre_chorus" all give "PRECHORUS".
std::string comparisonForm(std::string_view name);

/// Lines `family` up in `index` against the vocabulary and, unless `compare` is empty, against
/// the cues of `compare`. `aliases` are the family's answers (upper-cased cue → recording name,
/// as stored); an answer naming no recording of the family is passed over. The empty `Loaded`
/// for an empty family.
Loaded loadFamily(const GuidePackIndex& index, std::string_view family, std::string_view compare,
                  const std::map<std::string, std::string>& aliases);

/// Scans `root` once and loads the family, its answers read from the family's "aliases.json"
/// in the User Library's Guide Samples (also when `root` is another folder). The empty
/// `Loaded` for an empty family or a root that holds no pack. Never throws.
Loaded loadFamily(const std::filesystem::path& root, std::string_view family, std::string_view compare,
                  const std::filesystem::path& userLibrary);

// The lists the compare tab shows, each in the order of `rows`. Every row is in exactly one of
// the first four.

/// The rows nothing plays.
std::vector<MatchRow> missingRows(const std::vector<MatchRow>& rows);
/// The rows an answer chose the recording for.
std::vector<MatchRow> explicitRows(const std::vector<MatchRow>& rows);
/// The rows played by name by a recording of other words.
std::vector<MatchRow> renamedRows(const std::vector<MatchRow>& rows);
/// The rows played by name by a recording of the same word.
std::vector<MatchRow> identicalRows(const std::vector<MatchRow>& rows);
/// The missing rows that have a suggestion.
std::vector<MatchRow> suggestedRows(const std::vector<MatchRow>& rows);
/// The section, then the performance, then the count rows.
std::vector<MatchRow> vocabularyRows(const Loaded& loaded);

}  // namespace selvy::CueLibrarySheet
