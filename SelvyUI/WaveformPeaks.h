#pragma once

#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace selvy::ui {

/// Peak values of one or more audio files laid over one duration, for drawing a waveform: bin b
/// holds the greatest absolute sample of every channel of every file within the b-th of
/// `columns` equal slices. Results are kept in memory and in a ".peaks" file of raw
/// little-endian floats under the support folder, named "wf-" + the FNV-1a hash of the key text
/// in lower-case hex. The app makes one instance and shares it; its methods may run on any
/// thread except the main one (they decode audio).
class WaveformPeaks {
public:
    /// Called with the cache file's path on a disk hit.
    using OnCacheHit = std::function<void(const std::filesystem::path&)>;

    /// Decoded audio as the peaks read it: interleaved floats.
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual double sampleRate() const = 0;
        virtual int channels() const = 0;
        virtual int64_t frames() const = 0;
        /// Up to `count` frames; 0 at the end. May throw `selvy::AudioFileError`.
        virtual int64_t read(float* interleaved, int64_t count) = 0;
    };
    /// Opens a file; null when it cannot be opened.
    using Opener = std::function<std::unique_ptr<Reader>(const std::filesystem::path&)>;
    /// Opens files through `AudioFile`.
    static std::unique_ptr<Reader> openAudioFile(const std::filesystem::path& file);

    /// `supportRoot`: the folder cache folders are made under; absent: memory only.
    explicit WaveformPeaks(std::optional<std::filesystem::path> supportRoot, Opener opener = openAudioFile);
    ~WaveformPeaks();
    WaveformPeaks(const WaveformPeaks&) = delete;
    WaveformPeaks& operator=(const WaveformPeaks&) = delete;

    /// The peaks of the files over `knownDuration` seconds (0 or less: the longest file's).
    /// Empty for `columns` ≤ 0; `columns` zeros for no files or when no file opens (neither is
    /// cached). A read that ends early keeps what it gathered, and that is cached like any
    /// other result: the key holds each file's size and time, so a file rewritten since gets
    /// fresh peaks.
    std::vector<float> merged(const std::vector<std::filesystem::path>& urls, int columns, double knownDuration,
                              const std::string& cacheFolder, const OnCacheHit& onCacheHit = {});

    /// Computes and caches the peaks of the files in the background (one prewarm at a time, on
    /// the queue "SelvyUI.waveforms"), into `cacheFolder` so that later requests for the same
    /// files find them. Nothing is queued for no files.
    void prewarm(std::vector<std::filesystem::path> urls, std::string cacheFolder);
    /// The files of a prewarm, listed by the caller's `stems` on the queue: for callers whose
    /// files are only known after reading a folder or a set, which must not happen where they are.
    using StemsProvider = std::function<std::vector<std::filesystem::path>()>;
    void prewarm(StemsProvider stems, std::string cacheFolder);
    /// Waits for queued prewarms; for tests and shutdown.
    void waitForPrewarms();

    /// The longest duration in seconds among the files that open; 0 when none.
    double duration(const std::vector<std::filesystem::path>& urls) const;
    /// 14 bins per second, truncated, clamped to 1,800 … 6,000.
    static int columnCount(double seconds);
    /// "v1|" + columns + "|" + per file in path order "name:size:mtimeSeconds;".
    static std::string keyText(const std::vector<std::filesystem::path>& urls, int columns);
    /// The cache file of the request; absent without a support folder.
    std::optional<std::filesystem::path> cacheFileURL(const std::vector<std::filesystem::path>& urls, int columns,
                                                      const std::string& cacheFolder) const;
    /// The file's floats when it is exactly `columns` × 4 bytes; absent otherwise.
    static std::optional<std::vector<float>> readCachedPeaks(const std::filesystem::path& file, int columns);

    /// The peaks of one file; `complete` is false when the read ended before the file's end.
    struct FileResult {
        std::vector<float> peaks;
        bool complete = true;
    };
    FileResult filePeaks(const std::filesystem::path& file, int columns, double duration) const;
    /// How many files' audio `filePeaks` has read so far (each one a decode).
    int64_t fileReads() const { return m_fileReadCount.load(); }

private:
    std::optional<std::filesystem::path> m_supportRoot;
    Opener m_opener;
    mutable std::atomic<int64_t> m_fileReadCount{0};
    std::mutex m_memoryLock;
    std::map<std::string, std::vector<float>> m_memory;
    QThreadPool m_prewarmQueue;
    /// The files of one merge are read side by side here, never on Qt's shared pool: the
    /// threads go with the peaks, so none is left behind when the app quits.
    QThreadPool m_fileReads;
};

}  // namespace selvy::ui
