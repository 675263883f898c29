#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The "SECTIONS +CC" lane of a set: one arrangement clip per section of each song, named
/// with the section's canonical spelling and coloured by its cue, and the section locators
/// named after those clips. Edits the caller's parsed set in place; saving is the caller's.
namespace selvy::library {

/// Section colours a track offers: the upper-cased names of the MIDI clips in its session
/// clip slots mapped to their colour index (a later clip of the same name wins). Empty when
/// the track has no clip-slot list.
std::map<std::string, int64_t> clipSlotColors(pugi::xml_node track);

/// Adds an empty "SECTIONS +CC" lane right after the set's first top-level MIDI track, made
/// from a copy of that track with fresh Ids, no clips and no devices; `NextPointeeId` is
/// raised past the new Ids. `root` holds `LiveSet`. Empty handle when the set has no
/// `LiveSet`, no `Tracks` or no top-level MIDI track.
pugi::xml_node addSectionsLane(pugi::xml_node root);

/// Writes SECTIONS clips for every song of the set whose span of the lane holds no clip yet:
/// a "COUNT-IN" clip from the song's start to its first section, then one clip per section
/// locator. Creates the lane when the set has none. Returns the number of clips written; 0
/// without change when there is no `LiveSet`, no lane can be found or made, or the lane has
/// no clip container. Throws `BuildError::badClipXML` when a clip cannot be built; clips
/// written before stay.
int rebuildSectionsClips(pugi::xml_node root);

/// True when the locator's name is the section's own: the same name once ">" marks, a part in
/// braces, blanks and case are set aside ("> Chorus {2x}" and "CHORUS" name one section).
bool isNamedAfterSection(std::string_view locatorName, std::string_view sectionName);

/// Which of the locators standing at a section's beat (their names, in the set's order) is
/// that section's own: the first named after it, else the first marked as a section (a name
/// starting with ">"), else the first. None for an empty list.
std::optional<size_t> sectionsOwnLocator(const std::vector<std::string>& namesAtBeat, std::string_view sectionName);

/// Renames the section locator of each SECTIONS clip (the one `sectionsOwnLocator` picks among
/// those at its time) to "> " and the clip's canonical name; other locators at that time were
/// placed there by hand and keep their names, as do title locators, "SONG END" and locators
/// without a clip. Returns the number of locators renamed; 0 when the set has no locator list
/// or the lane has no clips.
int nameLocatorsFromSections(pugi::xml_node root);
/// How many locators `nameLocatorsFromSections` would rename; the set is left as it is.
int locatorsToNameFromSections(pugi::xml_node root);

/// Gives every element of a copied subtree with an `Id` other than "0" a fresh Id from
/// `counter` (pre-order; `ClipSlot`, `ExpressionLane` and `GroupTrackSlot` keep theirs but
/// their children are visited), recording old → new in `renumbered`.
void renumberTrackIds(pugi::xml_node root, int64_t& counter, std::map<std::string, std::string>& renumbered);

/// Gives the element and every element below it (pre-order) whose name is not in `skip` and
/// whose `Id` is not "0" the next number of `counter` as its `Id`, recording old → new in
/// `renumbered` (a later equal old Id overwrites the entry). Children of skipped elements are
/// still visited.
void renumberSubtreeIds(pugi::xml_node element, const std::set<std::string, std::less<>>& skip, int64_t& counter,
                        std::map<std::string, std::string>& renumbered);

}  // namespace selvy::library
