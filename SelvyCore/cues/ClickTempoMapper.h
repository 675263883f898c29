#pragma once

#include "liveset/TempoMap.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Turns a click recording into a tempo map: the click onsets from a peak envelope,
/// stretches of steady tempo between them, and the tempo that covers most of the song.
/// Pure functions; safe on any thread; nothing throws (an unreadable file has no onsets).
namespace selvy::ClickTempoMapper {

/// What one click of the recording is worth.
enum class Subdivision { quarter, eighth };

/// Both cases in order.
inline constexpr Subdivision allSubdivisions[] = {Subdivision::quarter, Subdivision::eighth};
/// "quarter" or "eighth".
std::string_view rawValue(Subdivision subdivision);
/// The subdivision of a raw value; absent for any other text.
std::optional<Subdivision> subdivisionNamed(std::string_view raw);
/// Beats per click: 1 for quarter, 0.5 for eighth.
double beatsPerHit(Subdivision subdivision);  // a note length as a number for the conversion edges

/// The result of one analysis.
struct Analysis {
    std::vector<double> onsets;                  ///< click times in seconds, ascending
    std::vector<TempoMap::Point> tempoPoints;    ///< from `beat` on the tempo is `bpm`
    double averageBPM = 120;                     ///< mean tempo over all clicks
    bool operator==(const Analysis&) const = default;
};

/// Constants of the standard analysis, shared with the timeline's tempo import.
inline constexpr double windowSeconds = 0.005;
inline constexpr double refractorySeconds = 0.06;
inline constexpr float riseFraction = 0.15f;
inline constexpr float levelFraction = 0.1f;
inline constexpr double toleranceSeconds = 0.03;
/// Frames read per chunk while the envelope is built.
inline constexpr int64_t chunkFrames = 262144;

/// Onsets, tempo points and average with the standard constants.
Analysis analyze(const std::filesystem::path& click, Subdivision subdivision);

/// Click times in seconds, ascending: the rises of a peak envelope (one peak per
/// `window` seconds, channel 0) that reach `fluxRel` of the largest rise while the envelope
/// reaches `envRel` of its largest value, at most one per `refractory` seconds. Each time is
/// that of the first sample of the chosen window that reaches half the window's peak, so
/// tempos are measured to the sample rather than to the window. Empty when the file cannot
/// be read, is silent or is shorter than three windows.
std::vector<double> detectOnsets(const std::filesystem::path& click, double window, double refractory, float fluxRel,
                                 float envRel);

/// The envelope part of `detectOnsets` over values already made, `dt` seconds apart; an
/// onset lies at its window's start plus the window's entry of `attackSeconds` when given.
std::vector<double> onsetsFromEnvelope(const std::vector<float>& envelope, double dt, double refractory, float fluxRel,
                                       float envRel, const std::vector<double>& attackSeconds = {});

/// Tempo points of stretches of steady tempo, each within `toleranceSeconds` of its grid;
/// a tempo within 0.005 BPM of a whole number snaps to it when its grid still fits. Every
/// tempo lies in 20 … 400. Empty for fewer than 2 onsets.
std::vector<TempoMap::Point> tempoPoints(const std::vector<double>& onsets, Subdivision subdivision,
                                         double toleranceSeconds);

/// The mean tempo over all clicks, clamped to 20 … 400 and tidied; 120 for fewer than two
/// onsets or no time between the first and last.
double averageBPM(const std::vector<double>& onsets, Subdivision subdivision);

/// The tempo that covers the most beats up to `endBeat` (tempos compared tidied; the lower
/// wins a tie); absent for no points.
std::optional<double> mainBPM(const std::vector<TempoMap::Point>& points, double endBeat);  // tempo detected from audio; beats here are measured, not placed

/// A whole number when within 0.005 BPM of one, else two decimals (halves away from zero).
double tidy(double bpm);

}  // namespace selvy::ClickTempoMapper
