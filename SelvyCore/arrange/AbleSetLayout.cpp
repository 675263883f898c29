/*
 * Lays out the sections a built set holds and matches arrangements against that layout.
 * physicalLayout decides through effectiveSections whether the AbleSet form applies, and
 * physicalSections then adds the map sections the arrangement leaves out, marked with true.
 * Against such a layout, matchPhysicalSections finds the places of an arrangement, from which
 * flagsForPhysicalSections derives skips and loops; arrangementFromPhysicalSections goes the other
 * way.
 */
#include "arrange/AbleSetArrangement.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace selvy::arrange::AbleSetArrangement {

namespace {

/// The click-loop count-in as it shows in a built set: none, one bar, or two bars and more.
int layoutCountInClass(const ArrangedSection& section)
{
    // The number of bars counts only while the count-in is on, so bars left over on a section
    // without one make no difference; 2 and 4 bars fall into the same class.
    if (!section.clickLoopCountIn) return 0;
    return section.clickLoopCountInBars > 1 ? 2 : 1;
}

}  // namespace

std::vector<PhysicalSection> physicalSections(const std::vector<ArrangedSection>& sections, int64_t mapCount,
                                              bool ableSetLayout)
{
    std::vector<PhysicalSection> layout;
    if (sections.empty()) {
        for (int64_t i = 0; i < mapCount; ++i) layout.push_back({defaultSection(i), false});
    } else {
        layout.reserve(sections.size());
        for (const ArrangedSection& section : sections) layout.push_back({section, false});
    }
    if (!ableSetLayout) return layout;

    // A click loop doesn't count as a use, so the map section with its index is still added.
    std::set<int64_t> used;
    for (const PhysicalSection& entry : layout)
        if (!entry.instance.isClickLoop()) used.insert(entry.instance.mapIndex);
    // Rising order matters: when section i is placed, the lower ones are already in the layout.
    // With 4 map sections and the arrangement 2, 0, section 1 goes behind 0 (2, 0, 1), and then 3
    // goes behind 2, giving 2, 3, 0, 1.
    for (int64_t i = 0; i < mapCount; ++i) {
        if (used.contains(i)) continue;
        // Behind the first appearance of the nearest earlier map section in the layout so far.
        size_t at = 0;
        for (int64_t h = i - 1; h >= 0; --h) {
            const auto found = std::find_if(layout.begin(), layout.end(), [&](const PhysicalSection& entry) {
                return !entry.instance.isClickLoop() && entry.instance.mapIndex == h;
            });
            if (found != layout.end()) {
                at = static_cast<size_t>(found - layout.begin()) + 1;
                break;
            }
        }
        layout.insert(layout.begin() + static_cast<std::ptrdiff_t>(at), PhysicalSection{defaultSection(i), true});
    }
    return layout;
}

std::vector<ArrangedSection> clearLoopCounts(std::vector<ArrangedSection> sections)
{
    for (ArrangedSection& section : sections) section.loopCount = 0;
    return sections;
}

std::pair<std::vector<ArrangedSection>, bool> effectiveSections(std::vector<ArrangedSection> sections, bool viaAbleSet,
                                                                bool ableSetEnabled)
{
    // Both switches are needed to keep the loop counts; otherwise they are cleared, and the false
    // result keeps physicalSections from adding unused sections.
    if (viaAbleSet && ableSetEnabled) return {std::move(sections), true};
    return {clearLoopCounts(std::move(sections)), false};
}

std::vector<PhysicalSection> physicalLayout(const std::vector<ArrangedSection>& sections, bool viaAbleSet,
                                            bool ableSetEnabled, int64_t mapCount)
{
    const auto [effective, layout] = effectiveSections(sections, viaAbleSet, ableSetEnabled);
    return physicalSections(effective, mapCount, layout);
}

