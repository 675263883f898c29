// The song a lyric lane is timed against: its tempo, meters and click, and where its stems are.
#include "lyrics/LyricsTiming.h"

#include "job/BuildInputs.h"
#include "editor/SongEditorModel.h"

#include "music/TimeSignature.h"
#include "songbuild/TempoAndMeterWriters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrova {

namespace fs = std::filesystem;
namespace ClickLane = preview::ClickLane;

namespace {

// Halves until 1 is reached, so the result is rounded down: 8 gives 3, and 6 goes to 3, then 1,
// and gives 2. Values of 1 or less give 0.
int wholeLog2(int value)
{
    int power = 0;
    while (value > 1) {
        value /= 2;
        ++power;
    }
    return power;
}

}  // namespace

// ---- The song ---------------------------------------------------------------------------------

std::vector<ClickLane::TempoStep> LyricsTimingSong::tempoSteps() const
{
    // A song tempo of zero or below is passed on as 1, so the step builder gets a positive tempo
    // even from a job that has none.
    return ClickLane::tempoSteps(tempoPoints, std::max(bpm, 1.0));
}

selvy::TempoMap LyricsTimingSong::tempoMap() const { return ClickLane::tempoMap(tempoSteps()); }

std::vector<ClickLane::MeterStep> LyricsTimingSong::clickMeterSteps() const
{
    // The source of the changes decides which argument carries them: those read from the set go in
    // third place, those entered in a manual job go last.
    if (metersFromSet) return ClickLane::meterSteps(num, den, meterChanges, {});
    return ClickLane::meterSteps(num, den, std::nullopt, meterChanges);
}

std::vector<selvy::cuenames::MeterChange> LyricsTimingSong::meterEvents() const
{
    std::vector<selvy::cuenames::MeterChange> events;
    // Packs each meter into the single number Live uses for time signatures, numerator less one
    // plus 99 times the power of two of the denominator. 4/4 becomes 3 + 198 = 201 and 6/8 becomes
    // 5 + 297 = 302. A denominator that is no power of two is rounded down to one.
    for (const ClickLane::MeterStep& step : clickMeterSteps())
        events.push_back({step.beat, static_cast<int64_t>(step.num - 1) + 99 * static_cast<int64_t>(wholeLog2(step.den))});
    return events;
}

std::string LyricsTimingSong::barLabel(double beat) const { return selvy::cuenames::barBeatString(beat, meterEvents()); }

std::string LyricsTimingSong::readoutText(double seconds) const
{
    // The clock shows the nearest whole second without a sign: 75.6 reads "1:16" and −3.4 reads
    // "0:03". A non-finite time counts as 0, and the cap keeps the cast to an integer defined. The
    // bar label is worked out from the unrounded, signed seconds.
    const double magnitude = std::isfinite(seconds) ? std::round(std::fabs(seconds)) : 0;
    const auto whole = static_cast<long long>(std::min(magnitude, 1e15));
    char clock[48];
    std::snprintf(clock, sizeof clock, "%lld:%02lld", whole / 60, whole % 60);
    return std::string(clock) + " \u00b7 bar " + barLabel(tempoMap().beat(seconds));
}

double LyricsTimingSong::songLengthBeats(double dur) const { return std::max(tempoMap().beat(dur), 0.0); }

// Without an ending section the click runs for the whole duration. Otherwise it stops half a beat
// after the ending's beat, measured from beat 0: at a steady 120 bpm an ending at beat 64 gives
// 64.5 × 0.5 = 32.25 seconds.
double LyricsTimingSong::clickStopSeconds(double dur) const
{
    std::vector<std::string> names;
    std::vector<double> beats;
    for (const SectionStart& section : sectionFlow) {
        names.push_back(section.name);
        beats.push_back(section.beat);
    }
    const std::optional<double> ending = ClickLane::endingBeat(names, beats);
    if (!ending) return dur;
    const selvy::TempoMap map = tempoMap();
    return map.seconds(*ending + 0.5) - map.seconds(0);
}

ClickLane::Params LyricsTimingSong::clickParams(double dur, const ClickLane::PadSetup& pads) const
{
    // Clamped before anything reads it, because the stop time and the length of the bar grid are
    // both derived from this value.
    dur = std::max(dur, 0.0);
    ClickLane::Params params;
    params.dur = dur;
    params.maxSec = clickStopSeconds(dur);
    params.bars = ClickLane::barGrid(num, den, clickMeterSteps(), tempoSteps(), 0, songLengthBeats(dur));
    params.samples = pads.samples;
    params.pitches = pads.pitches;
    params.muted = pads.muted;
    return params;
}

