#pragma once

#include "arrange/RenderPlan.h"

#include <optional>
#include <pugixml.hpp>
#include <string>

/// The "SECTIONS +CC" lane of a rendered set: clips for the sections that have no source
/// material, and every placed section's clip named with its AbleSet name. Edits in place;
/// never throws.
namespace selvy::arrange {

/// Gives every placed section with a negative `mapIndex` (click loops and their count-ins), in
/// plan order, a clip of its own: a copy of the last lane clip at least as long that starts
/// before it (else the first that long, else `clipTemplate`), fitted to the section's length,
/// moved to its start, with the next Id of the lane, `LomId`/`LomIdView` reset, its AbleSet
/// name and, for a click loop, colour 13. The lane ends in start order.
void writeClickLoopSectionClips(pugi::xml_node root, const Plan& plan, const std::optional<std::string>& clipTemplate);

/// Names the first lane clip within 0.001 beat of each placed section's start with the
/// section's AbleSet name (a clip already so named is left exactly as it was).
void renameSectionClips(pugi::xml_node root, const Plan& plan);

}  // namespace selvy::arrange
