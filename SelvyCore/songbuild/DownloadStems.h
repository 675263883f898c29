#pragma once

#include "liveset/OpenSet.h"

#include <filesystem>
#include <string>
#include <vector>

/// The playback stems of a MultiTracks download.
namespace selvy::songbuild {

/// The base names of the audio files (m4a, wav, aif, aiff, mp3; no "._" files) in the
/// "MultiTracks" folder beside the download's set, in the order the set's audio tracks play
/// them, then the files no track plays in name order; click and guide stems left out, each
/// base name once. Empty when the folder cannot be listed; an unreadable set gives the name
/// order. Never fails.
std::vector<std::string> packageStems(const std::filesystem::path& downloadSet);
/// `packageStems` of a download set already open.
std::vector<std::string> packageStems(const SetView& downloadSet);

}  // namespace selvy::songbuild
