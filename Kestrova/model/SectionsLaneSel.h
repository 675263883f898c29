#pragma once

#include "foundation/Uuid.h"

#include <optional>

/// Which lane row of the Sections tab is selected.
namespace kestrova::sections {

/// A selected lane: a custom lane by its id, or one of the guide lanes.
struct LaneSel {
    enum class Kind { custom, guide, loopGuide, jumpGuide };
    Kind kind = Kind::guide;
    std::optional<selvy::Uuid> lane;  ///< the custom lane's id; none for a guide lane

    static LaneSel custom(const selvy::Uuid& id) { return LaneSel{Kind::custom, id}; }
    static LaneSel of(Kind kind) { return LaneSel{kind, std::nullopt}; }
    bool operator==(const LaneSel& other) const = default;
};

/// True when `selection` is the custom lane `id`.
inline bool isSelectedCustomLane(const std::optional<LaneSel>& selection, const selvy::Uuid& id)
{
    return selection && *selection == LaneSel::custom(id);
}

/// The selection after a press of a custom lane's select circle: none when that lane was the
/// selected one, else that lane.
inline std::optional<LaneSel> toggleCustomLaneSelection(const std::optional<LaneSel>& selection, const selvy::Uuid& id)
{
    if (isSelectedCustomLane(selection, id)) return std::nullopt;
    return LaneSel::custom(id);
}

}  // namespace kestrova::sections
