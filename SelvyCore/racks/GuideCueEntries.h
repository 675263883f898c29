#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// The cues a stem-folder build lays on the "+GUIDE" lane, one entry each: the name as the
/// naming family's sample spells it and the recording the cue plays.
namespace selvy::racks {

/// One cue for the guide lane.
struct GuideCueEntry {
    std::string name;
    double beat = 0;  // cue beats of the job and of the guide analysis, stored and heard as numbers
    std::optional<std::filesystem::path> recording;
    bool operator==(const GuideCueEntry&) const = default;
};

/// Where a guide cue entry takes its name and recording from; absent packs and empty
/// families are simply not asked.
struct GuideCueSources {
    const GuidePackIndex* namingPack = nullptr;
    std::string namingFamily;
    /// Upper-case cue name → recording; asked before the recording pack.
    std::map<std::string, std::filesystem::path> overrides;
    const GuidePackIndex* recordingPack = nullptr;
    std::string recordingFamily;
};

/// Appends the entry of a cue at a beat. Name: the base name of the naming family's recording
/// of the cue, else the cue name. Recording: the override under the upper-cased cue name, else
/// under its `canonicalCueName`, else the recording family's recording of the cue, else none.
/// Every lookup uses the cue name as given.
void appendGuideCueEntry(std::string_view cueName, std::vector<GuideCueEntry>& entries, double beat,  // cue beats of the job and of the guide analysis, stored and heard as numbers
                         const GuideCueSources& sources);

}  // namespace selvy::racks
