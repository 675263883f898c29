#pragma once

#include "liveset/OpenSet.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvy::sources {

class KeptSets;

/// What a MultiTracks download says about its song before anyone edits it.
struct DownloadFacts {
    bool multiTracksSet = true;             ///< the set reads as a MultiTracks download's
    std::vector<std::string> stems{};       ///< the playback stems, in the order the set plays them
    std::set<std::string> unpitched{};      ///< stems that must not be transposed (drums, loops, ...)
    std::vector<std::string> sectionNames{};  ///< the named locators, by beat, upper-cased ("COUNT-IN" for "Count Off")
    std::vector<double> sectionBeats{};
    std::optional<std::string> timeSig{};   ///< the set's own meter; none when it cannot be read
    bool operator==(const DownloadFacts&) const = default;
};

/// The facts of a download whose set is open: everything is read from `set` (its file is not
/// opened again) and from the listing of the "MultiTracks" folder of `songFolder`. Never throws.
DownloadFacts readDownloadFacts(const SetView& set, const std::filesystem::path& songFolder);

/// The facts of a download, its set read once: through `kept` when given, which keeps the
/// set's bytes for the build. A set that cannot be read gives its stems in name order, no
/// sections and no meter, and is judged by its name alone. Never throws.
DownloadFacts readDownloadFacts(const std::filesystem::path& songFolder, const std::filesystem::path& setFile,
                                KeptSets* kept = nullptr);

}  // namespace selvy::sources
