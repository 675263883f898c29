/*
 * Carries a crop from a cue's span to a stored recording and an edited job. makeCropSheet sets a
 * provisional window and handles, loadCropWaveform works out a better window from the sheet's
 * buffer span, and takeCropWaveform puts that result into the sheet. Ticks, pointer positions and
 * silence trimming all convert through windowStart and windowEnd, so the window and its peaks have
 * to change together. saveCueCrop and applyCueCrop don't touch the sheet: one writes the audio
 * through a temporary slice, the other changes the job's cue list.
 */
#include "sections/SectionsCrop.h"

#include "audio/AudioFile.h"
#include "audio/SpanPeaks.h"
#include "cuelibrary/SpeechModel.h"
#include "sections/SectionsClickImport.h"
#include "sections/lanes/SectionsPlacement.h"
#include "foundation/Text.h"
#include "packs/FamilyRecordings.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sections {

namespace {

// Keeps spans used as divisors above zero, so an empty window or buffer cannot cause a division by
// zero.
constexpr double cropShortestSpan = 0.0001;
constexpr float cropQuietFloor = 0.0001f;
constexpr float cropQuietFraction = 0.08f;

// The peaks must not be empty, because the maximum is dereferenced; both callers return early in
// that case. A loudest bin of 0.5 gives a threshold of 0.04, while for digital silence the floor
// takes over and every bin counts as quiet.
float cropQuietThreshold(const std::vector<float>& peaks)
{
    return std::max(cropQuietFraction * *std::max_element(peaks.begin(), peaks.end()), cropQuietFloor);
}

double cropWindowLength(const CropSheet& sheet) { return std::max(sheet.windowEnd - sheet.windowStart, cropShortestSpan); }

}  // namespace

std::vector<float> readPeaks(const std::filesystem::path& recording, int bins, double from, double to)
{
    return selvy::audio::spanPeaks(recording, bins, from, to);
}

