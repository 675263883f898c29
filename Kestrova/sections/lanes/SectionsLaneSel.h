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

/// The selection after a press of a lane row's select circle: none when `lane` was the
/// selected one, else `lane`.
inline std::optional<LaneSel> toggleLaneSelection(const std::optional<LaneSel>& selection, const LaneSel& lane)
{
    if (selection == lane) return std::nullopt;
    return lane;
}

/// The selection after a press of a custom lane's select circle.
inline std::optional<LaneSel> toggleCustomLaneSelection(const std::optional<LaneSel>& selection, const selvy::Uuid& id)
{
    return toggleLaneSelection(selection, LaneSel::custom(id));
}

/// The selection after a press of a guide lane's select circle (`kind` is not `custom`).
inline std::optional<LaneSel> toggleGuideLaneSelection(const std::optional<LaneSel>& selection, LaneSel::Kind kind)
{
    return toggleLaneSelection(selection, LaneSel::of(kind));
}

}  // namespace kestrova::sections
