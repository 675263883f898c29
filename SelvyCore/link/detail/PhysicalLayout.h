#pragma once

#include "liveset/LoopLyrics.h"

#include <cstdint>
#include <vector>

/// The physical layout of an arrangement as a set built for AbleSet holds it: every arranged
/// section in order and, with the AbleSet layout, each map section the arrangement leaves out
/// as a skipped entry behind the first appearance of the nearest earlier map section.
namespace selvy::link {

/// One section of a built set's layout.
struct PhysicalSection {
    liveset::ArrangedSection instance;
    bool skipped = false;
    bool operator==(const PhysicalSection&) const = default;
};

namespace detail {

/// The layout of `sections` over a map of `mapCount` sections (an empty arrangement is the map
/// in its own order); with `viaAbleSet`, left-out map sections are added as skipped entries.
std::vector<PhysicalSection> physicalSections(const std::vector<liveset::ArrangedSection>& sections, int64_t mapCount,
                                              bool viaAbleSet);

/// True when the two entries lay out the same section: map index, trims, count-in, rename and
/// the click-loop fields agree (a count-in compared by whether it is two bars or more); loop
/// count, crossfades, key and lyrics do not take part.
bool sameSection(const liveset::ArrangedSection& a, const liveset::ArrangedSection& b);

}  // namespace detail
}  // namespace selvy::link
