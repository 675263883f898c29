#pragma once

#include "foundation/AtomicFile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kestrova::testing {

/// A cache entry of `mebibytes` MiB that takes no disk space (a sparse file), last changed
/// `minutesAgo`; its folder is made when missing.
inline void sparseEntry(const std::filesystem::path& file, int64_t mebibytes, int minutesAgo)
{
    namespace fs = std::filesystem;
    fs::create_directories(file.parent_path());
    std::ofstream(file).close();
    fs::resize_file(file, static_cast<uintmax_t>(mebibytes) * 1048576);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

/// A render's partial file being written: made and locked as a render makes it, aged
/// `minutesAgo`; the lock holds until the returned descriptor is closed.
inline int partialAtWork(const std::filesystem::path& file, int minutesAgo)
{
    std::filesystem::create_directories(file.parent_path());
    const int fd = selvy::createWriterLockedFile(file);
    sparseEntry(file, 0, minutesAgo);
    return fd;
}

}  // namespace kestrova::testing
