// The merge's whole-set Id passes and the set invariant checker over the biggest Live 12 set
// of the corpus, weighed against loading that set once: each pass is one or two walks of the
// tree, so each should cost a fraction of a load, and none may grow faster than the set.
#include "CorpusFiles.h"
#include "liveset/ALSDocument.h"
#include "merger/ALSMergerIdPasses.h"
#include "merger/ALSMergerIds.h"
#include "merger/SetInvariants.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

std::filesystem::path biggestLive12Set() { return largestCorpusFile("live12", ".als"); }

const selvy::ALSDocument* biggestSet()
{
    static const std::unique_ptr<selvy::ALSDocument> document = [] {
        const std::filesystem::path file = biggestLive12Set();
        return file.empty() ? nullptr : std::make_unique<selvy::ALSDocument>(selvy::ALSDocument::load(file));
    }();
    return document.get();
}

void LoadBiggestSet(benchmark::State& state)
{
    const std::filesystem::path file = biggestLive12Set();
    if (file.empty()) return state.SkipWithError("corpus folder absent");
    for (auto _ : state) benchmark::DoNotOptimize(selvy::ALSDocument::load(file));
}

// The passes edit the tree, so each iteration loads a fresh one with the clock stopped.
void CompactAndDedupeIds(benchmark::State& state)
{
    const std::filesystem::path file = biggestLive12Set();
    if (file.empty()) return state.SkipWithError("corpus folder absent");
    for (auto _ : state) {
        state.PauseTiming();
        selvy::ALSDocument document = selvy::ALSDocument::load(file);
        // Spread the Ids out as the song offsets do, so the compaction has work to do.
        selvy::ALSMerger::offsetSongIds(document.root(), 1'000'000);
        state.ResumeTiming();
        selvy::ALSMerger::compactIds(document.root());
        int64_t counter = 1'000'000'000;
        selvy::ALSMerger::dedupeIds(document.root(), counter);
        benchmark::DoNotOptimize(counter);
        state.PauseTiming();
        {
            const selvy::ALSDocument gone = std::move(document);
        }
        state.ResumeTiming();
    }
}

void CheckInvariants(benchmark::State& state)
{
    if (!biggestSet()) return state.SkipWithError("corpus folder absent");
    for (auto _ : state)
        benchmark::DoNotOptimize(selvy::ALSMerger::setInvariantViolations(biggestSet()->root(), {.checkFiles = false}));
}

}  // namespace

BENCHMARK(LoadBiggestSet)->Unit(benchmark::kMillisecond);
BENCHMARK(CompactAndDedupeIds)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckInvariants)->Unit(benchmark::kMillisecond);
