// The preview player's own work: summing mix, click and guide on the output's pull (read the
// realtime counter of Preview/MixerPull: how many seconds of audio one second of one core
// mixes), decoding a four-minute stereo mix for playing (Preview/DecodeMix, realtime counter
// again) and laying the bar grid of a long song (Preview/BarGrid).
#include "preview/ClickLane.h"
#include "preview/MixFile.h"
#include "preview/PreviewMixer.h"

#include "fixtures/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kestrova::preview;

std::shared_ptr<const AudioClip> silentClip(double seconds, int channels)
{
    const auto frames = static_cast<std::size_t>(seconds * PreviewMixer::rate);
    return std::make_shared<const AudioClip>(AudioClip{PreviewMixer::rate, channels, std::vector<float>(frames * channels, 0.1f)});
}

void mixerPull(benchmark::State& state)
{
    const auto block = static_cast<int64_t>(state.range(0));
    PreviewMixer mixer;
    const auto mix = silentClip(240, 2);
    const auto click = silentClip(240, 1);
    std::vector<float> out(static_cast<std::size_t>(block * 2));
    int64_t frames = 0;
    for (auto _ : state) {
        if (mixer.clock() + block > mix->frames()) {
            state.PauseTiming();
            mixer.schedule(Voice::mix, mix, 0, mixer.clock());
            mixer.schedule(Voice::click, click, 0, mixer.clock());
            mixer.schedule(Voice::guide, click, 0, mixer.clock());
            state.ResumeTiming();
        }
        mixer.render(out.data(), block);
        benchmark::DoNotOptimize(out.data());
        frames += block;
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(frames) / PreviewMixer::rate, benchmark::Counter::kIsRate);
}
BENCHMARK(mixerPull)->Name("Preview/MixerPull")->Arg(512)->Arg(4096);

void decodeMix(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / "kestrova-player-bench";
    fs::create_directories(folder);
    const fs::path file = folder / "mix.wav";
    selvy::fixtures::writeAudio(file, selvy::fixtures::tone(240, 220, 44100, 2, 0.1f));
    double seconds = 0;
    for (auto _ : state) {
        const auto clip = MixFile::decodeMix(file);
        benchmark::DoNotOptimize(clip);
        seconds += clip ? clip->seconds() : 0;
    }
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(decodeMix)->Name("Preview/DecodeMix")->Unit(benchmark::kMillisecond);

void barGrid(benchmark::State& state)
{
    // A ten-minute song with a tempo change every 16 beats and a meter change every 64.
    std::vector<ClickLane::TempoStep> tempo;
    std::vector<ClickLane::MeterStep> meters{{0, 4, 4}};
    for (int beat = 0; beat < 1200; beat += 16) tempo.push_back({static_cast<double>(beat), 100.0 + beat % 40});
    for (int beat = 64; beat < 1200; beat += 64) meters.push_back({static_cast<double>(beat), beat % 128 ? 3 : 4, 4});
    for (auto _ : state) benchmark::DoNotOptimize(ClickLane::barGrid(4, 4, meters, tempo, -8, 1200));
}
BENCHMARK(barGrid)->Name("Preview/BarGrid")->Unit(benchmark::kMicrosecond);

}  // namespace
