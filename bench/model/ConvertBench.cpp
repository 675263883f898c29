// The converter's everyday job. ScanDownloads: adding a folder of 500 generated downloads (one
// in ten zipped, every fifth one folder deeper, as downloads arrive) until its jobs are listed
// with their meters read; target under 1 s. ConvertRun: one Convert of 8 songs against building
// the same 8 one at a time (`buildSong`, as `kestrova build` runs it, without its process start);
// target run_ms ≤ 1.1 × singles_ms.
#include "convert/SongBuild.h"
#include "fixtures/ArchiveFixture.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/UserDefaults.h"
#include "shell/ConverterModel.h"
#include "packs/GuidePack.h"

#include <QApplication>

#include "../BenchTiming.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void runUntil(const std::function<bool()>& done)
{
    // Sleeps until the model posts its next result, as the app's event loop does.
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

selvy::fixtures::DownloadSpec smallSpec(const std::string& name, double seconds)
{
    selvy::fixtures::DownloadSpec spec;
    spec.folderName = name;
    spec.seconds = seconds;
    spec.finderLitter = false;
    spec.stems = {{"Click.wav", selvy::fixtures::FixtureStem::Sound::clicks, 0},
                  {"Guide.wav", selvy::fixtures::FixtureStem::Sound::cues, 0},
                  {"Drums.wav", selvy::fixtures::FixtureStem::Sound::tone, 110},
                  {"Bass.wav", selvy::fixtures::FixtureStem::Sound::tone, 55}};
    return spec;
}

struct ModelHost {
    explicit ModelHost(const fs::path& root)
    {
        fs::create_directories(root / "User Library");
        defaults.set(selvy::GuidePack::userLibraryDefaultsKey, (root / "User Library").string());
        // Guides are listened to, not transcribed, on both sides: `kestrova build` without --speech.
        defaults.set("ks12.asrEngine", "audio");
        kestrova::ConverterServices services;
        services.defaults = &defaults;
        services.installStockPacks = false;
        services.watchSoundLibrary = false;
        model = std::make_unique<kestrova::ConverterModel>(std::move(services));
        model->settings().setDestination(root / "Library");
    }
    selvy::InMemoryDefaults defaults;
    std::unique_ptr<kestrova::ConverterModel> model;
};

void ScanDownloads(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("kestrova-scanbench-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path downloads = root / "Downloads";
    const auto count = static_cast<int>(state.range(0));
    // One real download is written; the others are copies of it under their own names.
    const auto model = selvy::fixtures::writeDownload(root / "staging", smallSpec("Model Song - Band - C - 120 BPM", 0.5));
    for (int i = 0; i < count; ++i) {
        const std::string name = "Song " + std::to_string(i) + " - Band - F#m - " + std::to_string(60 + i % 80) + " BPM";
        const fs::path parent = i % 5 == 0 ? downloads / ("Artist " + std::to_string(i)) : downloads;
        fs::create_directories(parent);
        fs::copy(model.folder, parent / name, fs::copy_options::recursive);
        if (i % 10 == 1) {
            selvy::fixtures::zipFolder(downloads / (name + ".zip"), parent / name);
            fs::remove_all(parent / name);
        }
    }
    double total = 0;
    size_t jobs = 0;
    for (auto _ : state) {
        ModelHost host(root);
        total += millisecondsOf([&] {
            host.model->sources().addSourceFolder(downloads);
            runUntil([&] { return !host.model->sources().scanningInput(); });
            runUntil([&] {
                for (const auto& job : host.model->jobs().list())
                    if (!job.loaded) return false;
                return true;
            });
        });
        jobs = host.model->jobs().list().size();
    }
    state.counters["scan_ms"] = total / static_cast<double>(state.iterations());
    state.counters["jobs"] = static_cast<double>(jobs);
    state.counters["offered_zips"] = static_cast<double>(count / 10);
    fs::remove_all(root);
}
BENCHMARK(ScanDownloads)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void ConvertRun(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("kestrova-convertbench-" + std::to_string(getpid()));
    fs::remove_all(root);
    const auto songs = static_cast<int>(state.range(0));
    std::vector<selvy::fixtures::Download> written;
    for (int i = 0; i < songs; ++i)
        written.push_back(selvy::fixtures::writeDownload(root / "Downloads",
                                                         smallSpec("Song " + std::to_string(i) + " - Band - G - 72 BPM", 20)));
    double runTotal = 0, singlesTotal = 0;
    const auto runOnce = [&] {
        fs::remove_all(root / "Library");
        ModelHost host(root);
        host.model->sources().addSourceFolder(root / "Downloads");
        runUntil([&] { return !host.model->sources().scanningInput(); });
        runUntil([&] {
            for (const auto& job : host.model->jobs().list())
                if (!job.loaded) return false;
            return true;
        });
        runTotal += millisecondsOf([&] {
            host.model->convertRun().convert();
            runUntil([&] { return !host.model->convertRun().converting(); });
        });
    };
    const auto singlesOnce = [&] {
        fs::remove_all(root / "Library");
        ModelHost host(root);
        const selvy::Environment environment = host.model->buildEnvironment();
        singlesTotal += millisecondsOf([&] {
            // The choices a Convert passes for each song, as `kestrova build` is given them.
            for (size_t i = 0; i < written.size(); ++i)
                selvy::convert::buildSong({.source = written[i].set,
                                           .libraryFolder = root / "Library",
                                           .title = "Song " + std::to_string(i),
                                           .artist = "",
                                           .key = "Gmaj",
                                           .bpm = 72,
                                           .timeSig = "4/4"},
                                          environment);
        });
    };
    // Alternately first, so neither side always meets a cold disk cache.
    bool runFirst = true;
    for (auto _ : state) {
        if (runFirst) {
            runOnce();
            singlesOnce();
        } else {
            singlesOnce();
            runOnce();
        }
        runFirst = !runFirst;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["run_ms"] = runTotal / iterations;
    state.counters["singles_ms"] = singlesTotal / iterations;
    state.counters["ratio"] = runTotal / singlesTotal;
    fs::remove_all(root);
}
BENCHMARK(ConvertRun)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The Sections paint benchmarks draw a widget: an application with widgets, on no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
