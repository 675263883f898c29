#pragma once

#include "foundation/Progress.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// Audio reading and writing for the cue analysis: the first channel of a file streamed in
/// chunks, the whole first channel resampled, and a stretch of a file written as 24-bit WAV.
/// Files are decoded by `AudioFile` (every format the application reads).
/// The analysis always listens to channel 0, so the guide matcher, the slicer and the click
/// mapper hear the same signal.
namespace selvy::cues::detail {

/// What a streamed file turned out to be.
struct StreamInfo {
    double sampleRate = 0;
    int channels = 0;
    int64_t frames = 0;  ///< the declared length, else (once streamed) the decoded length
};

/// Receives one chunk of channel-0 samples; returns false to stop reading.
using ChunkSink = std::function<bool(const float* samples, int64_t count)>;
/// Told what the file is before the first chunk; returns false to read nothing.
using OpenSink = std::function<bool(const StreamInfo& info)>;

/// Opens the file and hands its first channel to `sink` in chunks of at most `chunkFrames`
/// frames, from the start. Reading stops at the end, at a read error (what was read stays
/// delivered) or when the sink says so. Absent when the file cannot be opened, has no
/// positive rate, or neither declares nor yields a frame.
std::optional<StreamInfo> streamFirstChannel(const std::filesystem::path& file, int64_t chunkFrames, const ChunkSink& sink,
                                             const OpenSink& onOpen = {});

/// The peak magnitude of each window of the first channel, for the onset and phrase finders.
struct PeakEnvelope {
    std::vector<float> peaks;  ///< one per window; a last, shorter window counts too
    /// When asked for: per window, the frame offset of its first sample that reaches half
    /// the window's peak (where a sharp attack lies inside the window).
    std::vector<uint32_t> attacks;
    int64_t windowFrames = 1;  ///< max(1, windowSeconds × rate, truncated)
    StreamInfo info;
    /// Seconds from one window to the next.
    double hopSeconds() const { return static_cast<double>(windowFrames) / info.sampleRate; }
};

/// The peak envelope of the file, read in chunks of `chunkFrames` (windows run on across
/// chunks), with the attack offsets when `withAttacks`; absent when the file cannot be
/// opened. A read error keeps what was read. `cancel` is looked at before each chunk: once
/// it is cancelled the read stops with `Cancelled`.
std::optional<PeakEnvelope> peakEnvelope(const std::filesystem::path& file, double windowSeconds, int64_t chunkFrames,
                                         bool withAttacks = false, const CancelToken& cancel = {});

/// The first channel of the whole file at `targetRate` (resampled with libsoxr, unchanged
/// when the file already has that rate). Absent when the file cannot be opened, declares
/// no frames, or the resampler fails. Throws nothing but `Cancelled`, once `cancel` is
/// cancelled (looked at before each chunk is decoded, so a stop waits for one chunk at most).
std::optional<std::vector<float>> readFirstChannelAt(const std::filesystem::path& file, double targetRate,
                                                     const CancelToken& cancel = {});

/// Writes the stretch from `start` to `end` seconds of `source` (all channels) to
/// `destination` as 24-bit integer PCM WAV at the source's rate, atomically. The first frame
/// is max(start, 0) × rate and the count (end − start) × rate, both truncated. Returns false
/// without writing when the count is 0. Throws `AudioFileError` when the source cannot be
/// read and `FileError` when the destination cannot be written.
bool exportStretch(const std::filesystem::path& source, double start, double end, const std::filesystem::path& destination);

/// Writes interleaved float samples as a WAV file of 24-bit integer PCM, atomically.
/// Throws `FileError` when it cannot be written.
void writeWav24(const std::filesystem::path& destination, const std::vector<float>& interleaved, int channels,
                double sampleRate);

}  // namespace selvy::cues::detail
