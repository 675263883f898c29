#pragma once

#include "foundation/Environment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Built songs for merge tests: a generated MultiTracks download (stems, tempo and meter
/// automation, locators) built by our own song build, so a merge test starts from exactly what
/// the set-list builder merges.
namespace selvy::fixtures {

struct BuiltSongSpec {
    std::string title = "Song";
    /// Tempo events (beat, bpm): the first is the song's starting tempo.
    std::vector<std::pair<double, double>> tempo = {{0, 120}};
    /// Meter events (beat, Live code): 201 is 4/4, 302 is 6/8.
    std::vector<std::pair<double, int64_t>> meter = {{0, 201}};
    /// Locators (beat, name); a first "Count Off" is named after the song by the merge.
    std::vector<std::pair<double, std::string>> locators = {{0, "Count Off"}, {4, "Verse"}, {12, "Chorus"}};
    double seconds = 12;
    std::optional<std::string> key;
    /// When set, the built set's first return plays to this output (a return target of its own).
    std::optional<std::string> returnTarget;
};

/// Builds the song into `folder` (download, library and built set below it) and answers the
/// built set. Throws what the build throws.
std::filesystem::path buildSongSet(const std::filesystem::path& folder, const BuiltSongSpec& spec, const Environment& environment);

}  // namespace selvy::fixtures
