#pragma once

#include "arrange/AbleSetArrangement.h"
#include "arrange/ArrangementDraft.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

/// Where a draft's sections land in the set built from it: the physical layout (with the
/// sections an AbleSet arrangement leaves out kept as skipped entries), the joins between
/// sections and the flags the layout's names carry. Pure queries over a draft; an index that
/// names no played section answers false or none. `ableSetEnabled` is the caller's add-on
/// switch: the AbleSet layout applies only when it and the draft's own switch are both on.
namespace selvy::arrange::DraftLayout {

using PhysicalSection = AbleSetArrangement::PhysicalSection;

/// The sections the built set holds.
std::vector<PhysicalSection> physicalSections(const ArrangementDraft& draft, bool ableSetEnabled);
/// The layout and the position in it of the `index`-th played section; none when there is none.
std::optional<std::pair<std::vector<PhysicalSection>, size_t>> physicalPosition(const ArrangementDraft& draft, int64_t index,
                                                                                bool ableSetEnabled);
/// Section `index` comes right after a skipped section of the layout.
bool followsSkippedSection(const ArrangementDraft& draft, int64_t index, bool ableSetEnabled);
/// True when the join in front of section `index` is a cut rather than the song running on.
bool hasSeam(const ArrangementDraft& draft, int64_t index, bool ableSetEnabled);
/// Section `index` is the last one and a click loop, or an AbleSet loop.
bool endsInLoop(const ArrangementDraft& draft, int64_t index);
/// The flags of a layout's sections against the draft's sections; none when they do not match.
std::optional<std::vector<SectionFlags>> sectionFlags(const ArrangementDraft& draft, const std::vector<PhysicalSection>& layout);

}  // namespace selvy::arrange::DraftLayout
