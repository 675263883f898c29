/*
 * Maps a set of stems to one mix file on disk and makes that file when it is not there. A request
 * builds a key text from the stems' paths, sizes and times, hashes it into a file name, and then
 * either accepts the file of that name after a check or renders it. One mutex guards both the
 * table of running renders and the table of files already checked; decoding and rendering run
 * without it. Because the key holds sizes and times, a changed stem leads to another name and not
 * to an overwritten mix.
 */
#include "preview/MixCache.h"

#include "preview/Mixdown.h"

#include "foundation/Fnv1a.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace kestrova::preview {

namespace fs = std::filesystem;

FileStamp statFileStamp(const fs::path& file)
{
    struct stat info {};
    // A failed query gives the zero stamp: a missing stem still enters the key, and a missing mix
    // reads as size 0 in `verifiedMix`.
    if (::stat(file.c_str(), &info) != 0) return {};
    return FileStamp{static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec)};
}

std::string mixKey(const std::vector<fs::path>& stems, const FileStampReader& stamps)
{
    std::vector<fs::path> sorted = stems;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    // Any change to this prefix or to the layout below changes the hashes, so mixes already on
    // disk are no longer found. A stem /s/a.wav of 10 bytes at second 5 adds "/s/a.wav:10:5;".
    std::string key = "mixv2|";
    for (const fs::path& stem : sorted) {
        const FileStamp stamp = stamps(stem);
        key += stem.string();
        key += ':';
        key += std::to_string(stamp.size);
        key += ':';
        key += std::to_string(stamp.seconds);
        key += ';';
    }
    return key;
}

std::string mixFileName(std::string_view key)
{
    // Sixteen hexadecimal digits of a 64-bit hash and the closing zero. Leading zeros are not
    // printed, so a hash of 255 gives "mix-ff.m4a".
    std::array<char, 17> hex{};
    std::snprintf(hex.data(), hex.size(), "%llx", static_cast<unsigned long long>(selvy::fnv1a64(key)));
    return "mix-" + std::string(hex.data()) + ".m4a";
}

void touchCacheEntry(const fs::path& file)
{
    std::error_code ignored;
    fs::last_write_time(file, fs::file_time_type::clock::now(), ignored);
}

MixCache::MixCache(fs::path supportFolder, FileStampReader stamps, MixRenderer renderer)
    : m_support(std::move(supportFolder)), m_stamps(std::move(stamps)), m_renderer(std::move(renderer))
{
    // An empty function falls back to the real one, so both members can be called without a check
    // from here on.
    if (!m_stamps) m_stamps = statFileStamp;
    if (!m_renderer) m_renderer = renderStemMix;
}

std::map<std::string, fs::path> MixCache::cacheFolders() const
{
    if (m_support.empty()) return {};
    const fs::path base = m_support / "Kestrova12";
    return {{"Previews", base / "Previews"}, {"Waveforms", base / "Waveforms"}};
}

std::optional<fs::path> MixCache::cacheFolder(std::string_view name) const
{
    const auto folders = cacheFolders();
    const auto found = folders.find(std::string(name));
    if (found == folders.end()) return std::nullopt;
    std::error_code ignored;
    fs::create_directories(found->second, ignored);
    return found->second;
}

std::optional<fs::path> MixCache::previewsFolder() const
{
    // Made once per cache: a hit then costs no folder look-up of its own.
    if (m_previewsMade.load()) return cacheFolders().at("Previews");
    const auto folder = cacheFolder("Previews");
    if (folder) m_previewsMade = true;
    return folder;
}

std::optional<fs::path> MixCache::mixCacheURL(const std::vector<fs::path>& stems) const
{
    if (stems.empty()) return std::nullopt;
    const std::string key = mixKey(stems, m_stamps);
    const auto folder = previewsFolder();
    if (!folder) return std::nullopt;
    return *folder / mixFileName(key);
}

std::optional<fs::path> MixCache::renderedMix(const std::vector<fs::path>& stems)
{
    const auto location = mixCacheURL(stems);
    if (!location) return std::nullopt;
    if (verifiedMix(*location)) {
        touchCacheEntry(*location);
        return location;
    }
    return renderShared(location->string(), [this, stems, destination = *location]() -> std::optional<fs::path> {
        cacheFolder("Previews");  // made again if it was removed since this cache first made it
        if (!m_renderer(stems, destination)) return std::nullopt;
        return destination;
    });
}

bool MixCache::verifiedMix(const fs::path& mix)
{
    const FileStamp stamp = statFileStamp(mix);
    if (stamp.size <= 0) {
        // Missing, or an empty file a failed write left: render again.
        std::error_code ignored;
        if (fs::exists(mix, ignored)) fs::remove(mix, ignored);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        const auto seen = m_verified.find(mix);
        // Only the size is compared: each hit sets the file's modification time to now, so
        // comparing the seconds too would decode the file again after a use.
        if (seen != m_verified.end() && seen->second.size == stamp.size) return true;
    }
    // First use in this process: the file must decode to at least one frame. A truncated or foreign
    // file under the mix's name would otherwise be handed to every player as a success.
    if (!decodesAsAudio(mix)) {
        std::error_code ignored;
        fs::remove(mix, ignored);
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_verified[mix] = stamp;
    return true;
}

std::optional<fs::path> MixCache::renderShared(const std::string& key, const std::function<std::optional<fs::path>()>& work)
{
    std::promise<std::optional<fs::path>> promise;
    {
        std::unique_lock lock(m_mutex);
        const auto running = m_inFlight.find(key);
        if (running != m_inFlight.end()) {
            std::shared_future<std::optional<fs::path>> joined = running->second;
            // The rendering thread needs this mutex to finish, so waiting with it held would
            // deadlock.
            lock.unlock();
            return joined.get();
        }
        m_inFlight.emplace(key, promise.get_future().share());
    }
    // The first caller renders on its own thread; later callers of the same key wait for its result.
    std::optional<fs::path> result;
    try {
        result = work();
    } catch (...) {
        // An exception becomes an ordinary failure, so the entry below is still removed and the
        // waiting callers still get an answer.
        result = std::nullopt;
    }
    {
        std::lock_guard lock(m_mutex);
        // Removed on failure too, so a later request can try again. Callers that already joined
        // hold their own copy of the future and still receive the result.
        m_inFlight.erase(key);
        if (result) m_verified[*result] = statFileStamp(*result);
    }
    promise.set_value(result);
    return result;
}

}  // namespace kestrova::preview
