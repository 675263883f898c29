// A merge of built songs against loading and writing the same sets once each. The merge should
// cost no more than 1.5x the plain load and write of its songs, and grow linearly with them:
// compare Merge/N with LoadAndWrite/N for N = 5, 10, 20, 40.
#include "fixtures/BuiltSongFixtures.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "merger/ALSMergerPipeline.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <iostream>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// Built songs for the whole run, made once: a handful of distinct songs reused in turn.
struct BenchSongs {
    fs::path folder;
    std::vector<fs::path> sets;

    BenchSongs()
    {
        folder = fs::temp_directory_path() / ("kestrova-merge-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        selvy::InMemoryDefaults defaults;
        selvy::Environment environment;
        environment.userLibrary = folder / "User Library";
        environment.defaults = &defaults;
        for (int i = 0; i < 5; ++i) {
            selvy::fixtures::BuiltSongSpec spec;
            spec.title = "Song " + std::to_string(i + 1);
            spec.tempo = {{0, 100.0 + 5 * i}};
            spec.seconds = 20;
            sets.push_back(selvy::fixtures::buildSongSet(folder / spec.title, spec, environment));
        }
    }
    ~BenchSongs()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const BenchSongs& songs()
{
    static const BenchSongs built;
    return built;
}

std::vector<fs::path> songList(int64_t count)
{
    std::vector<fs::path> list;
    for (int64_t i = 0; i < count; ++i) list.push_back(songs().sets[static_cast<size_t>(i) % songs().sets.size()]);
    return list;
}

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
}

}  // namespace

BENCHMARK(LoadAndWrite)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(Merge)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
