#pragma once

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy {

/// How a set's guide lanes (the top-level control lanes named "+GUIDE…", "+LOOPGUIDE…" or
/// "+JUMPGUIDE…") are voiced. In one song they must agree: every one hosts AbleSet's Cues
/// plug-in and none a Drum Rack, or every one a Drum Rack and none the plug-in.
struct GuideLaneReport {
    struct Lane {
        std::string name;
        bool hostsPlugin = false;
        bool hostsRack = false;
        bool operator==(const Lane&) const = default;
    };

    /// The guide lanes in document order; empty when the set has none.
    std::vector<Lane> lanes;
    /// "AbleSet Cues", "drum rack", "mixed", "audio" (no guide lanes but an audio track named
    /// like a guide) or "none".
    std::string shape = "none";
    /// One sentence per break of the rule; empty when the lanes agree.
    std::vector<std::string> violations;

    bool operator==(const GuideLaneReport&) const = default;

    /// The report of a parsed set; shape "none" for a root without `LiveSet` or `Tracks`.
    static GuideLaneReport inspect(pugi::xml_node root);
    /// The report of a set file; absent when it cannot be read, inflated or parsed.
    static std::optional<GuideLaneReport> inspect(const std::filesystem::path& setFile);
};

}  // namespace selvy
