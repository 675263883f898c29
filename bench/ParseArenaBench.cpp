// Loading the largest set of the corpus with and without the parse arena, and the parts of a
// load on their own: inflating, parsing into fresh memory, parsing into the arena. Whole
// processes (where fresh memory costs the most) are compared by tools/process-bench.py.
#include "foundation/FileError.h"
#include "liveset/ALSDocument.h"
#include "liveset/detail/Gzip.h"
#include "liveset/detail/ParseArena.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

std::filesystem::path largestSetAnywhere()
{
    std::filesystem::path best;
    std::uintmax_t bestSize = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(KESTROVA_CORPUS_DIR, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() != ".als" || !it->is_regular_file(ec)) continue;
        if (const auto size = it->file_size(ec); !ec && size > bestSize) {
            bestSize = size;
            best = it->path();
        }
    }
    return best;
}

const std::string& compressedSet()
{
    static const std::string bytes = [] {
        const std::filesystem::path file = largestSetAnywhere();
        return file.empty() ? std::string() : selvy::readFile(file);
    }();
    return bytes;
}

/// Inflates and parses the set as the loader does, inside an arena when `arena` is set.
void inflateAndParse(bool arena)
{
    const std::string& compressed = compressedSet();
    const selvy::detail::ParseArenaScope scope(arena ? selvy::detail::statedInflatedSize(compressed) * 6 : 0);
    selvy::detail::MallocBuffer xml = selvy::detail::inflateToBuffer(compressed, "bench");
    pugi::xml_document doc;
    const size_t size = xml.size;
    benchmark::DoNotOptimize(doc.load_buffer_inplace_own(xml.release(), size, selvy::kSetParseOptions, pugi::encoding_utf8));
}

void InflateLargest(benchmark::State& state)
{
    if (compressedSet().empty()) return state.SkipWithError("corpus folder absent");
    for (auto _ : state) benchmark::DoNotOptimize(selvy::detail::inflate(compressedSet(), "bench"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(selvy::detail::statedInflatedSize(compressedSet())));
}

// arena:0 is the parser on malloc (whose freed pages this loop reuses: the best case for it),
// arena:1 a fresh huge-page mapping every time, as every load in a process gets.
void InflateAndParseLargest(benchmark::State& state)
{
    if (compressedSet().empty()) return state.SkipWithError("corpus folder absent");
    for (auto _ : state) inflateAndParse(state.range(0) != 0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(selvy::detail::statedInflatedSize(compressedSet())));
}

}  // namespace

BENCHMARK(InflateLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(InflateAndParseLargest)->ArgName("arena")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
