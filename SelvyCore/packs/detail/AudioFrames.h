#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace selvy::detail {

/// The file's length in sample frames when the audio library opens it (wav, aiff, flac, ogg,
/// mp3, caf through libsndfile's header; m4a, aac and other containers through FFmpeg); absent
/// for anything that is no audio it can read.
std::optional<int64_t> audioFrameCount(const std::filesystem::path& file);

}  // namespace selvy::detail
