#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The preview mixes on disk: each distinct set of stems is mixed once into
/// "<support>/Kestrova12/Previews/mix-<hash>.m4a" and reused across launches, and a stem that
/// changes on disk (size or modification time) gives a new mix. A cache file's modification time
/// is its last use, so the upkeep evicts the least recently used first.
namespace kestrova::preview {

/// What the key reads of a stem, without opening the audio: its size and modification time in
/// whole seconds since 1970 (0 for what cannot be read).
struct FileStamp {
    int64_t size = 0;
    int64_t seconds = 0;
    bool operator==(const FileStamp&) const = default;
};
/// Reads a stem's stamp; one file-system query per stem.
using FileStampReader = std::function<FileStamp(const std::filesystem::path&)>;
/// Mixes the stems into the destination file; true when the destination holds the mix.
using MixRenderer = std::function<bool(const std::vector<std::filesystem::path>&, const std::filesystem::path&)>;

/// The stamp from the file system (one `stat`).
FileStamp statFileStamp(const std::filesystem::path& file);

/// The key text of a set of stems, sorted by file name (byte order; equal names keep their order).
/// Each stem enters as its full path, size and time, so equal names in different folders differ.
std::string mixKey(const std::vector<std::filesystem::path>& stems, const FileStampReader& stamps);
/// "mix-" + the key's hash in lower-case hexadecimal + ".m4a".
std::string mixFileName(std::string_view key);
/// Sets the file's modification time to now (a use of a cache entry); errors are ignored.
void touchCacheEntry(const std::filesystem::path& file);

/// One per process (the app and the command line each make one and share it with every player):
/// finds or renders mixes, running one render per mix however many callers ask at once.
class MixCache {
public:
    /// The caches live under `supportFolder` (the user's application-support folder); an empty
    /// path means there is no cache for this run and every request answers none.
    explicit MixCache(std::filesystem::path supportFolder, FileStampReader stamps = statFileStamp,
                      MixRenderer renderer = nullptr);

    /// "Previews" and "Waveforms" under "Kestrova12" in the support folder; empty without one.
    std::map<std::string, std::filesystem::path> cacheFolders() const;
    /// The named cache folder, created when missing; none for an unknown name or without cache.
    std::optional<std::filesystem::path> cacheFolder(std::string_view name) const;

    /// Where the mix of these stems lies, whether or not it exists; none for no stems or no cache.
    std::optional<std::filesystem::path> mixCacheURL(const std::vector<std::filesystem::path>& stems) const;
    /// The mix of these stems: a cache hit (touched) or a fresh render; none when it cannot be
    /// made. A cached file that is empty or does not decode is rendered again. Blocks for the
    /// length of a render; call it off the GUI thread.
    std::optional<std::filesystem::path> renderedMix(const std::vector<std::filesystem::path>& stems);

private:
    std::optional<std::filesystem::path> renderShared(const std::string& key, const std::function<std::optional<std::filesystem::path>()>& work);
    bool verifiedMix(const std::filesystem::path& mix);
    std::optional<std::filesystem::path> previewsFolder() const;

    std::filesystem::path m_support;
    FileStampReader m_stamps;
    MixRenderer m_renderer;
    mutable std::atomic<bool> m_previewsMade{false};
    std::mutex m_mutex;
    std::map<std::string, std::shared_future<std::optional<std::filesystem::path>>> m_inFlight;
    /// Mix files this process has seen decode, with the stamp they had then.
    std::map<std::filesystem::path, FileStamp> m_verified;
};

}  // namespace kestrova::preview
