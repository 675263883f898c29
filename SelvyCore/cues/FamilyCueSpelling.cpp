/*
 * Finds the recording that plays the cue, then searches the family's list for that same file,
 * since the names themselves may differ.
 */
#include "cues/FamilyCueSpelling.h"

#include "packs/GuidePackIndex.h"

namespace selvy::GuidePack {

std::string canonicalName(const GuidePackIndex& pack, std::string_view cue, std::string_view family)
{
    const auto file = pack.sampleURL(cue, family);
    if (!file) return std::string(cue);
    for (const auto& entry : pack.cueList(family)) {
        if (entry.url == *file) return entry.name;
    }
    return std::string(cue);
}

}  // namespace selvy::GuidePack
