/*
 * Reads audio files through libsndfile, which delivers interleaved floats itself, so no buffer is
 * kept here. Both entry points go through `openFile`, which returns a handle only with a positive
 * rate and channel count. The reader then owns that handle until its destructor, while the
 * declaration query closes it at once.
 */
#include "audio/detail/AudioBackends.h"

#include <sndfile.h>

#include <algorithm>

namespace selvy::detail {

namespace {

class SndfileReader final : public AudioFile::Backend {
public:
    SndfileReader(const std::filesystem::path& path, SNDFILE* file, const SF_INFO& info) : m_path(path), m_file(file), m_info(info) {}
    ~SndfileReader() override { sf_close(m_file); }
    // A copy would close the same handle a second time.
    SndfileReader(const SndfileReader&) = delete;
    SndfileReader& operator=(const SndfileReader&) = delete;

    double sampleRate() const override { return m_info.samplerate; }
    int channels() const override { return m_info.channels; }
    int64_t frames() const override { return m_info.frames > 0 ? m_info.frames : 0; }

    int64_t read(float* interleaved, int64_t count) override
    {
        const sf_count_t got = sf_readf_float(m_file, interleaved, count);
        // libsndfile answers a short count both at the end and on damage; only the error
        // state tells them apart.
        if (got < count && sf_error(m_file) != SF_ERR_NO_ERROR) {
            // Frames read before the damage are delivered first; the exception is left for a call
            // that gets none.
            if (got > 0) return got;
            throw AudioFileError(m_path, sf_strerror(m_file));
        }
        return got > 0 ? got : 0;
    }

    bool seek(int64_t frame) override
    {
        if (!m_info.seekable || m_info.frames <= 0) return false;
        // Past the end the reader is left at the end, where a read gives nothing.
        const sf_count_t target = std::min<sf_count_t>(frame, m_info.frames);
        return sf_seek(m_file, target, SEEK_SET) == target && target == frame;
    }

private:
    std::filesystem::path m_path;
    SNDFILE* m_file;
    SF_INFO m_info;
};

SNDFILE* openFile(const std::filesystem::path& file, SF_INFO& info)
{
    // libsndfile expects a cleared format field when opening for reading.
    info = SF_INFO{};
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
    if (!handle) return nullptr;
    if (info.samplerate <= 0 || info.channels <= 0) {
        sf_close(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace

std::unique_ptr<AudioFile::Backend> openWithSndfile(const std::filesystem::path& file)
{
    SF_INFO info;
    SNDFILE* handle = openFile(file, info);
    if (!handle) return nullptr;
    return std::make_unique<SndfileReader>(file, handle, info);
}

std::optional<AudioFile::Declared> declaredBySndfile(const std::filesystem::path& file)
{
    SF_INFO info;
    SNDFILE* handle = openFile(file, info);
    if (!handle) return std::nullopt;
    sf_close(handle);
    // `openFile` has ruled out a rate of 0, so the division is defined: 96000 frames at 48000 Hz
    // give 2 s.
    return AudioFile::Declared{static_cast<double>(info.frames) / info.samplerate, static_cast<double>(info.samplerate)};
}

}  // namespace selvy::detail
