// The library's batches over many built songs, against the floor of reading and writing each
// set once: a conversion of the guide lanes and Make consistent should cost little more.
#include "batch/LibraryBatchRunner.h"

#include "../BenchTiming.h"

#include "fixtures/BuiltSongFixtures.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "packs/SoundLibrary.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kestrova;

/// `count` copies of one built song as songs of one library folder; the stems are hard links,
/// the sets fresh copies for each run.
class BenchLibrary {
public:
    explicit BenchLibrary(int64_t count)
    {
        m_folder = fs::temp_directory_path() / ("kestrova-library-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "Library");
        environment.userLibrary = m_folder / "User Library";
        environment.defaults = &m_defaults;
        selvy::fixtures::BuiltSongSpec spec;
        spec.title = "Bench";
        spec.seconds = 20;
        m_pristine = selvy::fixtures::buildSongSet(m_folder / "Build", spec, environment);
        for (int64_t i = 0; i < count; ++i) {
            const fs::path song = m_folder / "Library" / ("Song " + std::to_string(i + 1) + " | Gmaj | 120 BPM | 4:4");
            fs::copy(m_pristine.parent_path(), song, fs::copy_options::recursive | fs::copy_options::create_hard_links);
            songs.push_back({song, song / m_pristine.filename(), song.filename().string()});
        }
        reset();
    }
    ~BenchLibrary()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    BenchLibrary(const BenchLibrary&) = delete;
    BenchLibrary& operator=(const BenchLibrary&) = delete;

    /// Every set back to the built one, without its backup.
    void reset() const
    {
        for (const BatchSong& song : songs) {
            fs::remove(fs::path(song.set.string() + ".bak"));
            fs::remove(song.set);
            fs::copy_file(m_pristine, song.set);
        }
    }
    fs::path root() const { return m_folder / "Library"; }

    selvy::Environment environment;
    std::vector<BatchSong> songs;

private:
    fs::path m_folder;
    fs::path m_pristine;
    selvy::InMemoryDefaults m_defaults;
};

void runToEnd(LibraryBatchRunner& runner, const std::function<bool()>& launch)
{
    bool done = false;
    const auto connection = QObject::connect(&runner, &LibraryBatchRunner::finished, [&done](const BatchOutcome&) { done = true; });
    if (!launch()) throw std::runtime_error("The run did not start.");
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
}

/// The floor: each set read and written once.
void LoadAndWriteSets(benchmark::State& state)
{
    const BenchLibrary library(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
        for (const BatchSong& song : library.songs) {
            const selvy::ALSDocument document = selvy::ALSDocument::load(song.set);
            document.write(song.set);
        }
    }
}
BENCHMARK(LoadAndWriteSets)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void ConvertToCues(benchmark::State& state)
{
    const BenchLibrary library(state.range(0));
    LibraryBatchRunner runner(library.root(), std::shared_ptr<LibraryCoreOps>(coreLibraryOps(library.environment)));
    const CuesConversion conversion = cuesConversion(selvy::SoundLibrary{}, false, false, true, true);
    for (auto _ : state) {
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
        runToEnd(runner, [&] { return runner.convertToCues(library.songs, conversion); });
    }
}
BENCHMARK(ConvertToCues)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void MakeConsistent(benchmark::State& state)
{
    const BenchLibrary library(state.range(0));
    LibraryBatchRunner runner(library.root(), std::shared_ptr<LibraryCoreOps>(coreLibraryOps(library.environment)));
    ConsistentRun run;
    run.rematch = library.songs;
    run.inputs = consistentInputs(selvy::SoundLibrary{}, {}, "2026-01-01T00:00:00Z");
    for (auto _ : state) {
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
        runToEnd(runner, [&] { return runner.makeConsistent(run); });
    }
}
BENCHMARK(MakeConsistent)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// The process's processor time so far (every thread's, user and system), in milliseconds:
/// on a machine busy with other work it moves far less than the wall clock.
double processorMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// The floor and a run over the same sets, measured back to back in each iteration so the ratio
/// holds however loaded the machine is: counters "floor_ms", "run_ms", their ratio "ratio"
/// (wall clock) and "cpu_ratio" (processor time).
void againstFloor(benchmark::State& state, const BenchLibrary& library, const std::function<void()>& run)
{
    double floorWall = 0, runWall = 0, floorCpu = 0, runCpu = 0;
    for (auto _ : state) {
        library.reset();
        double cpu = processorMilliseconds();
        floorWall += millisecondsOf([&] {
            for (const BatchSong& song : library.songs) selvy::ALSDocument::load(song.set).write(song.set);
        });
        floorCpu += processorMilliseconds() - cpu;
        library.reset();
        cpu = processorMilliseconds();
        runWall += millisecondsOf(run);
        runCpu += processorMilliseconds() - cpu;
    }
    state.counters["floor_ms"] = floorWall;
    state.counters["run_ms"] = runWall;
    state.counters["ratio"] = floorWall > 0 ? runWall / floorWall : 0;
    state.counters["cpu_ratio"] = floorCpu > 0 ? runCpu / floorCpu : 0;
}

void ConvertToCuesOverFloor(benchmark::State& state)
{
    const BenchLibrary library(state.range(0));
    LibraryBatchRunner runner(library.root(), std::shared_ptr<LibraryCoreOps>(coreLibraryOps(library.environment)));
    const CuesConversion conversion = cuesConversion(selvy::SoundLibrary{}, false, false, true, true);
    againstFloor(state, library, [&] { runToEnd(runner, [&] { return runner.convertToCues(library.songs, conversion); }); });
}
BENCHMARK(ConvertToCuesOverFloor)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void MakeConsistentOverFloor(benchmark::State& state)
{
    const BenchLibrary library(state.range(0));
    LibraryBatchRunner runner(library.root(), std::shared_ptr<LibraryCoreOps>(coreLibraryOps(library.environment)));
    ConsistentRun run;
    run.rematch = library.songs;
    run.inputs = consistentInputs(selvy::SoundLibrary{}, {}, "2026-01-01T00:00:00Z");
    againstFloor(state, library, [&] { runToEnd(runner, [&] { return runner.makeConsistent(run); }); });
}
BENCHMARK(MakeConsistentOverFloor)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
