#include "cues/detail/AudioInput.h"

#include "audio/AudioFile.h"
#include "audio/detail/PeakMagnitude.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sndfile.h>
#include <soxr.h>

namespace selvy::cues::detail {

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

std::optional<AudioFile> openForReading(const std::filesystem::path& path)
{
    try {
        return AudioFile::open(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A growing file in memory that libsndfile writes through its virtual I/O, so the finished
// WAV can replace the destination in one atomic step.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    if (whence == SEEK_END) base = static_cast<sf_count_t>(file->bytes.size());
    file->position = std::max<sf_count_t>(0, base + offset);
    return file->position;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    const sf_count_t available = std::max<sf_count_t>(0, std::min(count, size - file->position));
    if (available > 0) std::memcpy(out, file->bytes.data() + file->position, static_cast<size_t>(available));
    file->position += available;
    return available;
}

sf_count_t memoryWrite(const void* in, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const auto end = static_cast<size_t>(file->position + count);
    if (file->bytes.size() < end) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, in, static_cast<size_t>(count));
    file->position += count;
    return count;
}

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

}  // namespace

std::optional<StreamInfo> streamFirstChannel(const std::filesystem::path& path, int64_t chunkFrames, const ChunkSink& sink,
                                             const OpenSink& onOpen)
{
    auto file = openForReading(path);
    if (!file || !(file->sampleRate() > 0) || file->channels() < 1) return std::nullopt;
    StreamInfo info{file->sampleRate(), file->channels(), file->frames()};
    if (onOpen && !onOpen(info)) return info;
    const int channels = info.channels;
    // A short recording (a cue of a second) needs no buffer of a whole chunk: zeroing and
    // faulting in fresh buffers was most of the time spent reading a family's recordings. A
    // length that is declared wrong only makes the reads smaller.
    if (info.frames > 0) chunkFrames = std::min<int64_t>(chunkFrames, std::max<int64_t>(info.frames, 4096));
    chunkFrames = std::max<int64_t>(1, chunkFrames);
    std::vector<float> interleaved(static_cast<size_t>(chunkFrames * channels));
    std::vector<float> first(channels == 1 ? 0 : static_cast<size_t>(chunkFrames));
    int64_t decoded = 0;
    while (true) {
        int64_t got = 0;
        try {
            got = file->read(interleaved.data(), chunkFrames);
        } catch (const std::exception&) {
            break;  // a damaged stretch ends the stream; what came before stays delivered
        }
        if (got <= 0) break;
        decoded += got;
        const float* samples = interleaved.data();
        if (channels > 1) {
            for (int64_t i = 0; i < got; ++i) first[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * channels)];
            samples = first.data();
        }
        if (!sink(samples, got)) break;
    }
    // Compressed files may not declare their length; then what was decoded is the length.
    if (info.frames <= 0) info.frames = decoded;
    if (info.frames <= 0) return std::nullopt;
    return info;
}

std::optional<PeakEnvelope> peakEnvelope(const std::filesystem::path& path, double windowSeconds, int64_t chunkFrames,
                                         bool withAttacks, const CancelToken& cancel)
{
    bool stopped = false;
    PeakEnvelope envelope;
    std::vector<float> window;  // the current window's magnitudes, kept only for attacks
    int64_t filled = 0;
    float peak = 0;
    auto closeWindow = [&] {
        envelope.peaks.push_back(peak);
        if (withAttacks) {
            const float half = 0.5f * peak;
            const auto first = std::find_if(window.begin(), window.end(), [half](float value) { return value >= half; });
            envelope.attacks.push_back(static_cast<uint32_t>(first == window.end() ? 0 : first - window.begin()));
            window.clear();
        }
        peak = 0;
        filled = 0;
    };
    auto open = [&](const StreamInfo& info) {
        if (cancel.cancelled()) {
            stopped = true;
            return false;
        }
        const double frames = std::trunc(windowSeconds * info.sampleRate);
        envelope.windowFrames = frames >= 1 && std::isfinite(frames) ? static_cast<int64_t>(frames) : 1;
        envelope.peaks.reserve(static_cast<size_t>(info.frames / envelope.windowFrames + 1));
        return true;
    };
    auto consume = [&](const float* samples, int64_t count) {
        if (cancel.cancelled()) {
            stopped = true;
            return false;
        }
        // A window's stretch of the chunk at a time: its peak is the same whichever order
        // the samples are compared in.
        for (int64_t i = 0; i < count;) {
            const int64_t take = std::min(count - i, envelope.windowFrames - filled);
            peak = std::max(peak, audio::detail::peakMagnitude(samples + i, take));
            if (withAttacks)
                for (int64_t k = i; k < i + take; ++k) window.push_back(std::fabs(samples[k]));
            i += take;
            filled += take;
            if (filled == envelope.windowFrames) closeWindow();
        }
        return true;
    };
    const auto info = streamFirstChannel(path, chunkFrames, consume, open);
    if (stopped) throw Cancelled();
    if (!info) return std::nullopt;
    if (filled > 0) closeWindow();
    envelope.info = *info;
    return envelope;
}

