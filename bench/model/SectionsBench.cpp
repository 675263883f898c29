// What the Sections tab computes per frame on a big song: a 10-minute song of 40 stems at
// 120 BPM with 120 sections, 400 cues and 8 custom lanes of 200 clips. SectionsPaint/zoom: the
// geometry one paint of a 1200-point exposed rect needs (grid, bands, ticks of every lane,
// clip labels, the waveform's change token; the lane cues kept per job revision); goal under
// 16 ms. SectionsPlayheadTick: the clock texts and the playhead's x; goal under 2 ms.
// SectionsScrub: one scrub move. SectionsDragMove: one drag move with its overlap test.
// SectionsOutline: the waveform outline redrawn after a change (6000 peaks).
#include "sections/lanes/SectionsClips.h"
#include "sections/lanes/SectionsPlacement.h"
#include "sections/SectionsWaveform.h"
#include "support/StoredTimeValues.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrova;
using namespace kestrova::sections;

constexpr double kViewport = 1200;

// Positions and names come out the same on each call and only the Uuids differ, so each benchmark
// can build its own copy and still time the same song.
ConvertJob bigSong()
{
    ConvertJob job;
    job.isManual = true;
    job.meta.bpm = 120;
    job.meta.timeSig = "4:4";
    job.countInOn = true;
    job.countInBars = 2;
    for (int i = 0; i < 40; ++i) job.stems.push_back("Stem " + std::to_string(i));
    // 10 minutes at 120 BPM: 1200 beats.
    for (int i = 0; i < 120; ++i) {
        job.sectionNames.push_back(i % 2 ? "VERSE" : "CHORUS");
        // Sections start every 10 beats, from 0 to 1190, so the last one ends at beat 1200.
        job.sectionBeats.push_back(i * 10.0);
    }
    // The two changes split the song into three stretches, with 6/8 from beat 400 to 800, so the
    // grid and bar labels have to cross meter changes.
    job.meterChanges = {MeterChange{.beat = storedBeat(400), .num = 6, .den = 8}, MeterChange{.beat = storedBeat(800), .num = 4, .den = 4}};
    // Cues sit 3 beats apart from beat 1.5; the last, i = 399, falls on 1198.5 and stays inside
    // the 1200 beats.
    for (int i = 0; i < 400; ++i) job.perfCues.push_back(ManualCue{selvy::Uuid::random(), storedBeat(i * 3.0 + 1.5), "HITS"});
    for (int lane = 0; lane < 8; ++lane) {
        CustomLaneModel custom;
        custom.name = "LANE " + std::to_string(lane);
        for (int i = 0; i < 200; ++i) {
            MidiMsg midi;
            // Even lanes hold controller clips and odd lanes note clips, four of each, so both
            // kinds of label get built.
            midi.isCC = lane % 2 == 0;
            midi.number = 11;
            midi.lengthBeats = 2;
            if (midi.isCC) midi.ccLanes = std::vector<CCLane>{CCLane{selvy::Uuid::random(), 11, {CCPoint{0, 0, 0}, CCPoint{2, 127, 0}}, 100}};
            // A clip every 6 beats with a length of 2 leaves 4 beats free, so clips in a lane
            // don't overlap; the last runs from 1194 to 1196.
            custom.spots.push_back(CustomSpot{selvy::Uuid::random(), storedBeat(i * 6.0), "clip", midi});
        }
        job.customLanes.push_back(custom);
    }
    return job;
}

SectionsTimeline timelineOf(const ConvertJob& job)
{
    TimelineSource source;
    // 600 seconds at 120 BPM are the 1200 beats that bigSong fills, so the audio and the sections
    // end together.
    source.fileDuration = music::Seconds(600);
    return SectionsTimeline(job, source);
}

