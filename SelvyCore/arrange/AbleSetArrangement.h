#pragma once

#include "arrange/AbleSetNames.h"
#include "liveset/LoopLyrics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// Arrangements as AbleSet plays them. A song's map enters only as its section names, in map
/// order (a map index is a position in that list); an arrangement is a list of arranged
/// sections in playing order, and an empty list stands for the song's default order.
///
/// Two groups of operations share the namespace: the flags that make AbleSet play an
/// arrangement of the map's own sections and what AbleSet plays from given flags; and the
/// physical layout of an arrangement built for AbleSet, where the sections the arrangement leaves
/// out stay in the set as skipped sections. All are pure functions of their arguments.
namespace selvy::arrange::AbleSetArrangement {

using liveset::ArrangedSection;

/// The default arranged section of a map index: the whole section under its own name, played
/// once, with the default crossfade.
ArrangedSection defaultSection(int64_t mapIndex);

// ---- Flags -------------------------------------------------------------------------------

/// One flag per name that makes AbleSet play the arrangement from the song's own layout; none
/// when no flags can (a trimmed, renamed or counted-in section, a click loop, a section played
/// in two places, an arrangement that does not start at the first section, a jump to a name
/// that more than one section carries), and for no names.
std::optional<std::vector<SectionFlags>> flagsForArrangement(const std::vector<ArrangedSection>& sections,
                                                             const std::vector<std::string>& names);

/// Why `flagsForArrangement` gives no flags, in a sentence that begins in lower case and ends
/// with a full stop; none when it gives flags.
std::optional<std::string> flagProblem(const std::vector<ArrangedSection>& sections, const std::vector<std::string>& names);

/// The sections AbleSet plays from the flags, starting at the first section and following
/// jumps and skips until a section comes round again or the song ends; empty when that is the
/// song's default order.
std::vector<ArrangedSection> playOrder(const std::vector<SectionFlags>& flags, const std::vector<std::string>& names);

/// For each section AbleSet does not skip, in order: (its index, the name of the section it
/// goes on to). A section with nowhere to go has no pair.
std::vector<std::pair<size_t, std::string>> transitions(const std::vector<SectionFlags>& flags,
                                                        const std::vector<std::string>& names);

/// The words a sentence uses for map index `index`: its name, "the 2nd Chorus" when several
/// sections carry its name (ignoring letter case), "a section" outside the map.
std::string sectionReference(int64_t index, const std::vector<std::string>& names);

/// True when exactly one name equals the name at `index`, ignoring letter case.
bool hasUniqueName(int64_t index, const std::vector<std::string>& names);

// ---- Physical layout ---------------------------------------------------------------------

/// One entry of the built set's section list: the section it holds, and whether the
/// arrangement only keeps it there as a skipped section.
struct PhysicalSection {
    ArrangedSection instance;
    bool skipped = false;
    bool operator==(const PhysicalSection&) const = default;
};

/// The sections the built set holds, in order: the arranged sections (the default order for
/// an empty list); with the AbleSet layout, also every map section no song section uses, as a
/// skipped default section right after the first appearance of the nearest earlier map
/// section that is used (at the front when none is).
std::vector<PhysicalSection> physicalSections(const std::vector<ArrangedSection>& sections, int64_t mapCount,
                                              bool ableSetLayout);

/// The sections with every loop count 0.
std::vector<ArrangedSection> clearLoopCounts(std::vector<ArrangedSection> sections);
/// The same as `clearLoopCounts`.
inline std::vector<ArrangedSection> withoutLoops(std::vector<ArrangedSection> sections)
{
    return clearLoopCounts(std::move(sections));
}

/// The sections to lay out and whether the AbleSet layout applies: unchanged and on when both
/// switches are on, else without loop counts and off.
std::pair<std::vector<ArrangedSection>, bool> effectiveSections(std::vector<ArrangedSection> sections, bool viaAbleSet,
                                                                bool ableSetEnabled);
/// `physicalSections` of `effectiveSections`.
std::vector<PhysicalSection> physicalLayout(const std::vector<ArrangedSection>& sections, bool viaAbleSet,
                                            bool ableSetEnabled, int64_t mapCount);

/// Whether two arranged sections are the same section of a layout: equal in map index, trims,
/// count-in, new name and the click-loop fields (bars, tempo, meter, name, count-in class);
/// loop count, crossfade, lyrics switch, key and lyrics do not count.
bool sameSection(const ArrangedSection& a, const ArrangedSection& b);

/// The layout position of each arranged section, found in order without going back, and
/// whether every section was found (true for none).
std::pair<std::vector<size_t>, bool> matchPhysicalSections(const std::vector<PhysicalSection>& layout,
                                                           const std::vector<ArrangedSection>& sections);

/// One flag per layout entry that makes AbleSet play the arrangement from the layout: matched
/// entries play with the arranged loop count, every other entry is skipped; never a jump.
/// None for an empty layout or when a section is not in it.
std::optional<std::vector<SectionFlags>> flagsForPhysicalSections(const std::vector<PhysicalSection>& layout,
                                                                  const std::vector<ArrangedSection>& sections);

/// True when a matched pair differs in its crossfade switch, or in a crossfade length by more
/// than 1e-9 beat.
bool crossfadesDiffer(const std::vector<PhysicalSection>& layout, const std::vector<ArrangedSection>& sections);

/// The sections the layout plays under the flags: each entry not skipped, with the flag's loop
/// count, as far as the shorter list reaches.
std::vector<ArrangedSection> arrangementFromPhysicalSections(const std::vector<PhysicalSection>& layout,
                                                             const std::vector<SectionFlags>& flags);

}  // namespace selvy::arrange::AbleSetArrangement

/// The user's switch for AbleSet features.
namespace selvy::arrange::AddOns {

/// The settings key of the switch.
inline constexpr std::string_view ableSetKey = "addon.ableSet";
/// The switch is on unless the user turned it off.
inline constexpr bool ableSetDefault = true;

/// The switch as stored, read each time: on when nothing or something other than a boolean is
/// stored.
bool ableSetEnabled(const UserDefaults& defaults);

}  // namespace selvy::arrange::AddOns
