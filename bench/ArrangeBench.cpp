// Planning and rendering an arrangement of a five-minute built song against loading and writing
// its set once. The render reads the set once and rewrites it in one pass per step, so it should
// cost no more than twice the plain load and write: compare Arrange/PlanAndRender with
// Arrange/LoadAndWrite.
#include "arrange/Planner.h"
#include "arrange/Renderer.h"
#include "arrange/SongReaders.h"
#include "fixtures/BuiltSongFixtures.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A five-minute song (600 beats at 120 BPM) with a section every 32 beats, built once.
struct ArrangeBenchSong {
    fs::path folder;
    fs::path set;

    ArrangeBenchSong()
    {
        folder = fs::temp_directory_path() / ("kestrova-arrange-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        selvy::InMemoryDefaults defaults;
        selvy::Environment environment;
        environment.userLibrary = folder / "User Library";
        environment.defaults = &defaults;
        selvy::fixtures::BuiltSongSpec spec;
        spec.title = "Long Song";
        spec.seconds = 300;
        spec.locators = {{0, "Count Off"}};
        for (int beat = 8, n = 1; beat < 584; beat += 32, ++n) spec.locators.emplace_back(beat, "Part " + std::to_string(n));
        spec.locators.emplace_back(600, "SONG END");
        set = selvy::fixtures::buildSongSet(folder / spec.title, spec, environment);
    }
    ~ArrangeBenchSong()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const ArrangeBenchSong& benchSong()
{
    static const ArrangeBenchSong built;
    return built;
}

void ArrangeLoadAndWrite(benchmark::State& state)
{
    const fs::path out = benchSong().folder / "copy.als";
    for (auto _ : state) selvy::ALSDocument::load(benchSong().set).write(out);
}

/// Every section played in reverse order with a two-bar click loop in the middle: each stem is
/// cut at every section, and every lane step has work to do.
void ArrangePlanAndRender(benchmark::State& state)
{
    const fs::path out = benchSong().folder / "arranged.als";
    for (auto _ : state) {
        // As a render of a named arrangement does it: the set is read once, planned from and
        // rewritten in place.
        selvy::ALSDocument document = selvy::ALSDocument::load(benchSong().set);
        const selvy::arrange::SongMapReading reading = selvy::arrange::readSongMap(document.root());
        std::vector<selvy::liveset::ArrangedSection> sections;
        for (size_t i = reading.map.size(); i-- > 0;) {
            sections.push_back(selvy::liveset::ArrangedSection::make(static_cast<int64_t>(i), 0, 0, false, "", 0));
            if (i == reading.map.size() / 2) sections.push_back(selvy::liveset::ArrangedSection::clickLoop(2));
        }
        const selvy::arrange::Plan plan =
            selvy::arrange::buildPlan(reading.map, "Reversed", sections, false, reading.barMap, reading.songEnd, {});
        selvy::arrange::writeRendered(document, benchSong().set, out, plan);
        state.counters["sections"] = static_cast<double>(reading.map.size());
    }
}

}  // namespace

BENCHMARK(ArrangeLoadAndWrite)->Name("Arrange/LoadAndWrite")->Unit(benchmark::kMillisecond);
BENCHMARK(ArrangePlanAndRender)->Name("Arrange/PlanAndRender")->Unit(benchmark::kMillisecond);
