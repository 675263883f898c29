#pragma once

#include "arrange/RenderPlan.h"

#include <pugixml.hpp>
#include <string>
#include <string_view>

/// The arrangement locators of a rendered set, written afresh from the plan. Edits in place;
/// never throws.
namespace selvy::arrange {

/// Replaces the locators of LiveSet/Locators/Locators: the title at beat 0 (the source's title
/// locator, or the plan's title override with its click-loop tag), a "> " locator for every
/// placed section strictly inside the output (`placedLocatorName`), and "SONG END" at the plan's output end. Notes carry over from the old locators by
/// source time; Ids count from 0; every locator has `IsSongStart` "false". A set without a
/// locator list is left alone; a list without locators gets new ones of Live's own form.
void rebuildLocators(pugi::xml_node root, const Plan& plan);

/// The locator name of a placed section: the section marker "> ", its base name in the guide's
/// spelling, then its AbleSet flags and its braces part ("> VERSE +SKIP", "> CHORUS +LOOP:2 {x}").
std::string placedLocatorName(const PlacedSection& section);

/// "{Click loop}", or "{Click loop / Key: G}" when the trimmed key is not empty.
std::string clickLoopKeyTag(std::string_view key);

}  // namespace selvy::arrange
