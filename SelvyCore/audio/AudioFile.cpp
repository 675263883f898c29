/*
 * Decodes audio through one of two interchangeable readers, picked when the file is opened and
 * then hidden behind a `Backend` that the other members forward to. libsndfile is asked first and
 * FFmpeg last, so the error of a file neither can open is FFmpeg's. Reading and skipping share one
 * position, which moves forward as frames are decoded.
 */
#include "audio/AudioFile.h"

#include "audio/detail/AudioBackends.h"
#include "foundation/FileError.h"
#include "foundation/FileKind.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace selvy {

AudioFile::AudioFile(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}
// A moved-from object holds a null backend: it may only be destroyed or assigned to.
AudioFile::AudioFile(AudioFile&&) noexcept = default;
AudioFile& AudioFile::operator=(AudioFile&&) noexcept = default;
AudioFile::~AudioFile() = default;

AudioFile AudioFile::open(const std::filesystem::path& file)
{
    if (const auto reason = notAFileReason(file)) throw AudioFileError(file, *reason);
    if (auto backend = detail::openWithSndfile(file)) return AudioFile(std::move(backend));
    return AudioFile(detail::openWithFFmpeg(file));
}

std::optional<AudioFile::Declared> AudioFile::declared(const std::filesystem::path& file)
{
    // The error-code overload keeps a failing file check from throwing; it counts as no regular
    // file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    if (auto header = detail::declaredBySndfile(file)) return header;
    if (auto header = detail::declaredByMpeg4Header(file)) return header;
    return detail::declaredByFFmpeg(file);
}

double AudioFile::sampleRate() const { return m_backend->sampleRate(); }
int AudioFile::channels() const { return m_backend->channels(); }
int64_t AudioFile::frames() const { return m_backend->frames(); }
int64_t AudioFile::read(float* interleaved, int64_t count) { return count > 0 ? m_backend->read(interleaved, count) : 0; }

bool AudioFile::skipTo(int64_t frame)
{
    if (frame <= 0) return true;
    if (m_backend->seek(frame)) return true;
    // Dropping 100,000 frames reads 65,536, then 34,464; the cap keeps the target frame itself
    // unread.
    constexpr int64_t chunk = 65536;
    std::vector<float> dropped(static_cast<size_t>(chunk * channels()));
    while (frame > 0) {
        const int64_t got = read(dropped.data(), std::min(frame, chunk));
        if (got <= 0) return false;
        frame -= got;
    }
    return true;
}

}  // namespace selvy
