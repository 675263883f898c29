#pragma once

#include <filesystem>
#include <vector>

/// The loudness outline of a stretch of a recording, as the waveforms that show a few seconds
/// of a click or guide stem draw it.
namespace selvy::audio {

/// The largest magnitude of the first channel in each slice of the span `from` … `to` seconds
/// (1.0 = full scale). The span's frames (whole part of its length × the rate, read from the
/// frame at `from`, clamped to 0) are cut into slices of max(frames read ÷ `bins`, 1) frames, so
/// there are ⌈read ÷ slice⌉ values: every frame's own value when fewer than 2 × `bins` are read,
/// else from `bins` up to under 2 × `bins`. Only the span is decoded. Empty when the file
/// cannot be opened or read, `bins` is not positive or the span holds no frame of the file.
/// Never throws; any thread.
std::vector<float> spanPeaks(const std::filesystem::path& file, int bins, double from, double to);

}  // namespace selvy::audio
