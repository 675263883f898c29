#pragma once

// The one check that a set we wrote opens in Live 12 as if Live had saved it.

#include <filesystem>
#include <functional>
#include <string>

namespace selvy::test {

/// Adds a failure for every fatal Live 12 version rule and, when the shared tools are there,
/// every element livecheck does not know or misses (a plug-in's parameter list aside) and any
/// Id fault it counts.
void expectLive12Opens(const std::filesystem::path& set);

/// Adds a failure for every broken set invariant (except those `tolerated` accepts), every
/// fatal Live 12 version rule, and, when the shared tools are there, every element livecheck
/// does not know or misses (a plug-in's parameter list aside) and any Id fault it counts.
void expectLiveAccepts(const std::filesystem::path& set, const std::function<bool(const std::string&)>& tolerated = {});

}  // namespace selvy::test
