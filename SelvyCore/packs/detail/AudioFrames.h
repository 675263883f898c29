#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace selvy::detail {

/// The file's length in sample frames when libsndfile opens it as audio (wav, aiff, flac,
/// ogg, mp3, caf); absent otherwise. Reads only the header.
std::optional<int64_t> audioFrameCount(const std::filesystem::path& file);

}  // namespace selvy::detail
