#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Re-spelling a built set's section and guide-cue names when the song's guide voice moves
/// from one family to another, so that the new family's recordings are found by name.
namespace selvy::racks {

/// The name in the new family's spelling: trimmed of blanks and tabs (a blank name comes
/// back unchanged), turned back into the vocabulary name by the first old family that spells
/// it differently, then the base name of the new family's recording of it when there is one.
std::string respellCueName(std::string_view name, const std::vector<std::string>& oldFamilies, const GuidePackIndex& pack,
                           std::string_view newFamily);

/// Re-spells the clip names of the "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE" and "+JUMPGUIDE"
/// tracks and the section locators ("> …") from the families `from` (those equal to `to` in
/// any case left out) to `to`, in place. Returns the number of names changed; 0 when no other
/// family is left or the set has no `LiveSet`. Saves nothing.
int revoice(pugi::xml_node root, const std::vector<std::string>& from, std::string_view to, const GuidePackIndex& pack);

}  // namespace selvy::racks
