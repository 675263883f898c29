/*
 * Turns a wanted sequence of names into a permutation of positions, which the `merged` template
 * applies to the items. Track handles get their names from `orderName`, but entries of the order
 * are matched byte for byte, so they must already be normalised the same way.
 */
#include "liveset/TrackOrder.h"

#include "foundation/Text.h"
#include "liveset/detail/NameMarkers.h"
#include "liveset/ALSMergerElements.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace selvy::TrackOrder {

std::string orderName(std::string_view name)
{
    // Markers go before spaces are collapsed, because a marker inside a name leaves two spaces
    // behind: "Pad [noshift] L" becomes "Pad  L", then "Pad L".
    std::string text = detail::removingIgnoringCase(name, "[noshift]");
    text = detail::removingIgnoringCase(text, "[no shift]");
    // One pass only: a run of three spaces becomes two, as names were always compared.
    std::string collapsed;
    collapsed.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        collapsed.push_back(text[i]);
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return Text::trimHorizontal(collapsed);
}

std::string orderName(pugi::xml_node track)
{
    return orderName(ALSMerger::effectiveName(track).value_or(std::string()));
}

std::vector<size_t> mergedPositions(const std::vector<std::string>& names, const std::vector<std::string>& order)
{
    std::vector<size_t> result(names.size());
    std::iota(result.begin(), result.end(), size_t{0});
    if (order.empty()) return result;

    // The keys are views into `order`, which outlives this map.
    std::unordered_map<std::string_view, size_t> orderIndex;
    orderIndex.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) orderIndex.try_emplace(order[i], i);  // first position wins

    struct Named {
        size_t position;
        size_t orderIndex;
    };
    std::vector<Named> named;
    for (size_t i = 0; i < names.size(); ++i)
        if (auto it = orderIndex.find(names[i]); it != orderIndex.end()) named.push_back({i, it->second});
    if (named.empty()) return result;

    // Stable by order index: equal names keep the sequence they came in.
    std::vector<Named> sorted = named;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Named& a, const Named& b) { return a.orderIndex < b.orderIndex; });
    // `named` lists the slots in ascending position, `sorted` the items to fill them. Names A, X,
    // B, C with order C, A: slots 0 and 3 receive 3 and 0, so the result is 3, 1, 2, 0, read as C,
    // X, B, A.
    for (size_t k = 0; k < named.size(); ++k) result[named[k].position] = sorted[k].position;
    return result;
}

std::vector<pugi::xml_node> reorderedTracks(const std::vector<pugi::xml_node>& tracks, const std::vector<std::string>& order)
{
    return merged(tracks, order, [](pugi::xml_node track) { return orderName(track); });
}

}  // namespace selvy::TrackOrder
