/*
 * Lists the entry names of an archive by walking its headers with libarchive and passing over each
 * entry's data, so nothing is unpacked to disk.
 */
#include "foundation/ArchiveListing.h"

#include "foundation/FileError.h"
#include "shims/Libraries.h"

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace selvy::ArchiveListing {

std::optional<std::vector<std::string>> entryPaths(const std::filesystem::path& archive)
{
    std::unique_ptr<struct archive, int (*)(struct archive*)> reader(archive_read_new(), archive_read_free);
    if (!reader) {
        // A null reader with a recorded library failure is thrown with its reason; without one the
        // result is just absent.
        if (const std::string& missing = shims::libarchiveFailure(); !missing.empty())
            throw FileError(archive, "\"" + archive.filename().string() + "\" cannot be read: " + missing + ". Install libarchive and try again.");
        return std::nullopt;
    }
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), archive.c_str(), 16384) != ARCHIVE_OK) return std::nullopt;

    std::vector<std::string> paths;
    while (true) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // libarchive's codes fall with severity, so an entry that only raised a warning is still
        // listed.
        if (status < ARCHIVE_WARN) {
            // A failure before the first name means no usable archive, whereas a clean end without
            // entries gives an empty list.
            if (paths.empty()) return std::nullopt;
            break;
        }
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) name = archive_entry_pathname(entry);
        if (name) paths.emplace_back(name);
        archive_read_data_skip(reader.get());
    }
    return paths;
}

}  // namespace selvy::ArchiveListing
