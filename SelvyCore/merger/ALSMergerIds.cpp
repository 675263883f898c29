#include "merger/ALSMergerIds.h"

#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "merger/detail/RoutingTrackIds.h"

namespace selvy::ALSMerger {

namespace {

// Moves the integer in `attribute` when `moves` accepts it; other texts stay untouched.
template <typename Test>
void shiftAttribute(pugi::xml_attribute attribute, int64_t offset, Test moves)
{
    if (!attribute) return;
    const auto value = music::parseInteger(attribute.value());
    if (value && moves(*value)) attribute.set_value(std::to_string(*value + offset).c_str());
}

// One walk for both renumberings; they differ only in which numbers count as Ids.
// A whole song also moves the track Ids its routings name; a copied part of a set does not, as
// the tracks it routes to stay where they are.
template <typename IdTest, typename ReferenceTest>
void shiftWalk(pugi::xml_node element, int64_t offset, IdTest movesId, ReferenceTest movesReference, bool routings = false)
{
    const auto& references = idReferenceNames();
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        shiftAttribute(node.attribute("Id"), offset, movesId);
        if (references.count(std::string_view(node.name())) != 0) shiftAttribute(node.attribute("Value"), offset, movesReference);
        if (routings)
            detail::renumberRoutingTrackId(node, [offset](int64_t id) { return id > 0 ? std::optional<int64_t>(id + offset) : std::nullopt; });
    });
}

}  // namespace

const std::set<std::string, std::less<>>& idReferenceNames()
{
    static const std::set<std::string, std::less<>> names = {"PointeeId", "TrackGroupId", "LinkedTrackGroupId",
                                                             "BranchDeviceId", "LockId", "ReWireDeviceMidiTargetId"};
    return names;
}

void shiftIds(pugi::xml_node element, int64_t offset)
{
    shiftWalk(element, offset, [](int64_t id) { return id != 0; }, [](int64_t value) { return value > 0; });
}

void offsetSongIds(pugi::xml_node element, int64_t offset)
{
    shiftWalk(element, offset, [](int64_t) { return true; }, [](int64_t value) { return value >= 0; }, true);
}

}  // namespace selvy::ALSMerger
