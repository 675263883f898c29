/*
 * Builds the section order of a set and compares entries of it. The arranged sections are copied
 * first, or the map's own order when there are none; only with `viaAbleSet` does a second pass
 * find the map indices no section uses and insert them as skipped entries. Click loops stay in the
 * layout but neither mark a map index as used nor serve as an insertion point.
 */
#include "link/detail/PhysicalLayout.h"

namespace selvy::link::detail {

std::vector<PhysicalSection> physicalSections(const std::vector<liveset::ArrangedSection>& sections, int64_t mapCount,
                                              bool viaAbleSet)
{
    std::vector<PhysicalSection> layout;
    if (sections.empty()) {
        for (int64_t i = 0; i < mapCount; ++i) layout.push_back({liveset::ArrangedSection::make(i, 0, 0, false, "", 0), false});
    } else {
        for (const liveset::ArrangedSection& section : sections) layout.push_back({section, false});
    }
    if (!viaAbleSet) return layout;

    // A negative count cast to `size_t` would ask for a huge vector, hence the clamp.
    std::vector<bool> used(static_cast<size_t>(std::max<int64_t>(mapCount, 0)), false);
    for (const PhysicalSection& entry : layout)
        if (!entry.instance.isClickLoop() && entry.instance.mapIndex >= 0 && entry.instance.mapIndex < mapCount)
            used[static_cast<size_t>(entry.instance.mapIndex)] = true;
    for (int64_t i = 0; i < mapCount; ++i) {
        if (used[static_cast<size_t>(i)]) continue;
        size_t position = 0;
        // With four map sections arranged as 2, 0, index 1 goes behind 0 and 3 behind 2, giving 2,
        // 3, 0, 1. A missing index 0 has no earlier section and goes in front.
        for (int64_t h = i - 1; h >= 0 && position == 0; --h)
            for (size_t k = 0; k < layout.size(); ++k)
                if (!layout[k].instance.isClickLoop() && layout[k].instance.mapIndex == h) {
                    position = k + 1;
                    break;
                }
        layout.insert(layout.begin() + static_cast<std::ptrdiff_t>(position),
                      PhysicalSection{liveset::ArrangedSection::make(i, 0, 0, false, "", 0), true});
    }
    return layout;
}

bool sameSection(const liveset::ArrangedSection& a, const liveset::ArrangedSection& b)
{
    return a.mapIndex == b.mapIndex && a.trimStartBars == b.trimStartBars && a.trimEndBars == b.trimEndBars &&
           a.countIn == b.countIn && a.renameTo == b.renameTo && a.clickLoopBars == b.clickLoopBars &&
           a.clickLoopBPM == b.clickLoopBPM && a.clickLoopNumerator == b.clickLoopNumerator &&
           a.clickLoopDenominator == b.clickLoopDenominator && a.clickLoopName == b.clickLoopName &&
           a.clickLoopCountInClass() == b.clickLoopCountInClass();
}

}  // namespace selvy::link::detail
