#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>

namespace selvy {
class UserDefaults;
}

/// Sample file references (`SampleRef` › `FileRef`) in a set.
namespace selvy::TemplateSongBuilder {

/// Points the reference at an absolute path: `Path` = the path, `RelativePathType` = "0",
/// `RelativePath` = "" and, when a size is given, `OriginalFileSize` = the size. Each step
/// touches only the first child of that name and is skipped when it is missing; nothing is
/// created.
void pointFileRef(pugi::xml_node fileRef, const std::filesystem::path& path, std::optional<uint64_t> size);

/// Repairs the sample links of the "TEMPO…" tracks: every `SampleRef`'s `FileRef` whose path
/// is empty or names no existing file is pointed at the blank tempo file of `userLibrary`
/// (created when missing, with its size when it can be read). Returns how many references
/// changed; 0, with nothing changed, when the blank file cannot be provided.
int relinkTempoSample(pugi::xml_node root, const std::filesystem::path& userLibrary);

/// `relinkTempoSample` with the user's User Library (`GuidePack::defaultUserLibrary`).
int relinkTempoSample(pugi::xml_node root, const UserDefaults& defaults);

}  // namespace selvy::TemplateSongBuilder
