// The control lanes of a set list's songs: 200 built songs whose cards are current, read card
// first and then from the lane cache, against inflating and parsing every set. The card-first
// runs must read no set at all (the "setsRead" counter stays 0).
#include "cards/SongCardRebuild.h"
#include "fixtures/BuiltSongFixtures.h"
#include "foundation/UserDefaults.h"
#include "library/SongCardLocation.h"
#include "packs/GuidePack.h"
#include "setlist/LaneCache.h"
#include "settools/SetlistLanes.h"
#include "songcard/SongCardFile.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSongs = 200;

/// 200 song sets, each with its current card: four built songs copied in turn, each copy's
/// card written after its set where the environment keeps cards.
struct LaneBenchSongs {
    fs::path folder;
    selvy::InMemoryDefaults defaults;
    selvy::Environment environment;
    std::vector<fs::path> sets;

    LaneBenchSongs()
    {
        folder = fs::temp_directory_path() / ("kestrova-lanes-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        environment.userLibrary = folder / "User Library";
        environment.defaults = &defaults;
        selvy::GuidePack::setUserLibraryFromDefaults(defaults, environment.userLibrary);
        std::vector<fs::path> built;
        for (int i = 0; i < 4; ++i) {
            selvy::fixtures::BuiltSongSpec spec;
            spec.title = "Built " + std::to_string(i + 1);
            spec.tempo = {{0, 100.0 + 5 * i}};
            built.push_back(selvy::fixtures::buildSongSet(folder / spec.title, spec, environment));
            static_cast<void>(selvy::cards::rebuildSongCard(built.back(), selvy::cards::CardInputs{}, defaults));
        }
        for (int i = 0; i < kSongs; ++i) {
            const fs::path& source = built[static_cast<size_t>(i) % built.size()];
            const fs::path set = folder / "Songs" / ("Song " + std::to_string(i + 1)) / ("Song " + std::to_string(i + 1) + ".als");
            fs::create_directories(set.parent_path());
            fs::copy_file(source, set);
            const fs::path card = selvy::library::songCardURL(set, environment);
            fs::create_directories(card.parent_path());
            fs::copy_file(*selvy::library::existingSongCardURL(source, environment), card, fs::copy_options::overwrite_existing);
            sets.push_back(set);
        }
    }
    ~LaneBenchSongs()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

LaneBenchSongs& songs()
{
    static LaneBenchSongs made;
    return made;
}

void countSources(benchmark::State& state, const std::vector<selvy::setlist::LaneSource>& sources)
{
    int64_t setsRead = 0, cards = 0, cached = 0;
    for (const auto source : sources) {
        setsRead += source == selvy::setlist::LaneSource::set || source == selvy::setlist::LaneSource::none;
        cards += source == selvy::setlist::LaneSource::card;
        cached += source == selvy::setlist::LaneSource::cache;
    }
    state.counters["setsRead"] = static_cast<double>(setsRead);
    state.counters["cards"] = static_cast<double>(cards);
    state.counters["cached"] = static_cast<double>(cached);
}

// Every call reads the card: a fresh cache per pass.
void CardFirst(benchmark::State& state)
{
    LaneBenchSongs& bench = songs();
    std::vector<selvy::setlist::LaneSource> sources(bench.sets.size());
    for (auto _ : state) {
        selvy::setlist::LaneCache cache;
        for (size_t i = 0; i < bench.sets.size(); ++i)
            benchmark::DoNotOptimize(selvy::setlist::cachedControlLanes(bench.sets[i], cache, bench.environment, &sources[i]));
    }
    countSources(state, sources);
}

// A warm cache: only the two file dates are read.
void Cached(benchmark::State& state)
{
    LaneBenchSongs& bench = songs();
    selvy::setlist::LaneCache cache;
    for (const fs::path& set : bench.sets) selvy::setlist::cachedControlLanes(set, cache, bench.environment);
    std::vector<selvy::setlist::LaneSource> sources(bench.sets.size());
    for (auto _ : state)
        for (size_t i = 0; i < bench.sets.size(); ++i)
            benchmark::DoNotOptimize(selvy::setlist::cachedControlLanes(bench.sets[i], cache, bench.environment, &sources[i]));
    countSources(state, sources);
}

// What the card spares: inflating and parsing every set.
void FromSets(benchmark::State& state)
{
    LaneBenchSongs& bench = songs();
    for (auto _ : state)
        for (const fs::path& set : bench.sets) benchmark::DoNotOptimize(selvy::SetlistLanes::controlLanesOfSet(set));
}

}  // namespace

BENCHMARK(CardFirst)->Name("SetTools/ControlLanes200/CardFirst")->Unit(benchmark::kMillisecond);
BENCHMARK(Cached)->Name("SetTools/ControlLanes200/Cached")->Unit(benchmark::kMillisecond);
BENCHMARK(FromSets)->Name("SetTools/ControlLanes200/FromSets")->Unit(benchmark::kMillisecond)->Iterations(2);
