#include "packs/detail/AudioFrames.h"

#include "audio/AudioFile.h"

#include <sndfile.h>

namespace selvy::detail {

std::optional<int64_t> audioFrameCount(const std::filesystem::path& file)
{
    SF_INFO info{};
    if (SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info)) {
        sf_close(handle);
        if (info.frames < 0) return std::nullopt;
        return static_cast<int64_t>(info.frames);
    }
    // What libsndfile does not open (AAC, Apple Lossless and other containers) the audio
    // library reads through FFmpeg; its length is the container's.
    try {
        const int64_t frames = AudioFile::open(file).frames();
        if (frames > 0) return frames;
    } catch (const AudioFileError&) {
    }
    return std::nullopt;
}

}  // namespace selvy::detail