void SectionsPaint(benchmark::State& state)
{
    const ConvertJob job = bigSong();
    const SectionsTimeline timeline = timelineOf(job);
    const double width = SectionsTimeline::contentWidth(kViewport, static_cast<double>(state.range(0)));
    const std::vector<LaneCue> cues = laneCues(job, timeline, LaneCueContext{});  // kept per revision
    std::vector<std::string> colors(job.sectionBeats.size(), "FF8800");
    // The exposed rect in the middle of the song.
    const double left = width / 2 - kViewport / 2;
    for (auto _ : state) {
        // The edges are turned into beats inside the loop because a paint has to do this too; the
        // grid and spacing lines are then asked for this range alone.
        const double from = timeline.beatOfX(left, width);
        const double to = timeline.beatOfX(left + kViewport, width);
        // `drawn` gathers a count from each step and goes to DoNotOptimize at the end, so the
        // compiler can't drop the geometry as unused.
        std::size_t drawn = timeline.gridLines(width, from, to).size();
        // Bands are computed for the whole song and then filtered, so this step costs the same
        // wherever the rect lies.
        for (const SectionBand& band : sectionBands(job, timeline, width))
            if (band.x1 >= left && band.x0 <= left + kViewport) ++drawn;
        drawn += spacingLines(timeline, from, to).size();
        for (const LaneCue& cue : cues) {
            const double x = timeline.tickX(cue.beat, width);
            // A tick up to 200 points left of the rect still counts: with left at 1000, x from 800
            // to 2200 passes.
            if (x >= left - 200 && x <= left + kViewport) ++drawn;
        }
        for (const CustomLaneModel& lane : job.customLanes)
            for (const CustomSpot& spot : lane.spots) {
                const double x = timeline.tickX(spot.beat.beats(), width);
                // Labels are built only for clips in range. The note namer returns a fixed text,
                // which keeps the cost of real naming out of the figure.
                if (x >= left - 200 && x <= left + kViewport) drawn += spotLabel(spot, [](int64_t) { return std::string("C3"); }).size();
            }
        benchmark::DoNotOptimize(waveformSignature(job, timeline, width, 6000, 600, colors));
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(SectionsPaint)->Arg(1)->Arg(80)->Unit(benchmark::kMillisecond);

void SectionsPlayheadTick(benchmark::State& state)
{
    const ConvertJob job = bigSong();
    const SectionsTimeline timeline = timelineOf(job);
    const double width = SectionsTimeline::contentWidth(kViewport, 8);
    double seconds = 0;
    for (auto _ : state) {
        // Steps one frame at 60 Hz and starts over once past 590, so the time stays inside the
        // 600-second song.
        seconds = seconds > 590 ? 0 : seconds + 1.0 / 60;
        const double beat = timeline.beatAt(music::Seconds(seconds));
        benchmark::DoNotOptimize(timeline.xOfSeconds(music::Seconds(seconds), width));
        benchmark::DoNotOptimize(SectionsTimeline::timeText(seconds) + timeline.barLabel(beat));
    }
}
BENCHMARK(SectionsPlayheadTick)->Unit(benchmark::kMicrosecond);

void SectionsScrub(benchmark::State& state)
{
    const ConvertJob job = bigSong();
    const SectionsTimeline timeline = timelineOf(job);
    const double width = SectionsTimeline::contentWidth(kViewport, 8);
    double x = 0;
    for (auto _ : state) {
        // Moves 7 points at a time and returns to 0 only after x has passed the width, so a full
        // sweep also tries one position just beyond the right edge.
        x = x > width ? 0 : x + 7;
        benchmark::DoNotOptimize(scrubPosition(timeline, x, width, 600));
        benchmark::DoNotOptimize(sectionNameAt(job, timeline, timeline.beatOfX(x, width)));
    }
}
BENCHMARK(SectionsScrub)->Unit(benchmark::kMicrosecond);

void SectionsDragMove(benchmark::State& state)
{
    const ConvertJob job = bigSong();
    const SectionsTimeline timeline = timelineOf(job);
    const double width = SectionsTimeline::contentWidth(kViewport, 8);
    const std::vector<LaneCue> cues = laneCues(job, timeline, LaneCueContext{});  // kept per revision
    // A reference into `cues`, which has to stay unchanged while the loop runs; the middle cue has
    // neighbours on both sides.
    const LaneCue& dragged = cues[cues.size() / 2];
    double dx = 0;
    for (auto _ : state) {
        // The offset starts at 0, climbs by 3 to just over 400, then jumps to -400, so the drag is
        // tried in both directions.
        dx = dx > 400 ? -400 : dx + 3;
        const double beat = timeline.dragBeat(dragged.beat, dx, width);
        benchmark::DoNotOptimize(cueOverlaps(cues, timeline, dragged.perfID, beat));
        benchmark::DoNotOptimize(spotOverlaps(job.customLanes.front(), std::nullopt, beat, 2));
    }
}
BENCHMARK(SectionsDragMove)->Unit(benchmark::kMicrosecond);

// Times the cue list on its own, since the paint and drag benchmarks build it before their loops
// and leave its cost out.
void SectionsLaneCues(benchmark::State& state)
{
    const ConvertJob job = bigSong();
    const SectionsTimeline timeline = timelineOf(job);
    for (auto _ : state) benchmark::DoNotOptimize(laneCues(job, timeline, LaneCueContext{}));
}
BENCHMARK(SectionsLaneCues)->Unit(benchmark::kMillisecond);

void SectionsOutline(benchmark::State& state)
{
    const ConvertJob job = bigSong();
    const SectionsTimeline timeline = timelineOf(job);
    const double width = SectionsTimeline::contentWidth(kViewport, static_cast<double>(state.range(0)));
    std::vector<float> peaks(6000);
    // A sawtooth from 0 to 96/97 that repeats every 97 peaks, so values stay below 1 and
    // neighbouring peaks differ.
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = static_cast<float>(i % 97) / 97.0f;
    for (auto _ : state) benchmark::DoNotOptimize(mixOutline(peaks, 600, timeline, width, 170));
}
BENCHMARK(SectionsOutline)->Arg(1)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace
