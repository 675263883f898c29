// Reading a three-page chart PDF against the plain text extraction of poppler's pdftotext
// -layout on the same file, in one run: the chart reader does the layout extraction and the
// chart reading on top of it.
#include "charts/ChartPdf.h"
#include "fixtures/ChartPdfFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& threePageChart()
{
    static const fs::path file = [] {
        const fs::path path = fs::temp_directory_path() / "selvy-bench-chart.pdf";
        std::vector<selvy::test::PdfFixturePage> pages;
        for (int page = 1; page <= 3; ++page) {
            std::vector<std::string> lines = {"Lanterns On The Water", "The Harbour Choir", "Key: D  Tempo: 118  Time: 4/4"};
            for (int section = 1; section <= 5; ++section) {
                lines.push_back("VERSE " + std::to_string(section));
                lines.push_back("D        G        A/C#      Bm7");
                lines.push_back("Lanterns on the water, lights along the shore");
                lines.push_back("G        D/F#     Em7       A");
                lines.push_back("Carry every sailor home to harbour evermore");
            }
            lines.push_back("Page " + std::to_string(page) + "/3");
            pages.push_back({selvy::test::linesContent(lines, 11)});
        }
        selvy::test::writeFixturePdf(path, pages);
        return path;
    }();
    return file;
}

void BM_ChartPdfRead(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(selvy::charts::parsePDF(threePageChart()));
}
BENCHMARK(BM_ChartPdfRead)->Unit(benchmark::kMillisecond);

void BM_PdftotextLayout(benchmark::State& state)
{
    const std::string command = "pdftotext -layout '" + threePageChart().string() + "' /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pdftotext is not installed (poppler-utils)");
}
BENCHMARK(BM_PdftotextLayout)->Unit(benchmark::kMillisecond);

}  // namespace
