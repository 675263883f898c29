#pragma once

#include <filesystem>
#include <optional>

/// Finding a built song's guide stem: the recorded spoken guide among its stems.
namespace selvy::TemplateSongBuilder {

/// True when the file's name does not begin with ".", its lower-cased extension is wav, aif,
/// aiff, m4a, mp3, flac or caf, and its lower-cased base name contains "guide". Names only.
bool isGuideAudio(const std::filesystem::path& file);

/// The guide stem of the song whose set this is: the first guide audio file, in Finder order,
/// of the set's own "_MultiTracks", then (for a set in a " Project" folder) the song folder's
/// "_MultiTracks", then the song folder's "MultiTracks". Absent when none holds one; folders
/// that cannot be listed count as empty. Never throws.
std::optional<std::filesystem::path> originalGuideStem(const std::filesystem::path& setFile);

}  // namespace selvy::TemplateSongBuilder
