#pragma once

#include "preview/PreviewMixer.h"

#include <filesystem>
#include <memory>
#include <vector>

/// How the preview player reads a stems' mix file and the waveform it shows of it: the decoding
/// for playing, the peaks of a decoded clip, how many bins a waveform gets, and the bins left out
/// before song time 0. Pure functions (no Qt), safe on any thread.
namespace kestrova::preview::MixFile {

/// The longest mix the player accepts, in seconds.
inline constexpr double maxMixSeconds = 3 * 3600.0;

/// Decodes a mix file for playing: stereo (a mono file is doubled) at the mixer's rate; none
/// when it can't be read, holds no frames, is not at 44,100 Hz or is longer than
/// `maxMixSeconds`.
std::shared_ptr<const AudioClip> decodeMix(const std::filesystem::path& file);
/// Peaks of a decoded clip: the largest magnitude of every channel in each of `bins` slices;
/// empty for no bins, all 0 for a clip without frames.
std::vector<float> clipPeaks(const AudioClip& clip, int bins);
/// The bins of a waveform of `seconds`: 14 a second, within 1,800 … 6,000 (the least for a
/// length that is not finite or below 0).
int peakBinCount(double seconds);
/// `peaks` of a whole mix file without the bins before song time 0 (`audioOffset` seconds into
/// a file of `fileDuration`); all of them without an offset or a duration.
std::vector<float> peaksFromSongStart(const std::vector<float>& peaks, double audioOffset, double fileDuration);

}  // namespace kestrova::preview::MixFile
