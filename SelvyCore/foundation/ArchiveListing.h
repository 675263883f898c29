#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// Reading what an archive holds without unpacking it (libarchive, in process).
namespace selvy::ArchiveListing {

/// The path of every entry of a zip (or another archive format libarchive reads), in stored
/// order, as written in the archive (folders end in "/" when the archive says so). Names are
/// UTF-8 where the archive allows it, else its bytes unchanged. Absent when the file is
/// missing or is not an archive; entries before a damaged one are returned. Throws `FileError`
/// naming the archive and the library when libarchive is not installed.
std::optional<std::vector<std::string>> entryPaths(const std::filesystem::path& archive);

}  // namespace selvy::ArchiveListing
