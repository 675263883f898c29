#pragma once

// Built songs shared by the benchmarks that merge them, made once per run.

#include "fixtures/BuiltSongFixtures.h"
#include "foundation/Environment.h"
#include "foundation/UserDefaults.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace selvy::bench {

/// Five distinct songs of 20 seconds (100 to 120 BPM) built by our own song build into a
/// temporary folder that goes when the run ends; a list of N songs takes them in turn.
struct BenchSongs {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> sets;
    InMemoryDefaults defaults;
    Environment environment;

    BenchSongs()
    {
        folder = std::filesystem::temp_directory_path() / ("kestrova-merge-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        environment.userLibrary = folder / "User Library";
        environment.defaults = &defaults;
        for (int i = 0; i < 5; ++i) {
            fixtures::BuiltSongSpec spec;
            spec.title = "Song " + std::to_string(i + 1);
            spec.tempo = {{0, 100.0 + 5 * i}};
            spec.seconds = 20;
            sets.push_back(fixtures::buildSongSet(folder / spec.title, spec, environment));
        }
    }
    ~BenchSongs()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    BenchSongs(const BenchSongs&) = delete;
    BenchSongs& operator=(const BenchSongs&) = delete;

    /// `count` sets, the five songs in turn.
    std::vector<std::filesystem::path> list(int64_t count) const
    {
        std::vector<std::filesystem::path> chosen;
        for (int64_t i = 0; i < count; ++i) chosen.push_back(sets[static_cast<size_t>(i) % sets.size()]);
        return chosen;
    }
};

/// The songs of this run, built on first use.
inline const BenchSongs& benchSongs()
{
    static const BenchSongs built;
    return built;
}

}  // namespace selvy::bench
