#pragma once

#include "job/ConvertJob.h"

#include "cues/ClickTempoMapper.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// A tempo map taken from a recording of the song's click: the recording is read into hits,
/// the user says which hit is bar 1 (and may slide bar 1 off it by a nudge), and Apply writes
/// the click file, the audio before bar 1 and either tempo points that follow the click or one
/// steady tempo with warp markers. Plain values; the analysis reads a file and so never runs on
/// the GUI thread, everything else is pure.
namespace kestrova::sections {

using ClickSubdivision = selvy::ClickTempoMapper::Subdivision;
using ClickAnalysis = selvy::ClickTempoMapper::Analysis;

/// How Apply sets the song's tempo.
enum class ClickTempoMode {
    followClick,  ///< tempo points that follow the click
    normalize,    ///< one steady tempo; the stems are warped to it with markers from the hits
};

/// The import as the panel holds it.
struct ClickImport {
    std::optional<std::filesystem::path> source;
    ClickSubdivision subdivision = ClickSubdivision::quarter;
    ClickTempoMode mode = ClickTempoMode::followClick;
    double normalizeBPM = 120;
    // The analysis; `hitCount` is absent until one arrives.
    std::optional<std::size_t> hitCount;
    std::optional<double> averageBPM;
    std::vector<selvy::TempoMap::Point> tempoPoints;  ///< beat 0 at the first hit
    std::vector<double> onsets;                        ///< hit times in seconds, ascending
    // Bar 1.
    std::size_t startIndex = 0;  ///< the hit that is bar 1
    double nudge = 0;            ///< seconds from that hit to bar 1
    bool operator==(const ClickImport&) const = default;
};

/// The steady tempo a song may be normalised to.
inline constexpr double minNormalizeBPM = 20;
inline constexpr double maxNormalizeBPM = 400;
/// Hits Apply needs: a tempo is the time between two.
inline constexpr std::size_t minClickHits = 2;
/// A bar 1 closer than this to the start of the audio is the start of the audio.
inline constexpr double audioStartEpsilon = 0.0005;
/// Restoring bar 1 keeps a nudge from `minRestoredNudge` up to (not including) `maxRestoredNudge`.
inline constexpr double minRestoredNudge = 0.0005;
inline constexpr double maxRestoredNudge = 0.5;

/// Forgets the analysis and bar 1; the file, subdivision, mode and steady tempo stay.
void resetClickAnalysis(ClickImport& import);

/// Why a recording cannot be imported, as a sentence naming the file; absent when it can be
/// read, has one or two channels and lasts at most `Limits::maxSongRecordingSeconds`. Reads
/// the file's header: never on the GUI thread.
std::optional<std::string> songRecordingProblem(const std::filesystem::path& recording);
/// `songRecordingProblem` and the recording's length in seconds, from one look at its header.
struct SongRecordingHeader {
    std::optional<std::string> problem;
    double seconds = 0;  ///< 0 when the file could not be opened
};
SongRecordingHeader readSongRecordingHeader(const std::filesystem::path& recording);

/// The recording's hits, tempo points and average tempo with the standard constants, or the
/// sentence of `songRecordingProblem`. Reads the whole file: never on the GUI thread.
struct ClickAnalysisResult {
    ClickAnalysis analysis;
    std::optional<std::string> problem;  ///< set when the file was not analysed
};
ClickAnalysisResult analyzeClickRecording(const std::filesystem::path& recording, ClickSubdivision subdivision);

/// Takes an analysis of `recording` in: the hits and tempo, bar 1 restored from the job when
/// the recording is the job's own imported click (the hit nearest its audio start, the earlier
/// on a tie, with the difference as nudge when it is at least half a millisecond and under half
/// a second), else the first hit with no nudge; and the steady tempo: the job's tempo when it is
/// within half a BPM of the click's prevailing tempo (its average when it has none), else that
/// tempo to the nearest whole number.
void takeClickAnalysis(ClickImport& import, const std::filesystem::path& recording, const ClickAnalysis& analysis,
                       const ConvertJob& job);

/// The hits from `startIndex` on, each moved by one shift, max(nudge, −hit): the first is bar 1,
/// never before 0 s, and the spacing stays. Empty when there is no hit from there.
std::vector<double> alignedClickOnsets(const std::vector<double>& onsets, std::size_t startIndex, double nudge);

/// The hit that is bar 1: `startIndex` when it is one of the hits, else the first.
std::size_t effectiveStartIndex(const ClickImport& import);

/// Why Apply wrote nothing.
enum class ClickApplyRefusal {
    tooFewHits,      ///< fewer than two hits from bar 1 on: no tempo can be read
    tempoOutOfRange, ///< the steady tempo lies outside 20 … 400 BPM
};

/// Writes the import into the job: the click file, the audio before bar 1 (none when bar 1 is
/// at the very start), and either tempo points that follow the click from bar 1 with the
/// prevailing tempo as the song's tempo, or the steady tempo with one warp marker per hit from
/// bar 1. Every other field stays. Refused, with the job untouched, when fewer than two hits lie
/// from bar 1 on or the steady tempo of a normalised import is outside 20 … 400 BPM.
std::optional<ClickApplyRefusal> applyClickImport(const ClickImport& import, ConvertJob& job);

/// The sentence of a refusal, naming the recording.
std::string clickApplyRefusalText(ClickApplyRefusal refusal, const ClickImport& import);

}  // namespace kestrova::sections
