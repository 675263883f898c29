/*
 * Reads and writes the stem entries of `job.warpModes` and turns them into chip text; a lookup
 * goes from stem to number to name, so a missing entry and an unlisted number both read "Complex".
 */
#include "sections/SectionsWarp.h"

namespace kestrova::sections {

std::string_view warpModeName(int64_t mode)
{
    for (const WarpMode& offered : warpModes)
        if (offered.number == mode) return offered.name;
    return "Complex";
}

int64_t warpModeOf(const ConvertJob& job, const std::string& stem)
{
    // Looks up with find, since reading a stem's mode must not add an entry.
    const auto found = job.warpModes.find(stem);
    return found == job.warpModes.end() ? defaultWarpMode : found->second;
}

std::string warpChipText(const ConvertJob& job, const std::string& stem)
{
    return stem + ": " + std::string(warpModeName(warpModeOf(job, stem)));
}

bool showsWarpRow(const ConvertJob& job) { return job.isManual && !job.warpMarkers.empty(); }

void setWarpMode(ConvertJob& job, const std::string& stem, int64_t mode) { job.warpModes[stem] = mode; }

void setAllWarpModes(ConvertJob& job, int64_t mode)
{
    for (const std::string& stem : job.stems) job.warpModes[stem] = mode;
}

}  // namespace kestrova::sections
