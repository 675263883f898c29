/*
 * Turns a recording of a click into a song's tempo. analyzeClickRecording() checks the file's
 * header and then has its hits read, takeClickAnalysis() copies them into a ClickImport and
 * chooses bar 1 and a steady tempo, and applyClickImport() writes the result into the job. The
 * steps share nothing but the values passed between them, and Apply refuses an import that has not
 * taken in an analysis with enough hits. Bar 1 is a hit's index plus a nudge in seconds, and beats
 * are counted from it in both tempo modes.
 */
#include "sections/SectionsClickImport.h"

#include "audio/AudioFile.h"
#include "foundation/Limits.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sections {

namespace fs = std::filesystem;
namespace ctm = selvy::ClickTempoMapper;

namespace {

std::string quotedRecording(const fs::path& file) { return "\u201c" + file.string() + "\u201d"; }

// The click's tempo over the hits it covers: the one that covers the most beats, else the average.
std::optional<double> clickPrevailingTempo(const std::vector<selvy::TempoMap::Point>& points, std::size_t hits,
                                      ClickSubdivision subdivision, std::optional<double> average)
{
    // Hits are fence posts: 9 of them at half a beat each cover 4 beats, not 4.5. The test for
    // zero keeps the unsigned subtraction from wrapping.
    const double endBeat = ctm::beatsPerHit(subdivision) * static_cast<double>(hits > 0 ? hits - 1 : 0);
    if (const std::optional<double> main = ctm::mainBPM(points, endBeat)) return main;
    return average;
}

}  // namespace

void resetClickAnalysis(ClickImport& import)
{
    import.hitCount.reset();
    import.averageBPM.reset();
    import.tempoPoints.clear();
    import.onsets.clear();
    import.startIndex = 0;
    import.nudge = 0;
}

SongRecordingHeader readSongRecordingHeader(const fs::path& recording)
{
    SongRecordingHeader header;
    try {
        const selvy::AudioFile audio = selvy::AudioFile::open(recording);
        header.seconds = static_cast<double>(audio.frames()) / audio.sampleRate();
        // Channels are checked before length, so a file that breaks both limits reports only its
        // channels. Its length stays in the header either way.
        if (audio.channels() > selvy::Limits::maxSongRecordingChannels) {
            header.problem = quotedRecording(recording) + " has " + std::to_string(audio.channels()) +
                             " channels: a click or guide recording has one or two. Export it as mono or stereo.";
        } else if (header.seconds > selvy::Limits::maxSongRecordingSeconds) {
            header.problem = quotedRecording(recording) + " lasts " + std::to_string(static_cast<long long>(header.seconds / 60)) +
                             " minutes: a click or guide recording may last at most " +
                             std::to_string(static_cast<long long>(selvy::Limits::maxSongRecordingSeconds / 60)) + " minutes.";
        }
    } catch (const selvy::AudioFileError& error) {
        header.problem = error.what();
        header.seconds = 0;
    }
    return header;
}

std::optional<std::string> songRecordingProblem(const fs::path& recording)
{
    return readSongRecordingHeader(recording).problem;
}

ClickAnalysisResult analyzeClickRecording(const fs::path& recording, ClickSubdivision subdivision)
{
    ClickAnalysisResult result;
    result.problem = songRecordingProblem(recording);
    // Runs only once the header has passed, so a refused file is never read in full and its
    // analysis stays at the default.
    if (!result.problem) result.analysis = ctm::analyze(recording, subdivision);
    return result;
}

void takeClickAnalysis(ClickImport& import, const fs::path& recording, const ClickAnalysis& analysis, const ConvertJob& job)
{
    import.hitCount = analysis.onsets.size();
    import.averageBPM = analysis.averageBPM;
    import.tempoPoints = analysis.tempoPoints;
    import.onsets = analysis.onsets;
    import.startIndex = 0;
    import.nudge = 0;

    // Reopening the song's own imported click shows the bar 1 that was applied.
    if (job.clickImportURL && *job.clickImportURL == recording && job.audioStartSec && *job.audioStartSec > 0 &&
        !import.onsets.empty()) {
        const double start = *job.audioStartSec;
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < import.onsets.size(); ++i) {
            if (std::fabs(import.onsets[i] - start) < std::fabs(import.onsets[nearest] - start)) nearest = i;
        }
        // With hits at 0.5, 1.0 and 1.5 s, a stored start of 1.02 gives hit 1 and a nudge of 0.02.
        // A start of 3.0 gives hit 2, but the difference of 1.5 is too large and the nudge becomes
        // 0.
        const double difference = start - import.onsets[nearest];
        import.startIndex = nearest;
        const double size = std::fabs(difference);
        import.nudge = size >= minRestoredNudge && size < maxRestoredNudge ? difference : 0;
    }

    // For a click at 128.3 BPM, a job at 127.9 keeps 127.9, while a job at 120 gets 128.
    const double tempo =
        clickPrevailingTempo(import.tempoPoints, import.onsets.size(), import.subdivision, analysis.averageBPM).value_or(analysis.averageBPM);
    // A song already at the click's tempo keeps its exact figure.
    import.normalizeBPM = std::fabs(job.meta.bpm - tempo) < 0.5 ? job.meta.bpm : std::round(tempo);
}

