#pragma once

#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy::LibraryConverter {
struct Meta;
}

/// Measurements of a song's stem folder, beat and second conversions the set builder needs
/// before it lays out a song, and the check whether a built song still plays the tempo and
/// meter its folder name says. Folder listings are taken in Finder order, so "the first"
/// file is the same on every file system. Nothing here throws: unreadable folders and files
/// give the empty answer.
namespace selvy::racks {

/// The lower-case extensions the stem probes accept: wav, aif, aiff, m4a, mp3.
const std::set<std::string, std::less<>>& stemProbeExtensions();

/// The longest playing time in seconds among the files that can be measured; 0 for none.
/// Reads each file's header in turn; blocks while it does.
double maxStemSeconds(const std::vector<std::filesystem::path>& stems);
/// `maxStemSeconds` over the folder's files with one of the lower-case extensions `exts`
/// ("._" companions left out); 0 for an empty, missing or unreadable folder.
double maxStemSeconds(const std::filesystem::path& stemsDir, const std::set<std::string, std::less<>>& exts);

/// Where the sound of the folder's click stem ends: the start in seconds of the last 50 ms
/// window louder than 12% of its peak, in the first audio file whose base name contains
/// "click" (any case). Absent when there is no such file or it is silent or unreadable (a
/// later click file is not tried).
std::optional<double> lastClickSeconds(const std::filesystem::path& stemsDir);

/// The base names (as written, without extension) of the folder's drum-type stems, which
/// keep their timing when the song is pitched: normalised names "drums", "aux drums",
/// "percussion", "perc", "loop", "claps", "fx".
std::set<std::string> defaultNoShift(const std::filesystem::path& stemsDir);

/// The beat an audio offset of `seconds` lands on: through the tempo changes for a positive
/// offset, else (and without changes) at the first change's tempo or the song's, to the
/// nearest 1/1000 beat. Negative offsets give negative beats.
double beatsForSeconds(const std::vector<TempoMap::Point>& changes, const LibraryConverter::Meta& meta, double seconds);  // a conversion edge between measured seconds and the set's stored times

/// Seconds from the first change to `toBeat` over changes in ascending beat order; 0 for no
/// changes. Time before the first change is not counted.
double realTime(const std::vector<TempoMap::Point>& changes, double toBeat);  // a conversion edge between measured seconds and the set's stored times

/// The bar line nearest to `beat` (the earlier on a tie) walking bars from beat 0 under the
/// meter changes in ascending order (4/4 without changes). A bar length that is not positive
/// stops the walk there; a negative beat, or one that is no finite number, gives 0.
double nearestBarLine(const std::vector<liveset::TimeSignatureEvent>& meters, double beat);  // meter times as the automation stores them

/// A difference between a song's folder name and what its set plays.
struct TimingMismatch {
    std::string field;    ///< "Time signature" or "Tempo"
    std::string folder;   ///< what the folder name says
    std::string session;  ///< what the set plays, from the song card
    bool operator==(const TimingMismatch&) const = default;

    /// field + ": the folder says " + folder + ", the session plays " + session.
    std::string description() const;
};

/// The song card values the timing check reads.
struct CardTiming {
    int64_t version = 0;
    std::optional<std::string> alsTimeSig;  ///< "4:4"
    std::optional<double> alsTempo;
    bool operator==(const CardTiming&) const = default;
};

/// The time-signature and tempo differences (in that order) between the card and the song's
/// folder name; none for cards below version 17 or values either side lacks. Meters compare
/// in their "n:d" form; tempos differ by more than 0.01 and are written as "121 BPM".
std::vector<TimingMismatch> timingMismatches(const CardTiming& card, std::string_view folderName);

}  // namespace selvy::racks
