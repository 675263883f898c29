#pragma once

// The corpus sets and the structure checker's findings by context.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace selvy::test {

/// Every set (".als") of the corpus, Live 11 and Live 12 alike, sorted; none without it.
std::vector<std::filesystem::path> corpusSets();

/// The distinct contexts livecheck reports under `kind` ("unknown" or "missing"), from its
/// examples (the first fifteen).
std::vector<std::string> livecheckContexts(const std::filesystem::path& set, const std::string& model, const std::string& kind);

/// The one context the checker reports missing on the sets we write: Live lists a plug-in's
/// parameters as the plug-in reports them when it loads it, so a set that names the AbleSet Cues
/// plug-in without having loaded it has none, and the reference sets, whose plug-ins were all
/// loaded, always have some.
bool isPluginParameterList(std::string_view context);

}  // namespace selvy::test