std::optional<double> recordingSeconds(const std::filesystem::path& recording)
{
    try {
        const selvy::AudioFile audio = selvy::AudioFile::open(recording);
        return static_cast<double>(audio.frames()) / audio.sampleRate();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CropSheet makeCropSheet(std::filesystem::path recording, double start, double end, std::string label, double startBeat, double bpm,
                        std::optional<double> duration)
{
    CropSheet sheet;
    sheet.recording = std::move(recording);
    sheet.start = start;
    sheet.end = end;
    sheet.label = std::move(label);
    sheet.startBeat = startBeat;
    sheet.bpm = bpm;
    // An absent or zero duration counts as unknown, so the cue's end plus the buffer stands in for
    // it.
    const double length = duration && *duration > 0 ? *duration : end + cropBufferSeconds;
    // Capping the start at the length keeps the span on real audio when the cue lies past the end.
    // For a 100 s recording and a cue at 95 to 97 s, the buffer is 87 to 100 s and the window 92.5
    // to 99.5 s.
    sheet.bufStart = std::max(std::min(length, start) - cropBufferSeconds, 0.0);
    sheet.bufEnd = std::min(end + cropBufferSeconds, std::max(length, end));
    sheet.windowStart = std::max(sheet.bufStart, start - cropWindowMargin);
    sheet.windowEnd = std::min(end + cropWindowMargin, sheet.bufEnd);
    sheet.trimStart = start;
    sheet.trimEnd = end;
    return sheet;
}

std::string cropSheetTitle(const CropSheet& sheet)
{
    return sheet.label.empty() ? std::string("Crop cue") : "Crop \u201c" + sheet.label + "\u201d";
}

CropWaveform fitCropWindow(const CropSheet& sheet, const std::vector<float>& loaded)
{
    CropWaveform out;
    if (loaded.empty()) {
        out.windowStart = std::max(sheet.start - cropWindowMargin, 0.0);
        out.windowEnd = sheet.end + cropWindowMargin;
        return out;
    }
    const auto n = static_cast<std::ptrdiff_t>(loaded.size());
    const double bins = static_cast<double>(n);
    const float threshold = cropQuietThreshold(loaded);
    const double length = std::max(sheet.bufEnd - sheet.bufStart, cropShortestSpan);
    // A 1 s cue with full buffers loads 17 s, about 0.028 s per bin, so ten bins in a row must be
    // quiet. The minimum of one keeps the run test meaningful when bins are longer than the quiet
    // time.
    const auto quietBins = static_cast<std::ptrdiff_t>(std::max(std::floor(cropQuietSeconds / (length / bins)), 1.0));
    const auto binOf = [&](double time) {
        // A time at the very end of the span would give index n, so the result is held to the last
        // valid bin.
        const double raw = std::trunc(bins * (time - sheet.bufStart) / length);
        return static_cast<std::ptrdiff_t>(std::clamp(raw, 0.0, bins - 1));
    };
    // Walks from a bin toward an end until a run of quiet bins is long enough; the end otherwise.
    const auto quietEdge = [&](std::ptrdiff_t from, std::ptrdiff_t step, std::ptrdiff_t last) {
        std::ptrdiff_t run = 0;
        for (std::ptrdiff_t b = from;; b += step) {
            // One loud bin resets the run, so short gaps between words do not end the window.
            run = loaded[static_cast<size_t>(b)] < threshold ? run + 1 : 0;
            if (run >= quietBins || b == last) return b;
        }
    };
    const std::ptrdiff_t i = quietEdge(binOf(sheet.start), -1, 0);
    const std::ptrdiff_t j = quietEdge(binOf(sheet.end), 1, n - 1);
    // The edge is the centre of the bin where the walk stopped. The inner minimum keeps the cue's
    // start in view, the outer maximum stays inside the loaded span.
    out.windowStart = std::max(sheet.bufStart, std::min(sheet.start, sheet.bufStart + (static_cast<double>(i) + 0.5) / bins * length));
    out.windowEnd = std::min(sheet.bufEnd, std::max(sheet.end, sheet.bufStart + (static_cast<double>(j) + 0.5) / bins * length));
    const auto lo = static_cast<std::ptrdiff_t>(std::max(std::floor(bins * (out.windowStart - sheet.bufStart) / length), 0.0));
    const auto hi = static_cast<std::ptrdiff_t>(std::min(std::floor(bins * (out.windowEnd - sheet.bufStart) / length), bins));
    // The upper bin is exclusive; when both edges fall in one bin the slice would be empty, so all
    // loaded peaks are kept.
    if (hi > lo) out.peaks.assign(loaded.begin() + lo, loaded.begin() + hi);
    else out.peaks = loaded;
    return out;
}

CropWaveform loadCropWaveform(const CropSheet& sheet)
{
    return fitCropWindow(sheet, readPeaks(sheet.recording, cropLoadBins, sheet.bufStart, sheet.bufEnd));
}

void takeCropWaveform(CropSheet& sheet, const CropWaveform& waveform)
{
    sheet.windowStart = waveform.windowStart;
    sheet.windowEnd = waveform.windowEnd;
    sheet.peaks = waveform.peaks;
}

// Not clamped: times outside the window give fractions below 0 or above 1.
double cropFraction(const CropSheet& sheet, double time) { return (time - sheet.windowStart) / cropWindowLength(sheet); }

double cropTimeAtX(const CropSheet& sheet, double x, double width)
{
    const double time = sheet.windowStart + (x / std::max(width, 1.0)) * cropWindowLength(sheet);
    return std::clamp(time, sheet.windowStart, std::max(sheet.windowStart, sheet.windowEnd));
}

std::vector<CropTick> cropBeatTicks(const CropSheet& sheet)
{
    const double beatsPerSecond = std::max(sheet.bpm, 0.1) / 60;
    const double beats = cropWindowLength(sheet) * beatsPerSecond;
    // Written as a negated comparison so that NaN is turned away as well.
    if (!(beats > 0) || !std::isfinite(beats)) return {};
    const double leftBeat = sheet.startBeat - beatsPerSecond * (sheet.start - sheet.windowStart);
    if (!std::isfinite(leftBeat)) return {};
    // Counting in whole half-beats avoids accumulated rounding. At 120 bpm with startBeat 16 and
    // the cue 2.4 s into the window, the left edge is beat 11.2, so the first line is half-beat
    // 23, beat 11.5, and not a whole beat.
    const double firstHalf = std::ceil(2 * leftBeat);
    std::vector<CropTick> ticks;
    for (std::size_t k = 0; k < maxCropTicks; ++k) {
        const double half = firstHalf + static_cast<double>(k);
        const double beat = half / 2;
        // The small tolerance keeps a line that falls exactly on the right edge despite rounding.
        if (beat > leftBeat + beats + 0.000001) break;
        ticks.push_back({(beat - leftBeat) / beats, std::fmod(half, 2.0) == 0});
    }
    return ticks;
}

void trimCropSilence(CropSheet& sheet)
{
    const std::vector<float>& peaks = sheet.peaks;
    if (peaks.empty()) return;
    const float threshold = cropQuietThreshold(peaks);
    const auto loud = [&](float value) { return value >= threshold; };
    const auto first = std::find_if(peaks.begin(), peaks.end(), loud);
    if (first == peaks.end()) return;
    // Searches backwards but stops short of the first loud bin, so a single loud bin finds nothing
    // and leaves the handles alone.
    const auto last = std::find_if(peaks.rbegin(), std::make_reverse_iterator(first + 1), loud);
    if (last == std::make_reverse_iterator(first + 1)) return;
    const auto n = static_cast<std::ptrdiff_t>(peaks.size());
    const std::ptrdiff_t i = first - peaks.begin();
    const std::ptrdiff_t j = n - 1 - (last - peaks.rbegin());
    const std::ptrdiff_t margin = n < 200 ? 1 : n / 200;
    const double span = cropWindowLength(sheet);
    const double bins = static_cast<double>(n);
    sheet.trimStart = sheet.windowStart + static_cast<double>(std::max<std::ptrdiff_t>(i - margin, 0)) / bins * span;
    // The extra one puts the handle at the far side of its bin. With 600 bins over 12 s from 0 and
    // loud bins 100 to 400, the margin is 3 and the crop becomes 1.94 to 8.08 s.
    sheet.trimEnd = sheet.windowStart + static_cast<double>(std::min(j + margin, n - 1) + 1) / bins * span;
}

void dragCropHandle(CropSheet& sheet, bool isStart, double x, double width)
{
    const double time = cropTimeAtX(sheet, x, width);
    // The dragged handle stops short of the other instead of pushing it: with trimEnd at 4.0 s, a
    // pointer at 4.2 s leaves trimStart at 3.95 s.
    if (isStart) sheet.trimStart = std::min(time, sheet.trimEnd - cropMinimumSeconds);
    else sheet.trimEnd = std::max(time, sheet.trimStart + cropMinimumSeconds);
}

double cropPlaySeconds(const CropSheet& sheet) { return std::max(sheet.trimEnd - sheet.trimStart, cropMinimumSeconds); }

std::vector<double> cropResult(const CropSheet& sheet) { return {sheet.trimStart, sheet.trimEnd}; }

CueCropSaved saveCueCrop(const CueCropRecording& crop)
{
    CueCropSaved saved;
    if (crop.cueName.empty() || crop.family.empty() || !(crop.end - crop.start > cropShortestApplied)) return saved;
    // One look at the header says both whether the file may be cut and how long it is.
    const SongRecordingHeader header = readSongRecordingHeader(crop.recording);
    // Assigns and tests in one step: a problem found in the header is passed on to the caller and
    // ends the save.
    if ((saved.problem = header.problem)) return saved;
    const std::optional<double> length = header.seconds > 0 ? std::optional(header.seconds) : std::nullopt;
    if (!length || crop.start >= *length) {
        saved.problem = "The crop starts past the end of \u201c" + crop.recording.string() + "\u201d: choose it again within the recording.";
        return saved;
    }
    // The stretch goes through a temporary file of its own that the family's folder copies in.
    const std::optional<std::filesystem::path> slice = writeAudioSlice(crop.recording, crop.start, std::min(crop.end, *length));
    if (!slice) {
        saved.problem = "The crop of \u201c" + crop.recording.string() +
                        "\u201d could not be cut into the temporary folder: check that the disk has room, then use the crop again.";
        return saved;
    }
    // Catching here turns a failed import into a problem text and still lets the slice be removed
    // below.
    try {
        saved.stored = selvy::GuidePack::importSample(*slice, crop.cueName, crop.family, crop.userLibrary);
    } catch (const std::exception& error) {
        saved.problem = error.what();
    }
    // The error-code overload keeps a failed removal from throwing and losing the result of the
    // import.
    std::error_code ignored;
    std::filesystem::remove(*slice, ignored);
    return saved;
}

bool applyCueCrop(ConvertJob& job, const GuideCue& cue, double start, double end)
{
    // Same limit as saveCueCrop, so a stretch too short to be stored does not alter the job
    // either.
    if (!(end - start > cropShortestApplied)) return false;
    // The song speaks the name the crop was made under, as the family's recording is named.
    const std::string label(selvy::Text::trimBlanks(cue.label));
    const auto found = std::find_if(job.guideCues.begin(), job.guideCues.end(), [&](const GuideCue& held) { return held.id == cue.id; });
    if (found != job.guideCues.end()) {
        found->start = selvy::music::Seconds(start);
        found->end = selvy::music::Seconds(end);
        found->label = label;
        found->source = "user";
        return true;
    }
    GuideCue made;
    made.id = cue.id;
    made.beat = cue.beat;
    made.start = selvy::music::Seconds(start);
    made.end = selvy::music::Seconds(end);
    made.label = label;
    made.source = "user";
    job.guideCues.push_back(std::move(made));
    // Only an added cue needs sorting; an existing one keeps its beat and therefore its place.
    sortGuideCuesByBeat(job.guideCues);
    return true;
}

}  // namespace kestrova::sections