std::pair<int, int> jobTimeSignature(const ConvertJob& job)
{
    const auto [numerator, denominator] = meterOfText(job.meta.timeSig);
    // The limits are applied in 64 bits, before narrowing, so the cast fits an int and neither
    // part of the meter can be zero or negative.
    const auto clampInt = [](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 1, 1 << 20)); };
    return {clampInt(numerator), clampInt(denominator)};
}

std::vector<std::string> LyricsTimingSource::problems() const
{
    std::vector<std::string> out;
    if (setUnreadable)
        out.push_back("The song\u2019s set \u201c" + setUnreadable->string() + "\u201d cannot be read: its tempo and meter changes are left out.");
    // The two stems messages exclude each other: the list is filled only when the folder exists,
    // so a missing folder would otherwise be reported as empty too.
    if (!stemsFolderExists)
        out.push_back("The stems folder \u201c" + stemsFolder.string() + "\u201d is missing.");
    else if (stems.empty())
        out.push_back("The stems folder \u201c" + stemsFolder.string() + "\u201d holds no audio to play.");
    return out;
}

// A manual job supplies its own tempo and meter changes; any other job has them read from its set
// file. The opening tempo, the opening meter and the sections come from the job either way. This
// touches the disk, so it belongs on a worker thread.
LyricsTimingSource lyricsTimingSource(const ConvertJob& job, const std::vector<std::string>& skipWords)
{
    LyricsTimingSource source;
    LyricsTimingSong& song = source.song;
    song.bpm = job.meta.bpm;
    std::tie(song.num, song.den) = jobTimeSignature(job);
    if (job.isManual) {
        for (const TempoPoint& point : job.tempoPoints) song.tempoPoints.push_back({point.beat.beats(), point.bpm});
        for (const MeterChange& change : job.meterChanges)
            song.meterChanges.push_back({change.beat.beats(), static_cast<int>(std::clamp<int64_t>(change.num, -(1 << 20), 1 << 20)),
                                         static_cast<int>(std::clamp<int64_t>(change.den, -(1 << 20), 1 << 20))});
    } else {
        song.metersFromSet = true;
        std::error_code error;
        // The error_code overload reports a failed check as false instead of throwing. The path is
        // only noted for problems(); loading carries on, so the stems can still be listed.
        if (!fs::is_regular_file(job.alsURL, error)) source.setUnreadable = job.alsURL;
        for (const auto& point : selvy::songbuild::readTempoEvents(job.alsURL)) song.tempoPoints.push_back({point.beat, point.bpm});
        for (const auto& event : selvy::songbuild::readTimeSignatures(job.alsURL)) {
            const selvy::TimeSignature meter = selvy::TimeSignature::fromAbletonEncoded(event.code);
            song.meterChanges.push_back({event.beat, static_cast<int>(meter.numerator), static_cast<int>(meter.denominator)});
        }
    }
    // A name without a matching beat is placed at beat 0: with three names and two beats, the
    // third section starts at 0. Surplus beats are ignored.
    for (size_t i = 0; i < job.sectionNames.size(); ++i)
        song.sectionFlow.push_back({i < job.sectionBeats.size() ? job.sectionBeats[i] : 0.0, job.sectionNames[i]});
    source.stemsFolder = job.stemsFolderPath();
    std::error_code error;
    source.stemsFolderExists = fs::is_directory(source.stemsFolder, error);
    if (source.stemsFolderExists) source.stems = previewStemFiles(source.stemsFolder, skipWords);
    return source;
}

std::vector<int> timingCopySources(const std::vector<SongText>& lanes, int trackIndex)
{
    std::vector<int> sources;
    for (size_t j = 0; j < lanes.size(); ++j) {
        // The timed lane is left out of its own sources. A trackIndex that matches no lane leaves
        // nothing out.
        if (static_cast<int>(j) == trackIndex) continue;
        const auto& beats = lanes[j].lineBeats;
        if (std::any_of(beats.begin(), beats.end(), [](const std::optional<double>& beat) { return beat.has_value(); }))
            sources.push_back(static_cast<int>(j));
    }
    return sources;
}

}  // namespace kestrova
