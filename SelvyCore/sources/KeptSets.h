#pragma once

#include "liveset/OpenSet.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace selvy::sources {

/// Download sets read once and kept, compressed as on disk, for the build that reads them next:
/// a scan reads a download's set for its stems, sections and meter, and its build opens it from
/// the bytes the scan read instead of reading the file again. A kept set is used only while its
/// file is unchanged (same size and modification time) and only once; the kept bytes stay under
/// a bound, beyond which sets are simply read again. Safe to use from several threads.
class KeptSets {
public:
    /// Compressed bytes kept at most: a few hundred download sets.
    static constexpr size_t kDefaultMaxBytes = size_t{64} << 20;

    explicit KeptSets(size_t maxBytes = kDefaultMaxBytes) : m_maxBytes(maxBytes) {}

    /// Reads and opens the set, keeping its bytes for the next `take` of the same file when
    /// they fit. Throws as `OpenSet::open` does, naming the file; a set that fails is not kept.
    OpenSet openAndKeep(const std::filesystem::path& file);

    /// Opens the set from the bytes kept for it, dropping them, when the file is unchanged
    /// since they were read; else reads the file. Throws as `OpenSet::open` does.
    OpenSet take(const std::filesystem::path& file);

    /// How many times a set file was read here.
    uint64_t fileReads() const { return m_fileReads.load(); }

private:
    struct Kept {
        std::string bytes;
        uintmax_t size = 0;
        std::filesystem::file_time_type modified{};
    };

    OpenSet read(const std::filesystem::path& file, bool keep);

    const size_t m_maxBytes;
    std::mutex m_mutex;
    std::map<std::filesystem::path, Kept> m_kept;
    size_t m_keptBytes = 0;
    std::atomic<uint64_t> m_fileReads{0};
};

}  // namespace selvy::sources
