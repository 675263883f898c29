#pragma once

#include "liveset/OpenSet.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Recognising MultiTracks downloads: the vendor's set "MultiTrack.als" (saved by Live 8)
/// beside a "MultiTracks" folder of stems, in a folder named like "Song - Artist - Ab - 72 BPM".
/// Reads files, never writes; keeps no state; never throws.
namespace selvy::MultiTracksDetector {

/// The stems folder beside a download's set.
inline constexpr std::string_view kStemsFolderName = "MultiTracks";
/// The endings of stem file names, lower case with their dot: the stem kinds of the audio
/// table (".wav", ".aif", ".aiff", ".m4a", ".mp3"; flac and caf do not count).
const std::vector<std::string>& stemExtensions();

/// True for a stem file name: it does not start with "._" and, lower-cased, ends with one of
/// `stemExtensions`.
bool isStemFileName(std::string_view name);

/// True when the folder can be listed and holds at least one stem file name (one level).
bool folderHoldsStems(const std::filesystem::path& folder);

/// True when the set is a MultiTracks download's set: it is named "multitrack.als" in any
/// letter case, or it was saved by Live 8 (Creator starting "Ableton Live 8", else
/// MajorVersion "4") and its "MultiTracks" sibling folder holds a stem. A set that cannot be
/// read counts by its name alone.
bool isMultiTracksSet(const std::filesystem::path& setFile);
/// `isMultiTracksSet` of a set already open (its name and folder are `set.file()`'s).
bool isMultiTracksSet(const SetView& set);

/// The Live major that saved the set: "12", "11", "10" or "9" when its Creator contains
/// "Live " followed by it (tried in that order); "" otherwise, also for a set that cannot be read.
std::string liveVersion(const std::filesystem::path& setFile);

/// True when an archive entry's path is a download's: lower-cased, it contains
/// "multitrack.als" or "multitracks/".
bool isMultiTracksEntry(std::string_view entryPath);

/// True when the archive's listing shows a download: some entry path is `isMultiTracksEntry`.
/// False for a file that cannot be listed.
bool zipHoldsMultiTracks(const std::filesystem::path& zip);

/// The naming data of a download folder such as "Song - Artist - Ab - 72 BPM".
struct ParsedName {
    std::string title;
    std::optional<std::string> key;  ///< as written; only text that reads as a key
    std::optional<double> tempo;     ///< beats per minute
    bool operator==(const ParsedName&) const = default;
};

/// Splits the name at every "-" into trimmed, non-empty pieces. Title: the first piece (the
/// whole name, untouched, when none is left). Key: the next-to-last piece as written, when
/// there are three or more and it reads as a key (`MusicalKey::parse`); absent otherwise, so
/// neither a title ("Title - Artist") nor an artist is ever taken for a key. Tempo: the number
/// before "bpm" (any case) in the last piece, when it reads whole. Never fails.
ParsedName parseDownloadName(std::string_view folderName);

}  // namespace selvy::MultiTracksDetector
