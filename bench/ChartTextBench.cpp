// Reading typed chord charts: a chart under the 1 MB cap must read in well under a second in
// every layout, so the time must grow with the text, not with its square. Each layout is timed
// at sizes four times apart; `Complexity` reports the fit (it should say N, not N^2).
#include "charts/ChartText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

/// A chord row and a lyric under it, each about `bytes` long: one chord over every word.
std::string longRows(size_t bytes)
{
    std::string chords;
    std::string lyric;
    while (lyric.size() < bytes) {
        chords += "Em7    ";
        lyric += "lantern ";
    }
    return chords + "\n" + lyric + "\n";
}

/// A text chart of no known producer whose one verse has a chord row and lyric of `bytes`.
std::string textChartLongRows(size_t bytes) { return "Morning Light\nKey: G\n\nVerse 1\n" + longRows(bytes); }

/// Chord rows stacked over one lyric, `bytes` of them in all.
std::string textChartStackedRows(size_t bytes)
{
    std::string text = "Morning Light\nKey: G\n\nVerse 1\n";
    const std::string row = "G       C       D/F#    Em      C       G       D       G\n";
    while (text.size() < bytes) text += row;
    return text + "Morning light is breaking over the hills of gold and on and on\n";
}

/// A SongSelect chart (its "CCLI" line says so) with a chord line and lyric of `bytes`.
std::string songSelectLongRows(size_t bytes)
{
    return "Morning Light\n[Harbour Choir]\nKey - G\n\nVerse 1\n" + longRows(bytes) + "\nCCLI Song # 1234567\n";
}

template <std::string (*Make)(size_t)>
void readChart(benchmark::State& state)
{
    const std::string text = Make(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(selvy::charts::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

void BM_TextChartLongRows(benchmark::State& state) { readChart<textChartLongRows>(state); }
void BM_TextChartStackedRows(benchmark::State& state) { readChart<textChartStackedRows>(state); }
void BM_SongSelectLongRows(benchmark::State& state) { readChart<songSelectLongRows>(state); }

BENCHMARK(BM_TextChartLongRows)->RangeMultiplier(4)->Range(4 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TextChartStackedRows)->RangeMultiplier(4)->Range(4 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SongSelectLongRows)->RangeMultiplier(4)->Range(4 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
