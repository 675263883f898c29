// Loading one family into the Cue Library from a pack of 30 families, each with a recording of
// every vocabulary cue (a fifth of them the user's own) and answers for a few cues.
//   GuidePackIndexBuild    one scan of the pack: the floor of every load
//   CueLibraryLoadFamily   a whole load with a compare family: the scan, the answers, 79
//                          vocabulary rows and one row per cue of the compare family
//   CueLibraryLineUp       the same load over an index already built: what a load adds to the scan
// The target: a load costs at most 1.5 times the scan. On a busy machine compare them with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=10.
#include "cuenames/GuideCueVocabulary.h"
#include "packs/CueLibraryLoader.h"
#include "packs/FamilyAliases.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int familyCount = 30;

struct PackOfFamilies {
    fs::path userLibrary;
    fs::path root;

    PackOfFamilies()
    {
        userLibrary = fs::temp_directory_path() / ("cue-library-bench-" + std::to_string(::getpid()));
        root = selvy::GuidePack::guideSamplesFolderURL(userLibrary);
        for (int f = 0; f < familyCount; ++f) {
            const std::string family = "Vendor " + std::to_string(f / 10) + "/Voice " + std::to_string(f);
            int n = 0;
            for (const auto* list : {&selvy::GuideCueVocabulary::sections(), &selvy::GuideCueVocabulary::performance(),
                                     &selvy::GuideCueVocabulary::counts()})
                for (const std::string& cue : *list) {
                    const fs::path folder = root / family / (++n % 5 == 0 ? "_Imported" : "MAIN");
                    fs::create_directories(folder);
                    std::ofstream(folder / (cue + ".wav")) << "RIFF";
                }
            selvy::GuidePack::setAlias(family, "VERSE 6", "VERSE", userLibrary);
            selvy::GuidePack::setAlias(family, "TAG 2", "TAG", userLibrary);
        }
    }
    ~PackOfFamilies()
    {
        std::error_code ec;
        fs::remove_all(userLibrary, ec);
    }
};

const PackOfFamilies& pack()
{
    static const PackOfFamilies made;
    return made;
}

void GuidePackIndexBuild(benchmark::State& state)
{
    const PackOfFamilies& p = pack();
    for (auto _ : state) benchmark::DoNotOptimize(selvy::GuidePackIndex::build(p.root));
}
BENCHMARK(GuidePackIndexBuild)->Unit(benchmark::kMillisecond);

void CueLibraryLoadFamily(benchmark::State& state)
{
    const PackOfFamilies& p = pack();
    for (auto _ : state)
        benchmark::DoNotOptimize(selvy::CueLibrarySheet::loadFamily(p.root, "Vendor 1/Voice 12", "Vendor 2/Voice 25", p.userLibrary));
}
BENCHMARK(CueLibraryLoadFamily)->Unit(benchmark::kMillisecond);

void CueLibraryLineUp(benchmark::State& state)
{
    const PackOfFamilies& p = pack();
    const std::optional<selvy::GuidePackIndex> index = selvy::GuidePackIndex::build(p.root);
    const auto aliases = selvy::GuidePack::aliases("Vendor 1/Voice 12", p.userLibrary);
    for (auto _ : state)
        benchmark::DoNotOptimize(selvy::CueLibrarySheet::loadFamily(*index, "Vendor 1/Voice 12", "Vendor 2/Voice 25", aliases));
}
BENCHMARK(CueLibraryLineUp)->Unit(benchmark::kMillisecond);

}  // namespace
