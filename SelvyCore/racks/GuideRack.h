#pragma once

#include "foundation/NamedFile.h"
#include "packs/SoundLibrary.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class ALSDocument;
class GuidePackIndex;
}

/// Refilling the guide Drum Racks that a set's guide lanes carry with one guide family: the
/// family's cues in cue-group order, one pad and one slot clip each, spare pads blanked, and
/// the lanes finished. Pads and slots come with the set; none are created. Saves nothing and
/// throws nothing.
namespace selvy::racks {

/// One cue of the family, in rack order.
struct RackCue {
    std::string name;               ///< as the family lists it
    std::filesystem::path recording;
    int64_t group = 0;              ///< index of its cue group; the number of groups when in none
    int64_t order = 0;              ///< index within that group's cues; the largest integer when in none
    int64_t number = 0;             ///< `cueNumber` of the name
    int64_t color = 13;             ///< the group's colour; 13 when in none
    bool operator==(const RackCue&) const = default;
};

/// The family's cues ordered by cue group, place in the group, trailing number, then name in
/// Finder order; cues in no group last. A group cue with a number of its own ("VERSE 2")
/// matches nothing; "VERSE" covers "Verse", "Verse 1" and "Verse 2".
std::vector<RackCue> rackCueOrder(const std::vector<GuidePack::NamedFile>& familyCues,
                                  const std::vector<SoundLibrary::CueGroup>& groups);

/// Refills the rack of every "+GUIDE", "+LOOPGUIDE" and "+JUMPGUIDE" track from the family:
/// cue i goes to the pad that the lane's i-th cue slot clip plays (then to free pads), the pad
/// and clip are named after it and the clip coloured by its group, spare pads are named " "
/// and play the blank tempo file of `userLibrary`, the slot clips are packed in cue order, and
/// the lanes are finished (`finishGuideLanes` with the sound library of `userLibrary`).
/// Returns the number of lanes whose rack has a pad with a readable note; 0, with the set
/// unchanged, when the family has no cues.
int buildGuideRack(pugi::xml_node root, const GuidePackIndex& pack, std::string_view family,
                   const std::vector<SoundLibrary::CueGroup>& groups, const std::filesystem::path& userLibrary);

/// `buildGuideRack` on an open set, with the cue groups of the sound library in `userLibrary`
/// when none are given; 0 for a document without a root element.
int populateGuideRackFromFamily(ALSDocument& document, const GuidePackIndex& pack, std::string_view family,
                                const std::optional<std::vector<SoundLibrary::CueGroup>>& groups,
                                const std::filesystem::path& userLibrary);

}  // namespace selvy::racks
