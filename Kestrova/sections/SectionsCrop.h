#pragma once

#include "job/ConvertJob.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// The sheet that crops one spoken cue out of the song's guide recording: a few seconds of
/// waveform around the cue, a half-beat grid, two handles that mark the crop and "Trim silence",
/// which pulls them in to the spoken part. Times are seconds in the recording. Plain values; only
/// `readPeaks`, `recordingSeconds` and `loadCropWaveform` read the file, never on the GUI thread.
namespace kestrova::sections {

/// Seconds of recording read on each side of the cue.
inline constexpr double cropBufferSeconds = 8;
/// Seconds shown on each side of the cue before the waveform arrives.
inline constexpr double cropWindowMargin = 2.5;
/// Bins of the loaded span's waveform.
inline constexpr int cropLoadBins = 600;
/// Seconds of quiet that end the shown window on each side of the cue.
inline constexpr double cropQuietSeconds = 0.3;
/// The shortest crop the handles allow, and the shortest "Play".
inline constexpr double cropMinimumSeconds = 0.05;

/// The largest magnitude of the first channel per bin of `from` … `to` seconds (see
/// `selvy::audio::spanPeaks`, the reader the click's bar-1 picker uses too); empty on any
/// failure. Reads only the span.
std::vector<float> readPeaks(const std::filesystem::path& recording, int bins, double from, double to);

/// The recording's length in seconds; absent when it cannot be opened.
std::optional<double> recordingSeconds(const std::filesystem::path& recording);

/// The sheet's state.
struct CropSheet {
    std::filesystem::path recording;
    double start = 0;   ///< the cue's span
    double end = 0;
    std::string label;  ///< the cue's name, for the title
    double startBeat = 0;  ///< the song beat at `start`
    double bpm = 120;      ///< the tempo of the grid
    double bufStart = 0;   ///< the loaded span
    double bufEnd = 0;
    double windowStart = 0;  ///< the shown window
    double windowEnd = 0;
    double trimStart = 0;  ///< the crop
    double trimEnd = 0;
    std::vector<float> peaks;  ///< the shown window's waveform, bins spread evenly over it
    bool operator==(const CropSheet&) const = default;
};

/// The sheet for a cue over a recording of `duration` seconds (absent when it cannot be opened:
/// then the cue's end plus 8 s): the span 8 s either side of the cue within the recording, the
/// window 2.5 s either side within that span, and the crop on the cue.
CropSheet makeCropSheet(std::filesystem::path recording, double start, double end, std::string label, double startBeat, double bpm,
                        std::optional<double> duration);

/// "Crop “LABEL”", or "Crop cue" without a label.
std::string cropSheetTitle(const CropSheet& sheet);

/// What a load found: the window and its waveform.
struct CropWaveform {
    double windowStart = 0;
    double windowEnd = 0;
    std::vector<float> peaks;
    bool operator==(const CropWaveform&) const = default;
};

/// The window fitted to the loaded span's peaks (`cropLoadBins` of them): from the nearest
/// 0.3 s of quiet before the cue to the nearest after it (quiet: under 8 % of the loudest bin),
/// never less than the cue and never beyond the span, with the peaks of that window. Without
/// peaks the window is 2.5 s either side of the cue (not before 0) and stays empty.
CropWaveform fitCropWindow(const CropSheet& sheet, const std::vector<float>& loaded);
/// `readPeaks` of the sheet's span, then `fitCropWindow`. Reads the file.
CropWaveform loadCropWaveform(const CropSheet& sheet);
/// Takes a load in; the handles stay.
void takeCropWaveform(CropSheet& sheet, const CropWaveform& waveform);

/// The fraction of the window's width at a time: 0 at its left edge, 1 at its right.
double cropFraction(const CropSheet& sheet, double time);
/// The time at x in an area `width` wide, kept within the window.
double cropTimeAtX(const CropSheet& sheet, double x, double width);

/// One line of the half-beat grid.
struct CropTick {
    double fraction = 0;  ///< across the window
    bool wholeBeat = false;
    bool operator==(const CropTick&) const = default;
};
/// The most grid lines one window draws; a longer grid is left out.
inline constexpr std::size_t maxCropTicks = 4096;
/// The half-beat lines of the window at the sheet's steady tempo, `startBeat` at `start`.
std::vector<CropTick> cropBeatTicks(const CropSheet& sheet);

/// Pulls the handles in to the loud part of the shown peaks with a margin of one bin (one per
/// 200 bins from 200 bins on); nothing changes without peaks or with fewer than two loud bins.
void trimCropSilence(CropSheet& sheet);
/// Moves the start or end handle to the pointer at x in an area `width` wide; the crop never
/// gets shorter than 0.05 s and the handles stay within the window.
void dragCropHandle(CropSheet& sheet, bool isStart, double x, double width);

/// The seconds "Play" plays from `trimStart`: the crop, at least 0.05 s.
double cropPlaySeconds(const CropSheet& sheet);

/// The crop "Use crop" hands over: [trimStart, trimEnd].
std::vector<double> cropResult(const CropSheet& sheet);

/// The shortest crop "Use crop" takes in.
inline constexpr double cropShortestApplied = 0.01;

/// What "Use crop" stores for the family: the crop of the recording as the voice's own recording
/// of the cue.
struct CueCropRecording {
    std::filesystem::path recording;
    double start = 0;
    double end = 0;
    std::string cueName;  ///< the cue's name; nothing is stored without one
    std::string family;   ///< the guide voice; nothing is stored without one
    std::filesystem::path userLibrary;
};
/// What storing it did.
struct CueCropSaved {
    std::optional<std::filesystem::path> stored;  ///< the family's new "_Imported" file
    std::optional<std::string> problem;           ///< why nothing was stored, naming the file
};
/// Cuts the crop out of the recording into the family's "_Imported" recordings, through a
/// temporary slice (`writeAudioSlice`: at least 0.02 s) that is removed afterwards. Nothing is stored, and no problem given, without a
/// cue name or family or for a crop of 0.01 s or less. A crop that starts past the end of the
/// recording, or a recording that cannot be read or is no click or guide recording
/// (`songRecordingProblem`), gives a problem. Reads and writes files: never on the GUI thread.
CueCropSaved saveCueCrop(const CueCropRecording& crop);

/// Takes the crop into the job: the cue of `cue.id` gets the crop's start and end and the cue's
/// label trimmed of blanks, and is marked as the user's; its beat, switch and score stay. A cue
/// the job does not hold yet is added (switched on, score 0) and the cues are sorted by beat,
/// equal beats keeping their order. False, and nothing written, for a crop of 0.01 s or less.
bool applyCueCrop(ConvertJob& job, const GuideCue& cue, double start, double end);

}  // namespace kestrova::sections
