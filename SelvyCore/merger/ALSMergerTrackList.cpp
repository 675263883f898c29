/*
 * Splits, tags and reorders the children of a set's `Tracks` element by sorting them into runs and
 * moving the nodes themselves. `layoutSlots` takes a snapshot of the top-level order, which
 * `restoreTopLevelLayout` can later replay on a changed list; `regroupTracks` gathers members
 * behind their groups, the adjacency that the replay relies on. Both rearrangers work out a
 * complete order first and change the document only at the end, through `layOut`. Group membership
 * is read from `trackGroupId` throughout, with "-1" meaning top level.
 */
#include "merger/ALSMergerTrackList.h"

#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/detail/ElementValues.h"
#include "merger/ALSMergerTracks.h"
#include "merger/MergeError.h"

#include <limits>
#include <optional>
#include <set>

namespace selvy::ALSMerger {

namespace {

/// Detaches every child of `tracks` and appends `order` back, keeping each element's identity
/// (pugi moves the node, so nothing is copied and references held by callers stay valid).
void layOut(pugi::xml_node tracks, const std::vector<pugi::xml_node>& order)
{
    // Appending a node that is already a child moves it to the end, so one pass over the full
    // order leaves the elements in that order. A child missing from `order` is not removed; it
    // stays in front of the moved ones.
    for (pugi::xml_node track : order) tracks.append_move(track);
}

}  // namespace

TrackLists trackLists(pugi::xml_node root)
{
    const pugi::xml_node tracks = root.child("LiveSet").child("Tracks");
    if (!tracks) throw MergeError::badDocument();
    const std::vector<pugi::xml_node> children = XMLElement::childElements(tracks);
    // The child count stands for "no return track", so the loops below can use it as their end
    // without a special case.
    size_t firstReturn = children.size();
    std::optional<size_t> firstGroup;
    for (size_t i = 0; i < children.size(); ++i) {
        if (firstReturn == children.size() && detail::hasTag(children[i], "ReturnTrack")) firstReturn = i;
        if (!firstGroup && detail::hasTag(children[i], "GroupTrack")) firstGroup = i;
    }
    TrackLists lists;
    if (!firstGroup) {
        lists.block.assign(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(firstReturn));
        return lists;
    }
    for (size_t i = 0; i < children.size() && i < *firstGroup; ++i) lists.loose.push_back(children[i]);
    // A loose track standing between groups is still loose. For A, group G, its member M, B and
    // then a return, `loose` becomes A, B and `block` becomes G, M.
    for (size_t i = *firstGroup; i < firstReturn; ++i) {
        if (detail::hasTag(children[i], "GroupTrack") || trackGroupId(children[i]) != "-1")
            lists.block.push_back(children[i]);
        else
            lists.loose.push_back(children[i]);
    }
    return lists;
}

void routeIntoGroup(pugi::xml_node track, std::string_view groupId)
{
    setChildValue(track, "TrackGroupId", groupId);
    const std::vector<pugi::xml_node> routings = XMLElement::descendantsNamed(track, "AudioOutputRouting");
    // Without a routing element the track still gets its group Id; only the two routing values are
    // skipped.
    if (routings.empty()) return;
    setChildValue(routings.front(), "Target", "AudioOut/GroupTrack");
    setChildValue(routings.front(), "UpperDisplayString", "Group");
}

size_t nameOrderIndex(pugi::xml_node track, const std::vector<std::string>& names)
{
    // An unnamed track stays absent here rather than becoming "", so it cannot match an empty
    // entry in `names`. The comparison is exact, and of equal entries the first one counts.
    const std::optional<std::string> name = effectiveName(track);
    if (name)
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == *name) return i;
    return std::numeric_limits<size_t>::max();
}

std::vector<LayoutSlot> layoutSlots(pugi::xml_node tracks)
{
    std::vector<LayoutSlot> slots;
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (!detail::hasTag(track, "ReturnTrack") && trackGroupId(track) == "-1")
            slots.push_back({detail::hasTag(track, "GroupTrack"), effectiveName(track).value_or("")});
    return slots;
}

