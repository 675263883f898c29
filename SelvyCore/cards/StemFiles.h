#pragma once

#include "merger/ALSMergerTracks.h"

#include <filesystem>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// The stems of a built song: the colour each stem track gets, the files its stem tracks
/// play, and the longest of them. Readers; nothing here writes a set or throws.
namespace selvy::cards {

/// The fixed colours of common stem names (normalised: "drums", "synth bass", "bgv" …),
/// palette indexes 0…69. Built once; safe from any thread.
const std::map<std::string, int, std::less<>>& stemColorTable();

/// The lower-case extensions that count as stem audio: "m4a", "wav", "aif", "aiff", "mp3",
/// "flac", "ogg", "caf".
const std::set<std::string, std::less<>>& stemAudioExtensions();

/// The colour each stem gets by default, as a song build gives it: the table's colour of its
/// normalised name, else the colour of the template's stem track it matches, else the next
/// colour the template's stem tracks leave free. A repeated name is mapped once and does not
/// use up a free colour. An unreadable template counts as one without stem tracks.
std::map<std::string, int> defaultStemColors(const std::vector<std::string>& stemNames, const std::filesystem::path& templateSet);

/// The longest playing time in seconds among the files; unreadable files are skipped; 0 for
/// none. Reads each file's header; blocks while it does.
double longestAudioDuration(const std::vector<std::filesystem::path>& files);

/// The audio files the set's stem tracks play, one per track in track order (repeats kept):
/// every top-level `AudioTrack` child of `LiveSet/Tracks` whose name is not empty and holds
/// none of the preview skip words, through its first `SampleRef`'s `FileRef`: the `Path` when
/// a file is there, else the `RelativePath` from the set's folder when a file is there.
/// Tracks whose file is found neither way are left out. Empty when the set cannot be read.
std::vector<std::filesystem::path> stemSampleFiles(const std::filesystem::path& setFile, const std::vector<std::string>& skipWords);
/// The same with the user's stored preview skip words.
std::vector<std::filesystem::path> stemSampleFiles(const std::filesystem::path& setFile, const UserDefaults& defaults);

/// `stemSampleFiles` with the user's skip words.
std::vector<std::filesystem::path> readStemFiles(const std::filesystem::path& setFile, const UserDefaults& defaults);
/// `readStemFiles`, or, when that finds nothing, the stems the set's tracks and folder point
/// at (`StemLocator::locateStems`, skip words applied, at most 64 files).
std::vector<std::filesystem::path> readStemFilesOrLocate(const std::filesystem::path& setFile, const UserDefaults& defaults);

/// The stem colour table's colour of the name, compared by its normalised form ("Keys 2
/// (Lead)" finds "keys"); none when the table has no such name.
std::optional<int> stemTableColor(std::string_view name);

/// The tracks a song brings into a merged set, for a front end planning a set list. A
/// MultiTracks download is read from its "MultiTracks" folder without opening its set: one
/// audio track per playback stem (no click, no guide), in the order the set plays them, with
/// the table's colour or -1 and no return. Any other set is opened and its song tracks are
/// read; empty when it cannot be read.
std::vector<ALSMerger::SongTrack> songTracksOfSet(const std::filesystem::path& setFile);

}  // namespace selvy::cards
