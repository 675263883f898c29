/*
 * Turns audio files into one row of peaks, one float per column, and remembers the rows in memory
 * and on disk. `merged` is the centre: it looks in the memory map, then for a cache file, and
 * decodes only when both miss. Decoding runs `filePeaks` for the files side by side and folds the
 * rows together by maximum, then stores the result in both places. `prewarm` sends the same path
 * through a one-thread queue ahead of need. `m_memoryLock` guards the map alone and is not held
 * while files are read.
 */
#include "SelvyUI/WaveformPeaks.h"

#include "audio/AudioFile.h"
#include "foundation/AtomicFile.h"
#include "foundation/Fnv1a.h"
#include "foundation/HandedOver.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

namespace selvy::ui {

namespace fs = std::filesystem;

namespace {

// Counted in frames, not samples: the read buffer holds this many times the channel count.
constexpr int64_t kReadFrames = 65536;

struct FileStamp {
    uintmax_t size = 0;
    int64_t seconds = 0;
};

// The two queries fail independently, and a failed one leaves its field at 0 instead of throwing,
// so a missing file still yields a key.
FileStamp stampOf(const fs::path& file)
{
    FileStamp stamp;
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (!error) stamp.size = size;
    const fs::file_time_type time = fs::last_write_time(file, error);
    if (!error) {
        // The file clock's epoch differs between platforms; converting to system time first makes
        // the number seconds since 1970. Fractions are dropped.
        const auto system = std::chrono::file_clock::to_sys(time);
        stamp.seconds = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
    }
    return stamp;
}

// Works on its own copy, so the caller's order stays as it was. Sorting makes the keys independent
// of the order in which files are requested; duplicates remain.
std::vector<fs::path> sortedByPath(std::vector<fs::path> urls)
{
    std::sort(urls.begin(), urls.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return urls;
}

/// The memory key names the full paths and what each file is now, so that a file changed
/// while the app runs gets fresh peaks instead of the ones first computed for its path.
std::string memoryKey(const std::vector<fs::path>& sorted, int columns)
{
    std::string key = std::to_string(columns) + "|";
    for (const fs::path& file : sorted) {
        const FileStamp stamp = stampOf(file);
        key += file.string() + ":" + std::to_string(stamp.size) + ":" + std::to_string(stamp.seconds) + ";";
    }
    return key;
}

std::string lowerHex(uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Digits come lowest first and are put in front: 0x1A2 gives "2", "a2", "1a2". The test comes
    // last so that 0 gives "0" rather than nothing; there is no zero padding.
    do {
        out.insert(out.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

}  // namespace

namespace {

// Adapts `AudioFile` to the reader interface and owns it, so the file lives exactly as long as the
// reader.
class AudioFileReader : public WaveformPeaks::Reader {
public:
    explicit AudioFileReader(AudioFile file) : m_file(std::move(file)) {}
    double sampleRate() const override { return m_file.sampleRate(); }
    int channels() const override { return m_file.channels(); }
    int64_t frames() const override { return m_file.frames(); }
    int64_t read(float* interleaved, int64_t count) override { return m_file.read(interleaved, count); }

private:
    AudioFile m_file;
};

}  // namespace

std::unique_ptr<WaveformPeaks::Reader> WaveformPeaks::openAudioFile(const fs::path& file)
{
    // Only `AudioFileError` becomes null, which callers treat as a file to skip; other exceptions
    // pass through.
    try {
        return std::make_unique<AudioFileReader>(AudioFile::open(file));
    } catch (const AudioFileError&) {
        return nullptr;
    }
}

WaveformPeaks::WaveformPeaks(std::optional<fs::path> supportRoot, Opener opener)
    : m_supportRoot(std::move(supportRoot)), m_opener(std::move(opener))
{
    m_prewarmQueue.setMaxThreadCount(1);
    // Prewarming is work nobody waits for: it yields to what the user is doing.
    m_prewarmQueue.setThreadPriority(QThread::LowPriority);
    m_prewarmQueue.setObjectName("SelvyUI.waveforms");
    m_fileReads.setObjectName("SelvyUI.waveformReads");
}

// Queued jobs hold `this`, so they must finish before the members they use are destroyed.
WaveformPeaks::~WaveformPeaks() { selvy::waitForDoneHandedOver(m_prewarmQueue); }

std::string WaveformPeaks::keyText(const std::vector<fs::path>& urls, int columns)
{
    std::string key = "v1|" + std::to_string(columns) + "|";
    for (const fs::path& file : sortedByPath(urls)) {
        const FileStamp stamp = stampOf(file);
        // Unlike the memory key, this takes the file name without its folder, so songs moved with
        // their size and time intact still find their cache file. An example with 1800 columns:
        // "v1|1800|a.wav:10:5;".
        key += file.filename().string() + ":" + std::to_string(stamp.size) + ":" + std::to_string(stamp.seconds) + ";";
    }
    return key;
}

std::optional<fs::path> WaveformPeaks::cacheFileURL(const std::vector<fs::path>& urls, int columns,
                                                    const std::string& cacheFolder) const
{
    if (!m_supportRoot) return std::nullopt;
    const fs::path folder = *m_supportRoot / cacheFolder;
    std::error_code error;
    // A failure here is not reported: the path is returned anyway, and the later read simply finds
    // no file.
    fs::create_directories(folder, error);
    return folder / ("wf-" + lowerHex(fnv1a64(keyText(urls, columns))) + ".peaks");
}

std::optional<std::vector<float>> WaveformPeaks::readCachedPeaks(const fs::path& file, int columns)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    // The column test comes before the cast, which would turn a negative count into a huge one.
    // For 1800 columns only a file of 7200 bytes passes.
    if (error || columns <= 0 || size != static_cast<uintmax_t>(columns) * sizeof(float)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<float> peaks(static_cast<size_t>(columns));
    if (!in.read(reinterpret_cast<char*>(peaks.data()), static_cast<std::streamsize>(size))) return std::nullopt;
    return peaks;
}

double WaveformPeaks::duration(const std::vector<fs::path>& urls) const
{
    double longest = 0;
    for (const fs::path& file : urls) {
        const std::unique_ptr<Reader> audio = m_opener(file);
        if (!audio || audio->sampleRate() <= 0) continue;
        const double seconds = static_cast<double>(audio->frames()) / audio->sampleRate();
        if (seconds > longest) longest = seconds;
    }
    return longest;
}

int WaveformPeaks::columnCount(double seconds)
{
    const double bins = std::trunc(14 * seconds);
    // Written as a negation so that NaN also lands on 1800. Both limits are checked before the
    // cast, which is undefined for values an int cannot hold. 100 s gives 1400, raised to 1800;
    // 200 s gives 2800; 500 s gives 7000, cut to 6000.
    if (!(bins >= 1800)) return 1800;
    if (bins > 6000) return 6000;
    return static_cast<int>(bins);
}

WaveformPeaks::FileResult WaveformPeaks::filePeaks(const fs::path& file, int columns, double duration) const
{
    FileResult result;
    // Sized before the early returns, because `merged` indexes the row up to `columns` without
    // checking its length.
    result.peaks.assign(static_cast<size_t>(std::max(columns, 0)), 0.0f);
    if (columns <= 0 || !(duration > 0)) return result;
    const std::unique_ptr<Reader> opened = m_opener(file);
    if (!opened) return result;  // a file that does not open contributes nothing
    ++m_fileReadCount;
    Reader& audio = *opened;
    try {
        const int64_t length = audio.frames();
        const int channels = audio.channels();
        const double rate = audio.sampleRate();
        if (length < 1 || channels == 0 || rate <= 0) return result;
        // The shared duration in this file's own frames, so files of different sample rates line
        // up in time. A shorter file leaves its last columns at 0.
        const double total = duration * rate;
        std::vector<float> buffer(static_cast<size_t>(kReadFrames) * static_cast<size_t>(channels));
        int64_t position = 0;
        while (position < length) {
            const int64_t count = audio.read(buffer.data(), kReadFrames);
            if (count <= 0) {
                result.complete = false;
                break;
            }
            int64_t i = 0;
            // Goes run by run, a run being the frames that share a column within this buffer. With
            // 1000 total frames and 4 columns, frame 240 falls in bin 0 (0.96 truncated), whose
            // end is 250, so the run is 10 frames and the next starts bin 1.
            while (i < count) {
                const int64_t frame = position + i;
                const auto bin = static_cast<int64_t>(static_cast<double>(frame) / total * columns);
                // Frames past the duration belong to no column; going on would index outside the
                // row.
                if (bin >= columns) break;
                const auto binEnd = static_cast<int64_t>(std::ceil(static_cast<double>(bin + 1) / columns * total));
                const int64_t runEnd = std::min(binEnd, position + count);
                const int64_t run = runEnd - frame;
                // Rounding can put the bin's end at or before the current frame. Stepping one
                // frame keeps the loop moving.
                if (run < 1) {
                    ++i;
                    continue;
                }
                float peak = 0;
                const float* samples = buffer.data() + i * channels;
                for (int64_t s = 0; s < run * channels; ++s) peak = std::max(peak, std::fabs(samples[s]));
                float& value = result.peaks[static_cast<size_t>(bin)];
                // A column may span two buffers, so the earlier part's peak must survive.
                if (peak > value) value = peak;
                i += run;
            }
            position += count;
        }
    } catch (const AudioFileError&) {
        result.complete = false;  // what was gathered before the failure is kept, but marked
    }
    return result;
}

std::vector<float> WaveformPeaks::merged(const std::vector<fs::path>& urls, int columns, double knownDuration,
                                         const std::string& cacheFolder, const OnCacheHit& onCacheHit)
{
    if (columns <= 0) return {};
    if (urls.empty()) return std::vector<float>(static_cast<size_t>(columns), 0.0f);
    const std::vector<fs::path> sorted = sortedByPath(urls);
    const std::string key = memoryKey(sorted, columns);
    {
        const std::lock_guard lock(m_memoryLock);
        if (const auto found = m_memory.find(key); found != m_memory.end()) return found->second;
    }
    if (const auto cacheFile = cacheFileURL(urls, columns, cacheFolder)) {
        if (auto cached = readCachedPeaks(*cacheFile, columns)) {
            // Called before the lock is taken, so the callback does not run while the map is held.
            if (onCacheHit) onCacheHit(*cacheFile);
            const std::lock_guard lock(m_memoryLock);
            m_memory[key] = *cached;
            return *cached;
        }
    }
    const double span = knownDuration > 0 ? knownDuration : duration(urls);
    std::vector<float> result(static_cast<size_t>(columns), 0.0f);
    // Returned without being stored, so a later request measures the files again.
    if (!(span > 0)) return result;

    std::mutex resultLock;
    // Blocks until the files are done, which keeps the captured locals valid. Decoding happens
    // outside `resultLock`; taking the maximum makes the finishing order irrelevant: 0.3 and 0.7
    // give 0.7 either way.
    QtConcurrent::blockingMap(&m_fileReads, sorted, [&](const fs::path& file) {
        const FileResult one = filePeaks(file, columns, span);
        const std::lock_guard lock(resultLock);
        for (size_t b = 0; b < result.size(); ++b) result[b] = std::max(result[b], one.peaks[b]);
    });
    {
        // The map's own wait locks where ThreadSanitizer cannot see; taking the readers' lock
        // once more orders every read's merge before what follows, for it as for the machine.
        const std::lock_guard lock(resultLock);
    }
    // A read that ended early is kept like any other: the same file reads the same way next
    // time, and a file written anew has another size or time, so another key.
    if (const auto cacheFile = cacheFileURL(urls, columns, cacheFolder)) {
        // The disk copy is optional: if writing throws, the peaks are still kept in memory and
        // returned.
        try {
            writeFileAtomically(*cacheFile, std::string_view(reinterpret_cast<const char*>(result.data()), result.size() * sizeof(float)));
        } catch (const std::exception&) {
        }
    }
    const std::lock_guard lock(m_memoryLock);
    m_memory[key] = result;
    return result;
}

void WaveformPeaks::prewarm(std::vector<fs::path> urls, std::string cacheFolder)
{
    if (urls.empty()) return;
    selvy::startHandedOver(m_prewarmQueue, [this, urls = std::move(urls), cacheFolder = std::move(cacheFolder)] {
        const double seconds = duration(urls);
        if (!(seconds > 0)) return;
        // The row itself is dropped; what counts is that `merged` stores it. Passing `seconds`
        // spares a second measuring, and a later request finds the row only with the same column
        // count.
        merged(urls, columnCount(seconds), seconds, cacheFolder);
    });
}

void WaveformPeaks::prewarm(StemsProvider stems, std::string cacheFolder)
{
    if (!stems) return;
    selvy::startHandedOver(m_prewarmQueue, [this, stems = std::move(stems), cacheFolder = std::move(cacheFolder)] {
        // Runs on the queue's thread, so whatever the provider captured must still be valid then.
        const std::vector<fs::path> urls = stems();
        if (urls.empty()) return;
        const double seconds = duration(urls);
        if (!(seconds > 0)) return;
        merged(urls, columnCount(seconds), seconds, cacheFolder);
    });
}

void WaveformPeaks::waitForPrewarms() { selvy::waitForDoneHandedOver(m_prewarmQueue); }

}  // namespace selvy::ui
