// A set list of built songs against the merge of the same songs. The set-list build adds the
// title pass over the merged set and should cost no more than 1.5x the merge: compare
// SetlistBuild/N with Merge/N (MergeBench) and with MergeWithSetSteps/N, the merge with the
// set-wide steps the builder asks of it, for N = 5, 10, 20 (and 40 for the set list);
// SetlistBuildWithPlanOptions/N is the set list with the plan's options switched on. Run
// `--benchmark_filter=SetlistBuild/40` alone and read peakRSS_MB (goal: under 1 GB).
#include "BenchSongs.h"
#include "BenchTiming.h"
#include "foundation/Progress.h"
#include "library/MergeServices.h"
#include "merger/ALSMergerPipeline.h"
#include "merger/MergeInputs.h"
#include "setlist/SetlistBuilder.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using selvy::bench::benchSongs;

void MergeWithSetSteps(benchmark::State& state)
{
    selvy::ALSMerger::MergeRequest request;
    for (const fs::path& set : benchSongs().list(state.range(0)))
        request.songs.emplace_back(set, 0, std::nullopt, std::nullopt, selvy::SongTransition::gap(1));
    request.output = benchSongs().folder / "merged-steps.als";
    const selvy::ALSMerger::MergeHooks hooks = selvy::library::mergeHooks(benchSongs().environment.userLibrary);
    for (auto _ : state) selvy::ALSMerger::merge(request, hooks);
    state.SetComplexityN(state.range(0));
}

void SetlistBuild(benchmark::State& state)
{
    selvy::setlist::SetlistBuilder::Request request;
    int64_t number = 0;
    for (const fs::path& set : benchSongs().list(state.range(0))) {
        selvy::Song song;
        song.id = set;
        song.title = "Song " + std::to_string(++number);
        request.items.emplace_back(song, 0, selvy::SongTransition::gap(1), "", std::vector<selvy::liveset::ArrangedSection>{}, false,
                                   std::nullopt);
    }
    request.output = benchSongs().folder / "setlist.als";
    request.workFolder = benchSongs().folder / "setlist-work";
    for (auto _ : state) selvy::setlist::SetlistBuilder::build(request, benchSongs().environment, {});
    state.SetComplexityN(state.range(0));
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

/// The same set list as a gig plays it: every third song transposed and retitled, every other
/// one overlapping the song before with a crossfade, one group, forced colours, renames, a
/// shared Bass hosted by the first song and the outputs of click and guide.
void SetlistBuildWithPlanOptions(benchmark::State& state)
{
    selvy::setlist::SetlistBuilder::Request request;
    int64_t number = 0;
    for (const fs::path& set : benchSongs().list(state.range(0))) {
        selvy::Song song;
        song.id = set;
        song.title = "Song " + std::to_string(++number);
        const selvy::SongTransition join = number % 2 == 0 ? selvy::SongTransition::overlap(1, true) : selvy::SongTransition::gap(1);
        request.items.emplace_back(song, number % 3 == 0 ? 2 : 0, join, "", std::vector<selvy::liveset::ArrangedSection>{}, false, std::nullopt);
        if (number % 3 == 0) request.items.back().titleOverride = "Encore " + std::to_string(number);
    }
    selvy::MergeOptions& options = request.options;
    options.collapseToOneGroup = true;
    options.trackColors = {{"Keys", 7}};
    options.trackRenames = {{"Drums", "Kit"}};
    options.consolidation = selvy::ALSMerger::ConsolidationPlan{{{selvy::ALSMerger::joinKey("Bass", "AudioTrack"), 1}}};
    options.routing = {selvy::AudioOutput::main(), selvy::AudioOutput::mono(4), selvy::AudioOutput::mono(5)};
    request.output = benchSongs().folder / "setlist-options.als";
    request.workFolder = benchSongs().folder / "setlist-options-work";
    for (auto _ : state) selvy::setlist::SetlistBuilder::build(request, benchSongs().environment, {});
    state.SetComplexityN(state.range(0));
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

}  // namespace

BENCHMARK(SetlistBuildWithPlanOptions)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(MergeWithSetSteps)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(SetlistBuild)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