std::optional<std::vector<float>> readFirstChannelAt(const std::filesystem::path& path, double targetRate,
                                                     const CancelToken& cancel)
{
    struct ResamplerDeleter {
        void operator()(soxr* resampler) const { soxr_delete(resampler); }
    };
    std::unique_ptr<soxr, ResamplerDeleter> resampler;
    std::vector<float> out;
    std::vector<float> scratch;
    double ratio = 1;
    bool failed = false;
    // A long song decodes for a good part of a second: a stop (a Quit, a cancelled build) is
    // answered at the next chunk rather than at the end.
    bool stopped = false;

    auto open = [&](const StreamInfo& info) {
        if (cancel.cancelled()) {
            stopped = true;
            return false;
        }
        ratio = targetRate / info.sampleRate;
        out.reserve(static_cast<size_t>(static_cast<double>(info.frames) * ratio) + 2048);
        if (info.sampleRate == targetRate) return true;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler.reset(soxr_create(info.sampleRate, targetRate, 1, &error, &io, &quality, nullptr));
        failed = error != nullptr || !resampler;
        return !failed;
    };
    // Runs the resampler over one chunk until it has taken all of it, or with no input to
    // drain its delay line; answers the samples made.
    auto resample = [&](const float* samples, size_t count) {
        size_t total = 0;
        size_t offset = 0;
        do {
            scratch.resize(static_cast<size_t>(static_cast<double>(count - offset) * ratio) + 4096);
            size_t used = 0;
            size_t made = 0;
            if (soxr_process(resampler.get(), samples ? samples + offset : nullptr, count - offset, &used, scratch.data(),
                             scratch.size(), &made)) {
                failed = true;
                return total;
            }
            out.insert(out.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(made));
            total += made;
            offset += used;
            if (samples && used == 0 && made == 0) break;
        } while (samples && offset < count);
        return total;
    };
    auto consume = [&](const float* samples, int64_t count) {
        if (cancel.cancelled()) {
            stopped = true;
            return false;
        }
        if (!resampler) {
            out.insert(out.end(), samples, samples + count);
            return true;
        }
        resample(samples, static_cast<size_t>(count));
        return !failed;
    };

    const auto info = streamFirstChannel(path, 65536, consume, open);
    if (stopped) throw Cancelled();
    if (resampler && !failed) {
        while (resample(nullptr, 0) > 0 && !failed) {
        }
    }
    if (!info || failed) return std::nullopt;
    return out;
}

void writeWav24(const std::filesystem::path& destination, const std::vector<float>& interleaved, int channels,
                double sampleRate)
{
    MemoryFile memory;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate + 0.5);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    {
        SndFilePtr out(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
        if (!out) throw FileError(destination, "Could not write the audio file \"" + destination.string() + "\": " + sf_strerror(nullptr));
        // Samples beyond full scale would wrap in integer PCM; clip them instead.
        sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
        const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
        if (sf_writef_float(out.get(), interleaved.data(), frames) != frames)
            throw FileError(destination, "Could not write the audio file \"" + destination.string() + "\".");
    }
    writeFileAtomically(destination, memory.bytes);
}

bool exportStretch(const std::filesystem::path& source, double start, double end, const std::filesystem::path& destination)
{
    AudioFile file = AudioFile::open(source);
    const double rate = file.sampleRate();
    auto frameCount = [](double value) -> int64_t {
        // A region longer than the 32-bit frame count a WAV region can name is cut there.
        if (!(value > 0)) return 0;
        return static_cast<int64_t>(std::min(std::trunc(value), 4294967295.0));
    };
    const int64_t first = frameCount(std::max(start, 0.0) * rate);
    const int64_t frames = frameCount(std::max(end - start, 0.0) * rate);
    if (frames == 0) return false;

    const int channels = file.channels();
    // Not every decoder can seek, so the frames before the region are read and dropped.
    std::vector<float> skipped(static_cast<size_t>(65536 * channels));
    for (int64_t left = first; left > 0;) {
        const int64_t got = file.read(skipped.data(), std::min<int64_t>(left, 65536));
        if (got <= 0) break;
        left -= got;
    }
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    int64_t filled = 0;
    while (filled < frames) {
        const int64_t got = file.read(samples.data() + filled * channels, frames - filled);
        if (got <= 0) break;
        filled += got;
    }
    samples.resize(static_cast<size_t>(filled * channels));
    writeWav24(destination, samples, channels, rate);
    return true;
}

}  // namespace selvy::cues::detail
