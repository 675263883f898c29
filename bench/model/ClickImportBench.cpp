// The Sections tab's click import of a 10-minute click recording (44.1 kHz stereo WAV at
// 120 bpm, bar 1 on hit 5): reading it into hits and tempo, taking the analysis in and applying
// it in both tempo modes. Also the crop sheet's read of 8 s either side of a cue near the end of
// a 10-minute guide, which must not decode the minutes before it.
#include "fixtures/AudioFixtures.h"
#include "sections/SectionsClickImport.h"
#include "sections/SectionsCrop.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace sections = kestrova::sections;

struct TenMinuteRecording {
    TenMinuteRecording()
    {
        folder = fs::temp_directory_path() / ("kestrova-clickbench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        file = folder / "Click.wav";
        selvy::fixtures::writeAudio(file, selvy::fixtures::clicks(600, selvy::TempoMap::constant(120), 44100, 2));
    }
    ~TenMinuteRecording()
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    fs::path folder;
    fs::path file;
};

const TenMinuteRecording& recording()
{
    static const TenMinuteRecording made;
    return made;
}

void ClickImportTenMinutes(benchmark::State& state)
{
    const fs::path& click = recording().file;
    const auto mode = state.range(0) == 0 ? sections::ClickTempoMode::followClick : sections::ClickTempoMode::normalize;
    std::size_t hits = 0;
    for (auto _ : state) {
        kestrova::ConvertJob job;
        job.isManual = true;
        const sections::ClickAnalysisResult analysed = sections::analyzeClickRecording(click, sections::ClickSubdivision::quarter);
        sections::ClickImport import;
        import.source = click;
        import.mode = mode;
        sections::takeClickAnalysis(import, click, analysed.analysis, job);
        import.startIndex = 4;
        benchmark::DoNotOptimize(sections::applyClickImport(import, job));
        hits = import.onsets.size();
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(ClickImportTenMinutes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void CropSheetLoadNearTheEnd(benchmark::State& state)
{
    const fs::path& guide = recording().file;
    for (auto _ : state) {
        sections::CropSheet sheet = sections::makeCropSheet(guide, 590, 592, "OUTRO", 1180, 120, sections::recordingSeconds(guide));
        sections::takeCropWaveform(sheet, sections::loadCropWaveform(sheet));
        benchmark::DoNotOptimize(sheet.peaks.data());
    }
}
BENCHMARK(CropSheetLoadNearTheEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
