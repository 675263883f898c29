#include "packs/detail/AudioFrames.h"

#include <sndfile.h>

namespace selvy::detail {

std::optional<int64_t> audioFrameCount(const std::filesystem::path& file)
{
    SF_INFO info{};
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
    if (!handle) return std::nullopt;
    sf_close(handle);
    if (info.frames < 0) return std::nullopt;
    return static_cast<int64_t>(info.frames);
}

}  // namespace selvy::detail
