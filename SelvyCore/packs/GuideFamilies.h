#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// The guide families installed in the system folder's "Guide Samples" and the defaults
/// offered when the user has chosen none. Nothing is cached: every call reads the folders
/// again. None of these throws; callable from any thread.
namespace selvy::GuidePack {

/// The family offered when none was chosen.
inline constexpr std::string_view defaultFamilyName = "Stock/English";
/// The voice offered when none was chosen.
inline constexpr std::string_view defaultVoiceName = "English Female";

/// The family paths one to three folders below Guide Samples, families whose own folder
/// name starts with "english" first, then Finder order. Empty when the folder is missing.
std::vector<std::string> installedFamilies(const std::filesystem::path& userLibrary);

/// Appends to `result` the families below `folder` (named `prefix`/name) from `depth` down to
/// depth 3. A family's own folders are not searched; "MAIN", "_Imported", hidden folders and
/// links to folders are passed over.
void collectFamilies(const std::filesystem::path& folder, const std::string& prefix, int depth,
                     std::vector<std::string>& result);

/// True when the folder has a "MAIN" folder or holds a sample file directly.
bool isFamilyFolder(const std::filesystem::path& folder);
/// True when the folder holds families rather than being one: it is no family itself and one
/// of its own folders ("_Imported" and hidden ones passed over) is a family. False when it
/// cannot be listed.
bool isCollectionFolder(const std::filesystem::path& folder);
/// True when one of the folder's own entries is a sample file (no descent); false when it
/// cannot be listed.
bool holdsAudioDirectly(const std::filesystem::path& folder);
/// True when a real folder (not a link to one) is at the path.
bool isDirectory(const std::filesystem::path& path);

/// "Stock/English" when installed (any letter case), else the first family whose own folder
/// name starts with "english", else the first family; "" when none is installed.
std::string defaultFamily(const std::filesystem::path& userLibrary);

}  // namespace selvy::GuidePack
