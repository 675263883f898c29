/*
 * Turns a played index, which counts performed sections only, into a place in the physical layout,
 * which also holds the skipped ones. The layout is rebuilt on each query and nothing is kept
 * between calls. The two join queries then look at the entry just before the place found, while
 * the end query needs only the draft's own section list.
 */
#include "arrange/DraftLayout.h"

namespace selvy::arrange::DraftLayout {

using liveset::ArrangedSection;

namespace {

bool insideAndNotFirst(const ArrangementDraft& draft, int64_t index)
{
    // The sign is tested first because a negative index cast to unsigned would become a huge
    // number.
    return index > 0 && static_cast<uint64_t>(index) < draft.sections().size();
}

}  // namespace

std::vector<PhysicalSection> physicalSections(const ArrangementDraft& draft, bool ableSetEnabled)
{
    return AbleSetArrangement::physicalLayout(draft.sections(), draft.viaAbleSet(), ableSetEnabled,
                                              static_cast<int64_t>(draft.song().map().size()));
}

std::optional<std::pair<std::vector<PhysicalSection>, size_t>> physicalPosition(const ArrangementDraft& draft, int64_t index,
                                                                                bool ableSetEnabled)
{
    if (index < 0) return std::nullopt;
    std::vector<PhysicalSection> layout = physicalSections(draft, ableSetEnabled);
    int64_t played = 0;
    for (size_t p = 0; p < layout.size(); ++p) {
        // Skipped entries do not advance the count: with played, skipped, played, index 1 answers
        // position 2.
        if (layout[p].skipped) continue;
        if (played == index) return std::pair{std::move(layout), p};
        ++played;
    }
    return std::nullopt;
}

bool followsSkippedSection(const ArrangementDraft& draft, int64_t index, bool ableSetEnabled)
{
    if (!insideAndNotFirst(draft, index)) return false;
    const auto position = physicalPosition(draft, index, ableSetEnabled);
    return position && position->second >= 1 && position->first[position->second - 1].skipped;
}

bool hasSeam(const ArrangementDraft& draft, int64_t index, bool ableSetEnabled)
{
    if (!insideAndNotFirst(draft, index)) return false;
    const auto position = physicalPosition(draft, index, ableSetEnabled);
    if (!position || position->second < 1) return false;
    const PhysicalSection& before = position->first[position->second - 1];
    if (before.skipped) return true;
    const ArrangedSection& current = draft.sections()[static_cast<size_t>(index)];
    if (current.isClickLoop()) return true;
    const ArrangedSection& previous = before.instance;
    // The current section is tested before this one, so a click loop after a click loop has a
    // seam, while a song section after a click loop has none.
    if (previous.isClickLoop()) return false;
    // The song runs on only into the next map index with no bars trimmed at the join: 3 after 2 is
    // no seam, but 3 after 2 with one end bar trimmed is.
    return current.mapIndex != previous.mapIndex + 1 || previous.trimEndBars != 0 || current.trimStartBars != 0;
}

bool endsInLoop(const ArrangementDraft& draft, int64_t index)
{
    const std::vector<ArrangedSection>& sections = draft.sections();
    // Adding 1 to the index, rather than taking 1 from the size, keeps an empty list from wrapping
    // around.
    if (index < 0 || static_cast<uint64_t>(index) + 1 != sections.size()) return false;
    const ArrangedSection& section = sections[static_cast<size_t>(index)];
    return section.isClickLoop() || (draft.viaAbleSet() && section.loopCount > 0);
}

std::optional<std::vector<SectionFlags>> sectionFlags(const ArrangementDraft& draft, const std::vector<PhysicalSection>& layout)
{
    return AbleSetArrangement::flagsForPhysicalSections(layout, draft.sections());
}

}  // namespace selvy::arrange::DraftLayout
