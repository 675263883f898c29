// The waveform peak cache: the peaks of a ten-minute song of 40 stems, as the Song Library's song
// map asks for them (1,400 peaks over every stem, in the app's folder "Kestrova12/Waveforms").
// PeakCache/FirstOpen decodes every stem into a cache with nothing in it; PeakCache/SecondOpen is
// a later launch, a cache with nothing in memory over the same folder, which must read the peaks
// from disk at least 10 times faster than the first open: read its "speedup" counter (the first
// open's time over its own) and its "decodes" counter (expect 0). PeakCache/SameProcess is a
// request the memory cache answers.
//
// The 40 stems share one file's audio (hard links under 40 names), so the run writes 50 MB instead
// of 2 GB; every stem is still opened and decoded on its own. The shared audio stays in the page
// cache, so the first open here is faster than one that reads the disk: the speedup is a floor.
#include "SelvyUI/WaveformPeaks.h"
#include "preview/StemMixPlayer.h"

#include "fixtures/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using selvy::ui::WaveformPeaks;

constexpr double kSongSeconds = 600;
constexpr int kStems = 40;
constexpr int kMapPeaks = 1400;

/// Forty ten-minute stems, written once for the whole run and removed at its end.
struct BenchSong {
    fs::path folder = fs::temp_directory_path() / "kestrova-peak-cache-bench";
    fs::path support = folder / "support";
    std::vector<fs::path> stems;
    bool ready = false;

    BenchSong()
    {
        std::error_code error;
        fs::remove_all(folder, error);
        fs::create_directories(folder / "Song");
        const fs::path first = folder / "Song" / "Stem 01.wav";
        selvy::fixtures::writeAudio(first, selvy::fixtures::tone(kSongSeconds, 220, 44100, 1, 0.3f));
        stems.push_back(first);
        for (int i = 2; i <= kStems; ++i) {
            const fs::path stem = folder / "Song" / ("Stem " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".wav");
            fs::create_hard_link(first, stem, error);
            if (error) return;
            stems.push_back(stem);
        }
        ready = true;
    }
    ~BenchSong()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void forgetPeaks() const
    {
        std::error_code ignored;
        fs::remove_all(support, ignored);
    }
    std::vector<float> open(WaveformPeaks& peaks) const
    {
        return peaks.merged(stems, kMapPeaks, kSongSeconds, kestrova::preview::StemMixPlayer::waveformFolder);
    }
};

BenchSong& benchSong()
{
    static BenchSong song;
    return song;
}

double seconds(std::chrono::steady_clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

/// One first open, timed: a fresh cache over an empty folder decodes every stem.
double timeFirstOpen()
{
    const BenchSong& song = benchSong();
    song.forgetPeaks();
    WaveformPeaks peaks(song.support);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(song.open(peaks));
    return seconds(std::chrono::steady_clock::now() - start);
}

void FirstOpen(benchmark::State& state)
{
    const BenchSong& song = benchSong();
    if (!song.ready) state.SkipWithError("the stems could not be linked");
    int64_t decodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        song.forgetPeaks();
        WaveformPeaks peaks(song.support);
        state.ResumeTiming();
        benchmark::DoNotOptimize(song.open(peaks));
        decodes = peaks.fileReads();
    }
    state.counters["decodes"] = static_cast<double>(decodes);
    state.counters["stems"] = kStems;
}
BENCHMARK(FirstOpen)->Name("PeakCache/FirstOpen")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SecondOpen(benchmark::State& state)
{
    const BenchSong& song = benchSong();
    if (!song.ready) state.SkipWithError("the stems could not be linked");
    const double first = timeFirstOpen();  // leaves the peaks file on disk
    int64_t decodes = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WaveformPeaks peaks(song.support);  // a later launch: nothing in memory
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(song.open(peaks));
        total += seconds(std::chrono::steady_clock::now() - start);
        decodes += peaks.fileReads();
    }
    const double each = total / static_cast<double>(state.iterations());
    state.counters["decodes"] = static_cast<double>(decodes);
    state.counters["firstOpenMs"] = first * 1000;
    state.counters["speedup"] = each > 0 ? first / each : 0;
}
BENCHMARK(SecondOpen)->Name("PeakCache/SecondOpen")->Unit(benchmark::kMicrosecond)->UseRealTime();

void SameProcess(benchmark::State& state)
{
    const BenchSong& song = benchSong();
    if (!song.ready) state.SkipWithError("the stems could not be linked");
    WaveformPeaks peaks(song.support);
    benchmark::DoNotOptimize(song.open(peaks));
    for (auto _ : state) benchmark::DoNotOptimize(song.open(peaks));
    state.counters["decodes"] = static_cast<double>(peaks.fileReads());
}
BENCHMARK(SameProcess)->Name("PeakCache/SameProcess")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
