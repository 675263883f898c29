// Set load and write against plain inflate and deflate of the same data, in one run.
// Load (inflate + parse) should stay within 2x of inflating alone; write (serialise +
// deflate) within 1.2x of deflating the same XML alone.
#include "CorpusFiles.h"
#include "foundation/FileError.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetLimits.h"
#include "liveset/detail/Gzip.h"
#include "liveset/detail/XmlCharacters.h"
#include "support/Zlib.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

const std::filesystem::path& setFile()
{
    static const std::filesystem::path file = largestCorpusFile("als");
    return file;
}

void InflateOnly(benchmark::State& state)
{
    if (setFile().empty()) return state.SkipWithError("corpus folder absent");
    // Reading the file is part of both sides, as it is part of every load.
    for (auto _ : state) benchmark::DoNotOptimize(selvy::detail::inflate(selvy::readFile(setFile()), "bench"));
}

void LoadSet(benchmark::State& state)
{
    if (setFile().empty()) return state.SkipWithError("corpus folder absent");
    for (auto _ : state) benchmark::DoNotOptimize(selvy::ALSDocument::load(setFile()));
}

// The bound checks every load runs (depth, elements, attributes per element): one pass over
// the parsed tree, to be weighed against LoadSet.
void CheckBounds(benchmark::State& state)
{
    if (setFile().empty()) return state.SkipWithError("corpus folder absent");
    const selvy::ALSDocument document = selvy::ALSDocument::load(setFile());
    for (auto _ : state) selvy::checkSetBounds(document.xml(), "bench");
}

// The scan every load runs for characters XML does not allow: one pass over the inflated
// text, to be weighed against LoadSet.
void ScanCharacters(benchmark::State& state)
{
    if (setFile().empty()) return state.SkipWithError("corpus folder absent");
    const std::string xml = selvy::detail::inflate(selvy::readFile(setFile()), "bench");
    for (auto _ : state) benchmark::DoNotOptimize(selvy::detail::firstForbiddenXmlCharacter(xml));
}

void DeflateOnly(benchmark::State& state)
{
    if (setFile().empty()) return state.SkipWithError("corpus folder absent");
    const std::string xml = selvy::ALSDocument::load(setFile()).xmlText();
    for (auto _ : state) benchmark::DoNotOptimize(selvy::test::gzipCompress(xml));
}

void WriteSet(benchmark::State& state)
{
    if (setFile().empty()) return state.SkipWithError("corpus folder absent");
    const selvy::ALSDocument document = selvy::ALSDocument::load(setFile());
    for (auto _ : state) benchmark::DoNotOptimize(document.gzipped("bench"));
}

}  // namespace

BENCHMARK(InflateOnly);
BENCHMARK(LoadSet);
BENCHMARK(CheckBounds);
BENCHMARK(ScanCharacters);
BENCHMARK(DeflateOnly);
BENCHMARK(WriteSet);
BENCHMARK_MAIN();