void restoreTopLevelLayout(pugi::xml_node tracks, const std::vector<LayoutSlot>& slots)
{
    if (slots.empty()) return;
    std::vector<Block> blocks;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        // A member joins whichever block came last, without comparing Ids, so members must already
        // stand behind their group. One that comes before any block starts a block of its own.
        if (trackGroupId(track) != "-1" && !blocks.empty()) {
            blocks.back().els.push_back(track);
            continue;
        }
        blocks.push_back({detail::hasTag(track, "GroupTrack"), detail::hasTag(track, "ReturnTrack"), effectiveName(track).value_or(""), {track}});
    }
    // These lists point into `blocks`, which must not grow or be reordered from here on.
    std::vector<const Block*> returns, loose, groups;
    for (const Block& block : blocks) {
        if (block.isReturn)
            returns.push_back(&block);
        else if (block.isGroup)
            groups.push_back(&block);
        else
            loose.push_back(&block);
    }
    std::vector<const Block*> output;
    bool groupsPlaced = false;
    for (const LayoutSlot& slot : slots) {
        if (slot.isGroup) {
            if (!groupsPlaced) output.insert(output.end(), groups.begin(), groups.end());
            groupsPlaced = true;
            continue;
        }
        // Taking the block out of `loose` lets two slots with the same name claim two different
        // tracks, in document order. The erase invalidates `it`, so the loop has to end right
        // there.
        for (auto it = loose.begin(); it != loose.end(); ++it) {
            if ((*it)->name != slot.name) continue;
            output.push_back(*it);
            loose.erase(it);
            break;
        }
    }
    // With slots Click, group, Guide and the blocks Guide, Pad, G1, G2, Click, the result is
    // Click, G1, G2, Guide, Pad, followed by the returns.
    output.insert(output.end(), loose.begin(), loose.end());
    if (!groupsPlaced) output.insert(output.end(), groups.begin(), groups.end());
    output.insert(output.end(), returns.begin(), returns.end());

    std::vector<pugi::xml_node> order;
    for (const Block* block : output) order.insert(order.end(), block->els.begin(), block->els.end());
    layOut(tracks, order);
}

void regroupTracks(pugi::xml_node tracks)
{
    std::vector<pugi::xml_node> returns, loose;
    std::vector<std::pair<std::string, pugi::xml_node>> groups;
    std::map<std::string, std::vector<pugi::xml_node>> members;
    std::vector<std::string> memberIdsInOrder;  // ids met in document order, for groups that are not there
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (detail::hasTag(track, "ReturnTrack")) {
            returns.push_back(track);
        } else if (detail::hasTag(track, "GroupTrack")) {
            // The group test comes before the membership test, so a nested group is listed as a
            // group in document order and not among its parent's members.
            groups.emplace_back(track.attribute("Id").value(), track);
        } else if (const std::string group = trackGroupId(track); group == "-1") {
            loose.push_back(track);
        } else {
            if (!members.count(group)) memberIdsInOrder.push_back(group);
            members[group].push_back(track);
        }
    }
    std::vector<pugi::xml_node> order = loose;
    std::set<std::string> groupIds;
    for (const auto& [id, group] : groups) {
        groupIds.insert(id);
        order.push_back(group);
        const auto own = members.find(id);
        if (own != members.end()) order.insert(order.end(), own->second.begin(), own->second.end());
    }
    // Members whose group Id matches no group track are kept, in the order their Ids were first
    // met, so that `order` still names every element.
    for (const std::string& id : memberIdsInOrder) {
        if (groupIds.count(id)) continue;
        const auto& orphans = members.at(id);
        order.insert(order.end(), orphans.begin(), orphans.end());
    }
    order.insert(order.end(), returns.begin(), returns.end());
    // Each element moves to the end as it comes: one listed twice (the members of two groups
    // with one Id) ends where it was listed last.
    layOut(tracks, order);
}

std::map<std::string, std::vector<pugi::xml_node>> groupByOutputTarget(const std::vector<pugi::xml_node>& tracks)
{
    std::map<std::string, std::vector<pugi::xml_node>> byTarget;
    // The map sorts by target text, so walking the result does not follow the track order; only
    // the tracks inside one list do.
    for (pugi::xml_node track : tracks) byTarget[outputTarget(track)].push_back(track);
    return byTarget;
}

}  // namespace selvy::ALSMerger
