// A merge of built songs against loading and writing the same sets once each. The merge should
// cost no more than 1.5x the plain load and write of its songs, and grow linearly with them:
// compare Merge/N with LoadAndWrite/N for N = 5, 10, 20, 40, and MergeWithPlanOptions/N and
// MergeWithSharedTracks/N (the plan's options switched on) with Merge/N. A merge holds one song beside the
// merged set: run `--benchmark_filter=Merge/40` alone and read peakRSS_MB (goal: under 1 GB).
#include "BenchSongs.h"
#include "BenchTiming.h"
#include "liveset/ALSDocument.h"
#include "merger/ALSMergerPipeline.h"
#include "merger/MergeInputs.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

const selvy::bench::BenchSongs& songs() { return selvy::bench::benchSongs(); }

std::vector<fs::path> songList(int64_t count) { return songs().list(count); }

void LoadAndWrite(benchmark::State& state)
{
    const std::vector<fs::path> list = songList(state.range(0));
    const fs::path out = songs().folder / "copy.als";
    for (auto _ : state)
        for (const fs::path& set : list) selvy::ALSDocument::load(set).write(out);
    state.SetComplexityN(state.range(0));
}

void Merge(benchmark::State& state)
{
    selvy::ALSMerger::MergeRequest request;
    for (const fs::path& set : songList(state.range(0))) request.songs.emplace_back(set, 0, std::nullopt, std::nullopt, selvy::SongTransition::gap(1));
    request.output = songs().folder / "merged.als";
    for (auto _ : state) selvy::ALSMerger::merge(request);
    state.SetComplexityN(state.range(0));
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

/// The same merge with the plan's options switched on: every other song transposed through the
/// pitch plug-in and overlapping the one before with a crossfade, one group, forced colours,
/// renames, tags and orders.
void MergeWithPlanOptions(benchmark::State& state)
{
    selvy::ALSMerger::MergeRequest request;
    int64_t number = 0;
    for (const fs::path& set : songList(state.range(0))) {
        const bool odd = number++ % 2 == 1;
        request.songs.emplace_back(set, odd ? 2 : 0, "Song " + std::to_string(number), std::string("G"),
                                   odd ? selvy::SongTransition::overlap(1, true) : selvy::SongTransition::gap(1));
    }
    selvy::MergeOptions& options = request.options;
    options.useAUPitch = true;
    options.collapseToOneGroup = true;
    options.trackColors = {{"Keys", 7}, {"Bass", 12}};
    options.trackRenames = {{"Drums", "Kit"}};
    options.noShiftTag = {{"Keys", true}};
    options.trackOrder = {"Keys", "Bass", "Kit"};
    options.controlOrder = {"CLICK", "GUIDE"};
    options.keepLocatorNames = true;
    request.output = songs().folder / "merged-options.als";
    for (auto _ : state) selvy::ALSMerger::merge(request);
    state.SetComplexityN(state.range(0));
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

/// The plan's other options: one shared Bass hosted by the first song and holding every song's
/// clips, the songs' own colours, the outputs of stems, click and guide, one track of the second
/// song promoted, and every other song transposed by its clips and overlapping with a crossfade.
void MergeWithSharedTracks(benchmark::State& state)
{
    selvy::ALSMerger::MergeRequest request;
    int64_t number = 0;
    for (const fs::path& set : songList(state.range(0))) {
        const bool odd = number++ % 2 == 1;
        request.songs.emplace_back(set, odd ? 2 : 0, "Song " + std::to_string(number), std::string("G"),
                                   odd ? selvy::SongTransition::overlap(1, true) : selvy::SongTransition::gap(1));
    }
    selvy::MergeOptions& options = request.options;
    options.consolidation = selvy::ALSMerger::ConsolidationPlan{{{selvy::ALSMerger::joinKey("Bass", "AudioTrack"), 1}}};
    options.preserveColors = true;
    options.routing = {selvy::AudioOutput::stereo(1), selvy::AudioOutput::mono(4), selvy::AudioOutput::mono(5)};
    if (state.range(0) > 1) options.promote = {selvy::ALSMerger::promoteKey(2, "Keys", "AudioTrack")};
    request.output = songs().folder / "merged-shared.als";
    for (auto _ : state) selvy::ALSMerger::merge(request);
    state.SetComplexityN(state.range(0));
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

}  // namespace

BENCHMARK(MergeWithSharedTracks)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(MergeWithPlanOptions)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(LoadAndWrite)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(Merge)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
