#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// Sounds the cue tests build: spoken or synthetic cue recordings, guide stems that place
/// them at known times over noise and music, and click stems.
namespace selvy::test {

/// The sample rate the cue tests write their recordings and stems at.
inline constexpr double kCueRate = 44100;

/// Writes mono or interleaved samples as a 24-bit WAV file.
void writeWav(const std::filesystem::path& file, const std::vector<float>& interleaved, double rate, int channels = 1);

/// The text spoken by espeak-ng at `rate`, silence trimmed; absent when espeak-ng is not
/// installed or fails.
std::optional<std::vector<float>> speak(const std::string& text, double rate);

/// A synthetic "cue" at `rate`: a short sequence of voiced syllables whose pitch and
/// formants are chosen by `seed`, so different seeds sound clearly different.
std::vector<float> syntheticCue(int seed, double rate);

/// Recordings of distinct cues (spoken when espeak-ng is there, synthetic otherwise), each
/// with the name it is detected under.
struct CueSound {
    std::string name;
    std::vector<float> samples;
};
std::vector<CueSound> distinctCues(double rate);

/// One placed cue of a built guide stem.
struct PlacedCue {
    std::string name;
    double seconds = 0;
};

/// How a test guide stem sounds under its cues.
struct GuideMix {
    double seconds = 300;
    double rate = 44100;
    int channels = 2;
    double noiseLevel = 0.001;  ///< standard deviation of white noise
    double musicLevel = 0.01;   ///< peak of a chord bed that changes every two seconds
    double gainSpreadDb = 6;    ///< each cue's gain is drawn from ±this
    double cueSpacing = 4.5;    ///< mean seconds from one cue to the next
    unsigned seed = 7;
};

/// A guide stem of `mix.seconds` with cues drawn from `cues` at random times (at least 1.2 s
/// apart), written to `file`; answers where each cue starts.
std::vector<PlacedCue> writeGuideStem(const std::filesystem::path& file, const std::vector<CueSound>& cues,
                                      const GuideMix& mix);

/// A click stem of short 1 kHz bursts at the given times; accents (every `accentEvery`-th
/// click from the first) are twice as loud.
void writeClickStem(const std::filesystem::path& file, const std::vector<double>& times, double rate = 44100,
                    int accentEvery = 4, int channels = 1);

}  // namespace selvy::test
