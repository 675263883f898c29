#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace selvy::ALSMerger::detail {

/// A track Id written inside a routing target ("AudioOut/Track.12/TrackIn" names track 12):
/// a track routed into another names it by its element Id, so renumbering the set's Ids must
/// renumber these texts too, or the routing points at a track the set no longer holds.
struct TrackIdInTarget {
    int64_t id = 0;
    size_t begin = 0;  ///< where the digits start in the text
    size_t end = 0;    ///< one past the last digit
};

/// True for the `Target` element of an input or output routing.
inline bool isRoutingTarget(pugi::xml_node node)
{
    if (std::string_view(node.name()) != "Target") return false;
    const std::string_view parent = node.parent().name();
    return parent.size() > 7 && parent.substr(parent.size() - 7) == "Routing";
}

/// The track Id the target text names; none for any other target.
inline std::optional<TrackIdInTarget> trackIdInTarget(std::string_view target)
{
    constexpr std::string_view marker = "/Track.";
    const size_t at = target.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t begin = at + marker.size();
    size_t end = begin;
    while (end < target.size() && target[end] >= '0' && target[end] <= '9') ++end;
    if (end == begin) return std::nullopt;
    int64_t id = 0;
    if (std::from_chars(target.data() + begin, target.data() + end, id).ec != std::errc()) return std::nullopt;
    return TrackIdInTarget{id, begin, end};
}

/// Rewrites the track Id in a routing target element's `Value` through `map` (old Id → new Id,
/// none: leave it); other elements and texts stay as they are.
template <typename Map>
void renumberRoutingTrackId(pugi::xml_node node, Map map)
{
    if (!isRoutingTarget(node)) return;
    pugi::xml_attribute value = node.attribute("Value");
    const std::string_view text = value.value();
    const std::optional<TrackIdInTarget> found = trackIdInTarget(text);
    if (!found) return;
    const std::optional<int64_t> renumbered = map(found->id);
    if (!renumbered || *renumbered == found->id) return;
    std::string rewritten(text.substr(0, found->begin));
    rewritten += std::to_string(*renumbered);
    rewritten += text.substr(found->end);
    value.set_value(rewritten.c_str());
}

}  // namespace selvy::ALSMerger::detail
