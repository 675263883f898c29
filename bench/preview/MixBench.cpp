// The preview mix: rendering the mix of six four-minute stems (four stereo at 44.1 kHz, two mono at
// 48 kHz that are resampled) must run at least 100 times faster than real time on one core; read
// the realtime counter of Preview/StemMix. A cache hit must cost one stamp (stat) per stem and a
// hash: Preview/CacheHit counts the stamps the key reads per hit (expect 6); beyond them a hit stats
// the mix file once and sets its modification time.
#include "preview/MixCache.h"
#include "preview/Mixdown.h"

#include "fixtures/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrova::preview::FileStamp;
using kestrova::preview::MixCache;

constexpr double kStemSeconds = 240;

/// Six four-minute stems, written once for the whole run and removed at its end.
struct BenchStems {
    fs::path folder = fs::temp_directory_path() / "kestrova-preview-bench";
    std::vector<fs::path> stems;

    BenchStems()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder / "Song");
        const double frequencies[] = {110, 220, 330, 440, 550, 660};
        for (int i = 0; i < 6; ++i) {
            const bool mono = i >= 4;
            const fs::path stem = folder / "Song" / ("Stem " + std::to_string(i + 1) + ".wav");
            selvy::fixtures::writeAudio(stem, selvy::fixtures::tone(kStemSeconds, frequencies[i], mono ? 48000 : 44100, mono ? 1 : 2, 0.1f));
            stems.push_back(stem);
        }
    }
    ~BenchStems()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

BenchStems& benchStems()
{
    static BenchStems stems;
    return stems;
}

void StemMix(benchmark::State& state)
{
    const BenchStems& data = benchStems();
    const fs::path mix = data.folder / "mix.m4a";
    for (auto _ : state) {
        if (!kestrova::preview::renderStemMix(data.stems, mix)) state.SkipWithError("the mix failed");
    }
    state.counters["realtime"] =
        benchmark::Counter(kStemSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MiB"] = static_cast<double>(fs::file_size(mix)) / 1048576.0;
}
BENCHMARK(StemMix)->Name("Preview/StemMix")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void CacheHit(benchmark::State& state)
{
    const BenchStems& data = benchStems();
    std::atomic<int64_t> stamps{0};
    MixCache cache(data.folder / "support", [&](const fs::path& file) {
        ++stamps;
        return kestrova::preview::statFileStamp(file);
    });
    if (!cache.renderedMix(data.stems)) state.SkipWithError("the first render failed");
    stamps = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cache.renderedMix(data.stems));
    state.counters["stamps_per_hit"] = static_cast<double>(stamps.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(CacheHit)->Name("Preview/CacheHit")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
