#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {

/// The folder whose stems a library song's preview mix is made of, as the editors find it for
/// the song reopened from the library: the set's "_MultiTracks" when it exists, else
/// "MultiTracks" beside the set. Reads the disk.
std::filesystem::path librarySongStemsFolder(const std::filesystem::path& songFolder, const std::filesystem::path& setFile);

/// The stems of a library song's preview mix: `previewStemFiles` of `librarySongStemsFolder`.
/// The preview cache's breakdown, its "Render all now" and `kestrova preview render` all name
/// a song's mix through this, so they name the same file. Reads the disk.
std::vector<std::filesystem::path> librarySongPreviewStems(const std::filesystem::path& songFolder, const std::filesystem::path& setFile,
                                                           const std::vector<std::string>& skipWords);

/// The preview stems of a song folder as given on the command line: through its set (the first
/// ".als" at its top, in code point order) as `librarySongPreviewStems`; a folder without a set
/// is a folder of stems. Reads the disk.
std::vector<std::filesystem::path> songFolderPreviewStems(const std::filesystem::path& songFolder, const std::vector<std::string>& skipWords);

}  // namespace kestrova