// Loop counts and crossfades are not compared: a change of the first is carried by the flags, and
// crossfadesDiffer tests the second.
bool sameSection(const ArrangedSection& a, const ArrangedSection& b)
{
    return a.mapIndex == b.mapIndex && a.trimStartBars == b.trimStartBars && a.trimEndBars == b.trimEndBars &&
           a.countIn == b.countIn && a.renameTo == b.renameTo && a.clickLoopBars == b.clickLoopBars &&
           a.clickLoopBPM == b.clickLoopBPM && a.clickLoopNumerator == b.clickLoopNumerator &&
           a.clickLoopDenominator == b.clickLoopDenominator && a.clickLoopName == b.clickLoopName &&
           layoutCountInClass(a) == layoutCountInClass(b);
}

// Finds `sections` as a subsequence of the layout by taking the earliest match after the previous
// one. In A, B, A, C the arrangement A, C gets places 0 and 3; C, A fails, and just place 3 is
// returned.
std::pair<std::vector<size_t>, bool> matchPhysicalSections(const std::vector<PhysicalSection>& layout,
                                                           const std::vector<ArrangedSection>& sections)
{
    std::vector<size_t> positions;
    size_t from = 0;
    for (const ArrangedSection& section : sections) {
        size_t at = from;
        while (at < layout.size() && !sameSection(layout[at].instance, section)) ++at;
        if (at == layout.size()) return {positions, false};
        positions.push_back(at);
        from = at + 1;
    }
    return {positions, true};
}

std::optional<std::vector<SectionFlags>> flagsForPhysicalSections(const std::vector<PhysicalSection>& layout,
                                                                  const std::vector<ArrangedSection>& sections)
{
    if (layout.empty()) return std::nullopt;
    const auto [positions, allMatched] = matchPhysicalSections(layout, sections);
    if (!allMatched) return std::nullopt;
    std::vector<SectionFlags> flags;
    flags.reserve(layout.size());
    // Each entry starts as skipped, and the loop below clears that for the matched ones. Negative
    // loop counts become 0.
    for (const PhysicalSection& entry : layout) flags.push_back({std::max<int64_t>(entry.instance.loopCount, 0), true, std::nullopt});
    for (size_t k = 0; k < positions.size(); ++k) {
        SectionFlags& flag = flags[positions[k]];
        flag.skip = false;
        flag.loopCount = std::max<int64_t>(sections[k].loopCount, 0);
    }
    return flags;
}

bool crossfadesDiffer(const std::vector<PhysicalSection>& layout, const std::vector<ArrangedSection>& sections)
{
    constexpr double kSlack = 0.000000001;
    const auto [positions, allMatched] = matchPhysicalSections(layout, sections);
    // Compares the matched pairs alone, so after a partial match the rest of `sections` has no
    // say; kSlack absorbs rounding in the before and after values.
    for (size_t k = 0; k < positions.size(); ++k) {
        const ArrangedSection& laid = layout[positions[k]].instance;
        const ArrangedSection& arranged = sections[k];
        if (laid.crossfade != arranged.crossfade || std::abs(laid.crossfadeBefore - arranged.crossfadeBefore) > kSlack ||
            std::abs(laid.crossfadeAfter - arranged.crossfadeAfter) > kSlack)
            return true;
    }
    return false;
}

// The layout supplies the content and the flags the loop count; jumps are not read. Entries beyond
// the shorter list are dropped.
std::vector<ArrangedSection> arrangementFromPhysicalSections(const std::vector<PhysicalSection>& layout,
                                                             const std::vector<SectionFlags>& flags)
{
    std::vector<ArrangedSection> sections;
    const size_t count = std::min(layout.size(), flags.size());
    for (size_t i = 0; i < count; ++i) {
        if (flags[i].skip) continue;
        ArrangedSection section = layout[i].instance;
        section.loopCount = flags[i].loopCount;
        sections.push_back(std::move(section));
    }
    return sections;
}

}  // namespace selvy::arrange::AbleSetArrangement
