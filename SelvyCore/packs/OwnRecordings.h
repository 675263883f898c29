#pragma once

#include "foundation/NamedFile.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

/// The user's own sounds in the system folder ("My Cues", "My Clicks"), the shared listing
/// and copy of recordings, the fixed drum-racks set path and the search for a pack folder
/// left in a home folder. Listings and look-ups never throw; callable from any thread.
namespace selvy::GuidePack {

/// The recordings directly in a folder: files with an own-recording extension ("wav", "aif",
/// "aiff", "mp3", "m4a", any letter case), AppleDouble companions left out, hidden files
/// included, folders left out, as (base name, file) in Finder order. Empty when the folder
/// cannot be read.
std::vector<NamedFile> audioFiles(const std::filesystem::path& folder);

/// The system folder's "My Cues"; not created.
std::filesystem::path myCuesFolderURL(const std::filesystem::path& userLibrary);
/// The recordings in "My Cues".
std::vector<NamedFile> myCues(const std::filesystem::path& userLibrary);
/// The system folder's "My Clicks"; not created.
std::filesystem::path myClicksFolderURL(const std::filesystem::path& userLibrary);
/// The sounds in "My Clicks".
std::vector<NamedFile> myClicks(const std::filesystem::path& userLibrary);
/// The first sound of "My Clicks" (in listing order) whose name equals `name` in any letter
/// case; none otherwise.
std::optional<std::filesystem::path> myClickURL(std::string_view name, const std::filesystem::path& userLibrary);

/// Copies a recording into `folder` (created with its parents) as `name` with the source's
/// extension ("wav" when it has none). The name is trimmed of blanks and tabs and each "/"
/// becomes "-"; an empty result takes the source's base name. A same-named file is replaced
/// only once the copy is complete, so a failed copy leaves it in place. Returns the new file.
/// Throws `PackNameError` when the name cannot be a file name, `FileError` when the folder
/// cannot be made or the copy fails.
std::filesystem::path copyRecording(const std::filesystem::path& source, std::string_view name,
                                    const std::filesystem::path& folder);
/// `copyRecording` into "My Clicks".
std::filesystem::path addMyClick(const std::filesystem::path& source, std::string_view name,
                                 const std::filesystem::path& userLibrary);

/// "Click Guide Drum Racks.als" in the system folder; the disk is not consulted.
std::filesystem::path drumRacksSetURL(const std::filesystem::path& userLibrary);

/// A "Click and Guide Samples" folder in the home folder's Downloads, Desktop, Documents or
/// Music (in that order), directly or one folder down (the first entry in Finder order); none
/// when there is none.
std::optional<std::filesystem::path> findLegacyPackFolder();

}  // namespace selvy::GuidePack
