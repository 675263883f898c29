/*
 * Opens set files and holds their bytes in memory for one later opening. openAndKeep stores the
 * bytes with the file's size and modification time; take removes them and uses them only if both
 * still match. The mutex guards the map and its byte total, and is not held while a file is read.
 */
#include "sources/KeptSets.h"

#include <optional>
#include <system_error>
#include <utility>

namespace selvy::sources {

namespace fs = std::filesystem;

namespace {

/// The file's size and modification time; none when either cannot be read.
std::optional<std::pair<uintmax_t, fs::file_time_type>> fileStamp(const fs::path& file)
{
    std::error_code sizeError, timeError;
    const uintmax_t size = fs::file_size(file, sizeError);
    const fs::file_time_type modified = fs::last_write_time(file, timeError);
    if (sizeError || timeError) return std::nullopt;
    return std::make_pair(size, modified);
}

}  // namespace

OpenSet KeptSets::read(const fs::path& file, bool keep)
{
    // Stamped before reading: a file changed while it is read never matches its stamp later.
    const auto stamp = fileStamp(file);
    m_fileReads.fetch_add(1, std::memory_order_relaxed);
    std::string bytes;
    OpenSet set(ALSDocument::load(file, bytes), file);
    if (keep && stamp) {
        const std::lock_guard lock(m_mutex);
        // The old entry goes first, so its bytes do not count against its replacement: with a
        // bound of 100 and 90 held, 40 of them old, a new 45 fits at 95.
        if (const auto old = m_kept.find(file); old != m_kept.end()) {
            m_keptBytes -= old->second.bytes.size();
            m_kept.erase(old);
        }
        if (m_keptBytes + bytes.size() <= m_maxBytes) {
            m_keptBytes += bytes.size();
            m_kept.emplace(file, Kept{std::move(bytes), stamp->first, stamp->second});
        }
    }
    return set;
}

OpenSet KeptSets::openAndKeep(const fs::path& file) { return read(file, true); }

OpenSet KeptSets::take(const fs::path& file)
{
    std::optional<Kept> kept;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_kept.find(file); found != m_kept.end()) {
            // Subtracted before the move, which leaves the string's size unspecified.
            m_keptBytes -= found->second.bytes.size();
            kept = std::move(found->second);
            m_kept.erase(found);
        }
    }
    const auto stamp = fileStamp(file);
    if (kept && stamp && stamp->first == kept->size && stamp->second == kept->modified)
        return OpenSet(ALSDocument::loadBytes(kept->bytes, file.string()), file);
    return read(file, false);
}

}  // namespace selvy::sources
