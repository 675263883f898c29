/*
 * Builds the record of one spoken cue by asking the optional sources for a display name and a
 * recording independently of each other, so either may come from a pack while the other falls
 * back.
 */
#include "racks/GuideCueEntries.h"

#include "foundation/Text.h"
#include "cuenames/CueNames.h"
#include "packs/GuidePackIndex.h"

namespace selvy::racks {

namespace fs = std::filesystem;

void appendGuideCueEntry(std::string_view cueName, std::vector<GuideCueEntry>& entries, double beat,
                         const GuideCueSources& sources)
{
    std::string name(cueName);
    if (sources.namingPack && !sources.namingFamily.empty())
        if (const auto file = sources.namingPack->sampleURL(cueName, sources.namingFamily)) name = file->stem().string();

    std::optional<fs::path> recording;
    // The first hit wins, so an override under the upper-cased spelling beats one under the
    // canonical spelling.
    for (const std::string& key : {Text::upper(cueName), cuenames::canonicalCueName(cueName)}) {
        if (const auto found = sources.overrides.find(key); found != sources.overrides.end()) {
            recording = found->second;
            break;
        }
    }
    // Asked only when no override matched.
    if (!recording && sources.recordingPack && !sources.recordingFamily.empty())
        recording = sources.recordingPack->sampleURL(cueName, sources.recordingFamily);

    entries.push_back(GuideCueEntry{std::move(name), beat, std::move(recording)});
}

}  // namespace selvy::racks
