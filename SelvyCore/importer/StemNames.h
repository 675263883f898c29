#pragma once

#include "liveset/OpenSet.h"

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Stem file names of a download and the order its set plays them in.
namespace selvy::MultiTracksImporter {

/// The names that do not start with "._" and whose lower-cased form ends with one of the
/// extensions (given lower case with their dot), in input order.
std::vector<std::string> audioFileNames(const std::vector<std::string>& names, const std::vector<std::string>& extensions);

/// The strings of `first` that equal some string of `second`, in `first`'s order, duplicates kept.
std::vector<std::string> keepListed(const std::vector<std::string>& first, const std::vector<std::string>& second);

/// The file names the set's audio tracks play: for each "AudioTrack" child of the first
/// "Tracks" of `liveSet`, in order, the Value of "FileRef/Name" of its first "SampleRef"
/// anywhere inside it; a track lacking any of these gives nothing.
std::vector<std::string> trackFileNames(pugi::xml_node liveSet);

/// The stems folder's file names (one level; stem extensions only, no "._" names) in play
/// order: those the set's audio tracks play, in track order, then the others in plain
/// string order. Empty when the folder cannot be listed. Only the folder's names are read
/// when the set cannot be.
std::vector<std::string> stemFilesInSetOrder(const std::filesystem::path& setFile, std::string_view stemsFolder);
/// `stemFilesInSetOrder` of a set already open.
std::vector<std::string> stemFilesInSetOrder(const SetView& set, std::string_view stemsFolder);

/// `stemFilesInSetOrder` without extensions, leaving out names whose lower-cased base name
/// contains "click" or "guide".
std::vector<std::string> stemNamesInSetOrder(const std::filesystem::path& setFile, std::string_view stemsFolder);
/// `stemNamesInSetOrder` of a set already open.
std::vector<std::string> stemNamesInSetOrder(const SetView& set, std::string_view stemsFolder);

/// The name up to its last "." ("Bass.WAV" gives "Bass"); the name itself without a dot.
std::string withoutExtension(std::string_view fileName);

}  // namespace selvy::MultiTracksImporter
