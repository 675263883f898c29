#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
struct Environment;
}

/// Re-spelling of the cue words in a section label, keeping its markers and suffixes.
namespace selvy::CueNameSpelling {

/// The label with its cue words in canonical spelling: a leading ">" run with its spaces
/// stays in front, a "+LOOP" part and a "{...}" part stay at the end (each after one space,
/// "+LOOP" first), and the words between go through `normalizedCueName`. A label whose
/// words differ from their spelling only in letter case, or have none, comes back
/// unchanged. Never fails.
std::string canonicalName(std::string_view label);

/// True when `canonicalName` would change the label.
bool needsRespelling(std::string_view label);

/// One name a re-spelling changed (or, in a dry run, would change).
struct Rename {
    /// Where it was: "locator", "pad", the control track's prefix ("SECTIONS", "+GUIDE",
    /// "+LOOPGUIDE", "+JUMPGUIDE") for its MIDI clips, "card " + the card key, or
    /// "card arrangement".
    std::string context;
    std::string from;
    std::string to;
    bool operator==(const Rename&) const = default;
};

/// Whether a re-spelling writes what it changed or only reports it.
enum class Write { no, yes };

/// Re-spells the section locators (title locators keep their song's name), the drum pad
/// names and the MIDI clip names of the control tracks of a set, in that order. With
/// `Write::yes` and at least one rename, the set's ".als.bak" backup is made first (a failed
/// backup stops everything) and the set is rewritten. Throws the set's read errors,
/// `SongBackup::BackupError`, and the write errors.
std::vector<Rename> respellSet(const std::filesystem::path& set, Write write);

/// Re-spells the cue names of a song card ("songMap", "sections", "cues" names, "guidePads"
/// and "clickPads" entries, arrangement "renameTo"s). An unreadable card gives no renames; a
/// card that is not JSON throws `FileError`. With `Write::yes` and at least one rename the
/// card is rewritten atomically, compact, keys sorted.
std::vector<Rename> respellCard(const std::filesystem::path& card, Write write);

/// Re-spells a song: its set, then its card when it has one; the set's renames come first.
/// The card is read before the set is written, so a card that is not JSON stops the song
/// before anything changes. A rewritten set whose card needed nothing gets its card touched.
std::vector<Rename> respellSong(const std::filesystem::path& set, Write write, const Environment& environment);

}  // namespace selvy::CueNameSpelling