std::vector<double> alignedClickOnsets(const std::vector<double>& onsets, std::size_t startIndex, double nudge)
{
    if (startIndex >= onsets.size()) return {};
    // One shift for all hits keeps their spacing. A first hit at 0.25 s with a nudge of -0.4 moves
    // by only -0.25, landing on 0, and a hit at 0.75 lands on 0.5.
    const double shift = std::max(nudge, -onsets[startIndex]);
    std::vector<double> aligned;
    aligned.reserve(onsets.size() - startIndex);
    for (std::size_t i = startIndex; i < onsets.size(); ++i) aligned.push_back(onsets[i] + shift);
    return aligned;
}

std::size_t effectiveStartIndex(const ClickImport& import)
{
    return import.startIndex < import.onsets.size() ? import.startIndex : 0;
}

std::optional<ClickApplyRefusal> applyClickImport(const ClickImport& import, ConvertJob& job)
{
    const std::size_t start = effectiveStartIndex(import);
    const std::vector<double> aligned = alignedClickOnsets(import.onsets, start, import.nudge);
    // Both refusals come before the first write to the job, which is what leaves it untouched.
    if (aligned.size() < minClickHits) return ClickApplyRefusal::tooFewHits;
    const bool normalize = import.mode == ClickTempoMode::normalize;
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (normalize && !(import.normalizeBPM >= minNormalizeBPM && import.normalizeBPM <= maxNormalizeBPM))
        return ClickApplyRefusal::tempoOutOfRange;

    job.clickImportURL = import.source;
    job.audioStartSec = aligned.front() > audioStartEpsilon ? std::optional<double>(aligned.front()) : std::nullopt;
    const double beatsPerHit = ctm::beatsPerHit(import.subdivision);

    if (normalize) {
        job.tempoPoints.clear();
        job.meta.bpm = import.normalizeBPM;
        job.warpMarkers.clear();
        // Times stay positions in the recording, while beats start at 0 on bar 1: at half a beat
        // per hit, the third hit is beat 1.
        for (std::size_t k = 0; k < aligned.size(); ++k)
            job.warpMarkers.push_back(WarpPoint{.sec = selvy::music::Seconds(aligned[k]),
                                                .beat = selvy::music::StoredBeatPosition::fromBeats(static_cast<double>(k) * beatsPerHit)});
        return std::nullopt;
    }

    // A shift of every hit by the nudge leaves the tempo points of the first hit as they were.
    const std::vector<selvy::TempoMap::Point> points =
        start != 0 ? ctm::tempoPoints(aligned, import.subdivision, ctm::toleranceSeconds) : import.tempoPoints;
    job.tempoPoints.clear();
    for (const selvy::TempoMap::Point& point : points)
        job.tempoPoints.push_back(TempoPoint{.beat = selvy::music::StoredBeatPosition::fromBeats(point.beat), .bpm = point.bpm});
    // Each mode clears the list the other one fills, so switching modes leaves no warp markers
    // beside the new tempo points.
    job.warpMarkers.clear();
    if (const std::optional<double> tempo = clickPrevailingTempo(points, aligned.size(), import.subdivision, import.averageBPM))
        job.meta.bpm = *tempo;
    return std::nullopt;
}

std::string clickApplyRefusalText(ClickApplyRefusal refusal, const ClickImport& import)
{
    const std::string file = import.source ? quotedRecording(*import.source) : std::string("The click recording");
    switch (refusal) {
    case ClickApplyRefusal::tooFewHits:
        return file + " has fewer than two clicks from bar 1 on, so no tempo can be read from it. Choose the song's click "
                      "recording, or put bar 1 on an earlier hit.";
    case ClickApplyRefusal::tempoOutOfRange:
        return "A steady tempo lies between 20 and 400 BPM.";
    }
    return {};
}

}  // namespace kestrova::sections
