#pragma once

#include "foundation/Limits.h"
#include "foundation/Progress.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

/// Zip archives of guide and click packs, read and written in process. Extraction trusts
/// nothing in the archive: every entry must stay inside the destination.
namespace selvy::ZipArchive {

/// An archive could not be unpacked or written. `what()` names the archive and, for a refused
/// entry, the entry.
class ZipError : public std::runtime_error {
public:
    ZipError(const std::filesystem::path& archive, const std::string& message)
        : std::runtime_error(message), m_archive(archive) {}
    const std::filesystem::path& archive() const { return m_archive; }

private:
    std::filesystem::path m_archive;
};

/// Caps that stop an archive from filling the disk (a "zip bomb").
struct Limits {
    /// Most entries (files, folders and links) an archive may hold.
    uint64_t maxEntries = ::selvy::Limits::maxPackEntries;
    /// Most bytes all files together may unpack to, counted as they are written, with every
    /// link counted as the file it leads to (whoever copies the pack later copies that file
    /// once per link).
    uint64_t maxTotalBytes = ::selvy::Limits::maxPackBytes;
};

/// Unpacks `archive` into `destination` (created when missing). Refused, naming the entry:
/// an absolute path, a ".." or otherwise invalid path component, a name that comes twice, a
/// link whose target leaves the destination or is no file of the archive (a folder, another
/// link, nothing), an entry that would be written through a link, device and other special
/// entries, more entries or bytes than `limits` allow. "__MACOSX" metadata is skipped.
/// Files get mode 0644 and folders 0755 whatever the archive says. Throws `ZipError`; what
/// was written before a refusal stays (callers unpack into a folder of their own). Between
/// entries it checks `progress` and throws `Cancelled` when asked to stop, leaving what was
/// written so far like a refusal does.
void extract(const std::filesystem::path& archive, const std::filesystem::path& destination,
             const Limits& limits = {}, const Progress& progress = {});

/// The entry names of a zip archive, in archive order, read without unpacking anything. None
/// when the file cannot be opened or read as a zip, is damaged, or holds more than
/// `maxEntries` entries (a listing that large is no download worth offering).
std::optional<std::vector<std::string>> entryNames(const std::filesystem::path& archive,
                                                   uint64_t maxEntries = ::selvy::Limits::maxPackEntries);

/// Writes every file and folder below `folder` (not the folder itself) into a new zip file
/// `archive`, replacing it atomically. Entries come in byte order of their paths with a fixed
/// time stamp, so the same folder always gives the same bytes. Hidden entries (names starting
/// with ".") are left out. Throws `ZipError`.
void write(const std::filesystem::path& folder, const std::filesystem::path& archive);

}  // namespace selvy::ZipArchive
