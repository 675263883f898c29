#pragma once

#include "foundation/Executor.h"

#include <filesystem>
#include <future>
#include <optional>

/// Measures audio files for the set builders: how long a stem plays and at which rate, how
/// long a sample is, and where the last loud moment of a click recording lies. Reads files
/// only; keeps no state, so any number of probes may run at once. Nothing here throws:
/// every failure is the empty answer.
namespace selvy::StemProbe {

/// An audio file's playing time and rate.
struct Info {
    double duration = 0;        ///< seconds; finite and above 0
    double sampleRate = 44100;  ///< of the first audio stream; 44100 when the file does not say
    bool operator==(const Info&) const = default;
};

/// The container's declared duration and the first audio stream's rate, read from the
/// header without decoding. Absent when the file cannot be opened, declares no audio stream,
/// or its duration is not a finite number above 0. Blocks while it reads the header.
std::optional<Info> info(const std::filesystem::path& file);

/// The decoded length in frames divided by the rate; absent when the file cannot be opened
/// or either is 0.
std::optional<double> infoSync(const std::filesystem::path& file);

/// The start, in seconds, of the last window of `window` seconds whose peak on the first
/// channel is above `fraction` × the loudest window's peak. Windows never span the reader's
/// 262,144-frame chunks (the last of a chunk may be shorter) and are at least one frame long.
/// Absent when the file cannot be opened or is empty, the first channel is silent, no window
/// is loud enough (a fraction of 1 or more), or `window` × rate is not a finite number.
/// A read error answers from the part read before it.
std::optional<double> peaks(const std::filesystem::path& file, float fraction, double window);

/// `peaks` run on the executor (`Environment::background`); the future holds its answer.
std::future<std::optional<double>> peaksAsync(const Executor& executor, const std::filesystem::path& file, float fraction,
                                              double window);

}  // namespace selvy::StemProbe
