// Building the bundled sample song (a MultiTracks download of 20 s, and the same at 240 s and
// 300 s: six stems, meter change, four sections) against the least any build must do: copying
// its stems and analysing its guide stem. Both are timed in the same run, alternately, so the
// ratio is not skewed by a cold or warm disk cache. Targets: build_ms ≤ 1.3 × copy_analysis_ms
// for the 20 s song, ≤ 1.1 × for the five-minute one. template_io_ms is the part no song can
// shorten: loading the track template and saving a set of its size.
#include "songbuild/DownloadBuild.h"
#include "fixtures/DownloadFixture.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "songbuild/BuildGuideAnalysis.h"
#include "racks/GuideStemAnalysis.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void BuildVersusCopyAndAnalysis(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("kestrova-buildbench-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "downloads");
    fs::create_directories(root / "User Library");
    selvy::fixtures::DownloadSpec spec;
    spec.folderName = "Morning Light - Harbor Choir - G - 72 BPM";
    spec.seconds = static_cast<double>(state.range(0));
    spec.locators = {{0, "Intro"}, {8, "Verse 1"}, {16, "Chorus"}, {20, "Bridge"}};
    const selvy::fixtures::Download download = selvy::fixtures::writeDownload(root / "downloads", spec);
    const std::vector<selvy::liveset::TimedName> sections = {{selvy::music::BeatPosition::fromBeats(8), "Verse 1"}, {selvy::music::BeatPosition::fromBeats(16), "Chorus"}, {selvy::music::BeatPosition::fromBeats(20), "Bridge"}};

    selvy::songbuild::DownloadBuild job;
    job.downloadSet = download.set;
    job.settings.templateSet = selvy::MultiTracksImporter::tracksTemplateURL();
    job.settings.libraryFolder = root / "Library";
    job.settings.meta = {.title = "Morning Light", .artist = "Harbor Choir", .key = "G", .bpm = 72, .timeSig = "4/4"};
    selvy::songbuild::BuildServices services;
    services.userLibrary = root / "User Library";
    services.analyzeGuideStem = selvy::songbuild::guideStemAnalyzer({});

    double buildTotal = 0;
    double baselineTotal = 0;
    double templateTotal = 0;
    for (auto _ : state) {
        // The fixed part of every build: reading the track template and saving a set of its size.
        templateTotal += millisecondsOf([&] { selvy::ALSDocument::load(job.settings.templateSet).write(root / "Template copy.als"); });
        fs::remove_all(root / "Library");
        buildTotal += millisecondsOf([&] { benchmark::DoNotOptimize(selvy::songbuild::buildFromMultiTracks(job, services)); });

        fs::remove_all(root / "Copy");
        baselineTotal += millisecondsOf([&] {
            fs::create_directories(root / "Copy");
            for (const auto& entry : fs::directory_iterator(download.stems))
                if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
                    fs::copy_file(entry.path(), root / "Copy" / entry.path().filename());
            benchmark::DoNotOptimize(
                selvy::racks::guideCues(root / "Copy" / "Guide.wav", {{0, 72}, {4, 96}}, sections, {{0, 201}, {8, 302}}, {}));
        });
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = buildTotal / n;
    state.counters["copy_analysis_ms"] = baselineTotal / n;
    state.counters["template_io_ms"] = templateTotal / n;
    state.counters["ratio"] = baselineTotal > 0 ? buildTotal / baselineTotal : 0;
    fs::remove_all(root);
}
BENCHMARK(BuildVersusCopyAndAnalysis)->Arg(20)->Arg(240)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
