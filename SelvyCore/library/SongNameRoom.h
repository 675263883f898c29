#pragma once

#include "library/LibraryConverter.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Whether a song's names fit the file system. A song is named once (when it is built or
/// renamed) and written many times after: every name the system will give a file or folder of
/// it is checked when it is named, so that no later apply, backup or restore fails for a name
/// longer than a file name can be. Pure; no file-system access; any thread.
namespace selvy::SongNameRoom {

/// The most bytes a file or folder name may hold.
inline constexpr size_t kMaxNameBytes = 255;

/// One name the system writes for a song, and what it names.
struct WrittenName {
    std::string what;  ///< "the set's backup", "the song card", "the song folder" …
    std::string name;
};

/// Every name the system writes beside the set `setFile` of a song whose short name is
/// `shortName`: the set, what its backup and restore write beside it
/// (`SongBackup::namesWrittenBeside`), its card and its project folder.
std::vector<WrittenName> namesBesideSet(const std::filesystem::path& setFile, std::string_view shortName);

/// The sentence that refuses to name a song `meta` (its set to be `setFile`, its short name
/// `shortName`) when one of its names (`namesBesideSet`, then `others`), or its song folder's
/// name in full (`LibraryConverter::fullFolderNameBytes`), would be longer than a file name can be: it names
/// that file, by how much it is too long, and how many characters to take off the title.
/// None when every name fits.
std::optional<std::string> problem(const LibraryConverter::Meta& meta, const std::filesystem::path& setFile, std::string_view shortName,
                                   const std::vector<WrittenName>& others = {});

}  // namespace selvy::SongNameRoom
