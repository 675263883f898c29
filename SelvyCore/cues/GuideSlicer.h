#pragma once

#include "foundation/Progress.h"

#include <filesystem>
#include <vector>

/// The spoken stretches (phrases) of a guide stem, found from its peak envelope, and the
/// export of any stretch of an audio file into a file of its own. Stateless; safe on any
/// thread.
namespace selvy::GuideSlicer {

/// A spoken stretch of a recording, in seconds from its start.
struct Phrase {
    double start = 0;
    double end = 0;
    double duration() const { return end - start; }
    bool operator==(const Phrase&) const = default;
};

/// The arguments every caller in the system passes.
struct Settings {
    double silenceGap = 0.18;    ///< the longest quiet stretch a phrase may contain
    double minPhrase = 0.12;     ///< the shortest phrase kept
    double pad = 0.04;           ///< seconds added before and after each phrase
    float relThreshold = 0.06f;  ///< loudness threshold relative to the loudest window
    double windowSeconds = 0.02; ///< envelope window length
};

/// Frames read per chunk while the envelope is built.
inline constexpr int64_t chunkFrames = 262144;

/// The phrases of the file's first channel in time order; padded phrases are not merged.
/// Never fails: an unreadable, empty or silent file gives none, and a read error part-way
/// gives the phrases of what was read. Throws `Cancelled` once `cancel` is cancelled, looked
/// at between the chunks read.
std::vector<Phrase> phrases(const std::filesystem::path& file, const Settings& settings = {}, const CancelToken& cancel = {});

/// The phrase finder over an envelope already made (one peak per window), for a recording of
/// `durationSeconds`, with windows `hopSeconds` apart.
std::vector<Phrase> phrasesFromEnvelope(const std::vector<float>& envelope, double hopSeconds, double durationSeconds,
                                        const Settings& settings);

/// Writes the stretch `start` … `end` (seconds) of `source`, all channels at the source's
/// rate, to `destination` as 24-bit integer PCM WAV, atomically. An empty stretch writes
/// nothing and returns quietly. Throws `AudioFileError` when the source cannot be read and
/// `FileError` when the destination cannot be written.
void exportSlice(const std::filesystem::path& source, double start, double end, const std::filesystem::path& destination);

}  // namespace selvy::GuideSlicer
