/*
 * Walks a merged set's XML tree to fill in, renumber and index its `Id` attributes in place. New
 * Ids come from the caller's `IdSource`, or in `dedupeIds` from a plain counter passed by
 * reference, so numbering carries on from one call to the next. Compacting and linked-group
 * copying take the pointer element names from `idReferenceNames`, which keeps pointers in step
 * with the Ids they hold. A table from `elementsById` keeps the Id texts of its moment, so a later
 * renumbering leaves its keys behind.
 */
#include "merger/ALSMergerIdPasses.h"

#include "liveset/XMLElement.h"
#include "merger/ALSMergerIds.h"
#include "merger/detail/RoutingTrackIds.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <tuple>
#include <vector>

namespace selvy::ALSMerger {

namespace {

bool hasIdAttribute(pugi::xml_node element) { return static_cast<bool>(element.attribute("Id")); }

void giveId(pugi::xml_node element, IdSource& ids) { XMLElement::setAttributeValue(element, "Id", ids.next()); }

bool isReferenceElement(pugi::xml_node element) { return idReferenceNames().count(std::string_view(element.name())) != 0; }

/// The positive integer an Id or reference text holds; absent for anything else.
std::optional<int64_t> positiveIdNumber(pugi::xml_attribute attribute)
{
    if (!attribute) return std::nullopt;
    const std::optional<int64_t> value = music::parseInteger(attribute.value());
    // 0 and negative numbers drop out here, so `compactIds` gives them no rank and a reference of
    // "-1" survives unchanged.
    if (!value || *value <= 0) return std::nullopt;
    return value;
}

/// Among the element's children, the same-named runs of two or more that are not exempt:
/// every member without an Id gets one, in document order, when any lacks one.
/// The children of one parent grouped by name, groups in the order their names first occur.
struct SiblingGroups {
    // Position of each name in `groups`. The keys are views into the tree's own name texts, so
    // elements must not be renamed while the groups are in use.
    std::unordered_map<std::string_view, size_t> indexOfName;
    std::vector<std::pair<std::string_view, std::vector<pugi::xml_node>>> groups;
};

// The caller lends `scratch` so that one walk over many parents reuses its buffers; whatever an
// earlier parent left there is cleared before use.
void fillSiblingIds(pugi::xml_node element, IdSource& ids, const ElementNameSet& exempt, SiblingGroups& scratch)
{
    // Looks for one element child without an Id and stops there; a parent whose children all have
    // one skips the grouping.
    bool anyMissing = false;
    for (pugi::xml_node child = element.first_child(); child && !anyMissing; child = child.next_sibling())
        anyMissing = child.type() == pugi::node_element && !hasIdAttribute(child);
    if (!anyMissing) return;
    scratch.indexOfName.clear();
    scratch.groups.clear();
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = child.name();
        // The index stored for a new name is the size before the push on the next line, so the two
        // must stay together. Children A, B, A give A index 0 and B index 1, and the third joins
        // group 0.
        const auto [at, added] = scratch.indexOfName.try_emplace(name, scratch.groups.size());
        if (added) scratch.groups.emplace_back(name, std::vector<pugi::xml_node>{});
        scratch.groups[at->second].second.push_back(child);
    }
    for (auto& [name, members] : scratch.groups) {
        // A single child without an Id stays as it is here; only `assignMissingIds` can give it
        // one, by its name.
        if (members.size() < 2 || exempt.count(name) != 0) continue;
        for (pugi::xml_node member : members)
            if (!hasIdAttribute(member)) giveId(member, ids);
    }
}

}  // namespace

const ElementNameSet& idBearingNames()
{
    static const ElementNameSet names = {
        "AbletonDefaultPresetRef", "ArpeggiateAlgorithm", "AudioClip", "AudioSequencer", "AudioTrack",
        "AutomationEnvelope", "AutomationLane", "AutomationTarget", "BranchSourceContext", "Breakpoint", "Chord",
        "ComplexProEnvelopeModulationTarget", "ComplexProFormantsModulationTarget", "ConnectAlgorithm", "Delay",
        "DrumBranch", "DrumGroupDevice", "EnumEvent", "FilePresetRef", "FloatEvent", "FluxModulationTarget",
        "GrainSizeModulationTarget", "Groove", "GroupTrack", "GroupTrackSlot", "KeyTrack", "Locator", "MidiClip",
        "MidiEditorLaneModel", "MidiToAudioDeviceChain", "MidiTrack", "ModulationTarget", "MultiSamplePart",
        "NamedRemoteableKeyMidi", "OriginalSimpler", "OrnamentAlgorithm", "PitchFilterAlgorithm", "Pointee",
        "QuantizeAlgorithm", "RecombineAlgorithm", "RemoteableBool", "RemoteableFloat", "RemoteableTimeSignature",
        "ReturnTrack", "Reverb", "RhythmAlgorithm", "SampleOffsetModulationTarget", "Scene", "SeedAlgorithm",
        "SendPreBool", "ShapeAlgorithm", "SpanAlgorithm", "StacksAlgorithm", "StrumAlgorithm", "TimeFilterAlgorithm",
        "TimeWarpAlgorithm", "TrackSendHolder", "TransientEnvelopeModulationTarget", "TranspositionModulationTarget",
        "VolumeModulationTarget", "WarpMarker"};
    return names;
}

const ElementNameSet& idlessSiblingNames()
{
    static const ElementNameSet names = {"MidiNoteEvent", "OnsetEvent", "SlicePoint"};
    return names;
}

void mergeLinkedTrackGroups(pugi::xml_node songRoot, pugi::xml_node mergedLiveSet, int64_t offset)
{
    const pugi::xml_node songGroups = songRoot.child("LiveSet").child("LinkedTrackGroups");
    // Tested before the container is looked up, so a song without groups doesn't leave an empty
    // `LinkedTrackGroups` behind.
    if (!songGroups.child("LinkedTrackGroup")) return;
    pugi::xml_node merged = mergedLiveSet.child("LinkedTrackGroups");
    if (!merged) merged = mergedLiveSet.append_child("LinkedTrackGroups");
    // `append_copy` returns the new node, so only the copy is moved and the song keeps its Ids. An
    // Id of 0 moves too: with offset 1000 it becomes 1000, as does a track's reference of 0.
    for (pugi::xml_node group : songGroups.children("LinkedTrackGroup")) offsetSongIds(merged.append_copy(group), offset);
}

void assignMissingIds(pugi::xml_node element, const ElementNameSet& names, IdSource& ids, const ElementNameSet& exempt)
{
    SiblingGroups groups;
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        const std::string_view name = node.name();
        // A node gets its own Id before its children are looked at. Children numbered by the
        // sibling rule already have an Id when the walk reaches them, so none is numbered twice.
        if (!hasIdAttribute(node) && (names.count(name) != 0 || name.starts_with("ControllerTargets."))) giveId(node, ids);
        fillSiblingIds(node, ids, exempt, groups);
    });
}

void compactIds(pugi::xml_node root)
{
    // Every positive value in use, from Ids and references alike; its sorted position becomes the
    // new number. Ids 5 and 900 with references 900 and 40 give 5, 40, 900, so 900 becomes 3 in
    // both places.
    std::vector<int64_t> used;
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        if (const std::optional<int64_t> id = positiveIdNumber(node.attribute("Id"))) used.push_back(*id);
        // A pointer whose target is not in the tree takes a place of its own, so after compacting
        // it cannot land on an unrelated element's number.
        if (isReferenceElement(node))
            if (const std::optional<int64_t> value = positiveIdNumber(node.attribute("Value"))) used.push_back(*value);
    });
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const auto renumber = [&used](pugi::xml_attribute attribute) {
        const std::optional<int64_t> old = positiveIdNumber(attribute);
        if (!old) return;
        // The search cannot miss, as the first walk gathered this value by the same test. Equal
        // Ids find the same place and stay equal.
        const auto at = std::lower_bound(used.begin(), used.end(), *old);
        attribute.set_value(std::to_string(at - used.begin() + 1).c_str());
    };
    // Needs the complete sorted list, since a number's rank depends on every smaller one; hence a
    // second walk.
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        renumber(node.attribute("Id"));
        if (isReferenceElement(node)) renumber(node.attribute("Value"));
        // A routing into another track names it by Id; one the set does not hold stays as it is.
        detail::renumberRoutingTrackId(node, [&used](int64_t id) -> std::optional<int64_t> {
            // Routing Ids were not gathered above, so unlike in `renumber` the place found may
            // hold a larger number and has to be compared.
            const auto at = std::lower_bound(used.begin(), used.end(), id);
            if (at == used.end() || *at != id) return std::nullopt;
            return static_cast<int64_t>(at - used.begin() + 1);
        });
    });
}

std::unordered_map<std::string, pugi::xml_node> elementsById(pugi::xml_node element)
{
    std::unordered_map<std::string, pugi::xml_node> byId;
    XMLElement::forEachElement(element, [&byId](pugi::xml_node node) {
        if (const pugi::xml_attribute id = node.attribute("Id")) byId[id.value()] = node;
    });
    return byId;
}

// Ids are compared as text, and the Id of `element` itself is not touched. Children with Ids 5, 7,
// 5, 5 and a counter of 100 end as 5, 7, 100, 101, with the counter at 102.
void dedupeIds(pugi::xml_node element, int64_t& counter)
{
    // Pre-order keeps the numbering of the plain recursion: an element's earlier siblings and
    // everything below them are handled before it. On entering a parent the walk finds which
    // of its children repeat an earlier sibling's Id (one sort of their Ids), then renumbers
    // each of those as it reaches it.
    struct Level {
        std::vector<pugi::xml_node> repeats;  // document order
        // The first entry of `repeats` the walk has not reached yet.
        size_t next = 0;
    };
    // Shared by all levels because it is needed only inside `enter`. Its views point into the
    // attribute texts, which renumbering rewrites, so it is cleared before each use.
    std::vector<std::tuple<std::string_view, size_t, pugi::xml_node>> withIds;
    const auto enter = [&withIds](pugi::xml_node parent, Level& level) {
        level.repeats.clear();
        level.next = 0;
        withIds.clear();
        size_t index = 0;
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling(), ++index)
            if (const pugi::xml_attribute id = child.attribute("Id"); id && child.type() == pugi::node_element)
                withIds.emplace_back(id.value(), index, child);
        if (withIds.size() < 2) return;
        // Position breaks ties, so the first of each run of equal texts is the earliest child, the
        // one that keeps its Id.
        std::sort(withIds.begin(), withIds.end(), [](const auto& a, const auto& b) {
            return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
        });
        std::vector<std::pair<size_t, pugi::xml_node>> repeats;
        for (size_t i = 1; i < withIds.size(); ++i)
            if (std::get<0>(withIds[i]) == std::get<0>(withIds[i - 1])) repeats.emplace_back(std::get<1>(withIds[i]), std::get<2>(withIds[i]));
        // Back to document order: the walk compares each child only with the next expected repeat
        // and would miss any listed out of turn.
        std::sort(repeats.begin(), repeats.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& repeat : repeats) level.repeats.push_back(repeat.second);
    };

    // One entry per depth, reused for each parent met at that depth.
    std::vector<Level> levels(1);
    enter(element, levels[0]);
    size_t depth = 0;
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            Level& level = levels[depth];
            if (level.next < level.repeats.size() && level.repeats[level.next] == node) {
                node.attribute("Id").set_value(std::to_string(counter++).c_str());
                ++level.next;
            }
            if (node.first_child()) {
                ++depth;
                // Growing can move the entries, so `level` must not be used from here on; `enter`
                // gets its entry by index.
                if (levels.size() <= depth) levels.emplace_back();
                enter(node, levels[depth]);
                node = node.first_child();
                continue;
            }
        }
        while (!node.next_sibling()) {
            node = node.parent();
            // Leaves before `depth` is lowered, as it is already 0 among the children of `element`
            // and would wrap round.
            if (node == element || !node) return;
            // The parent's level still holds its `next`, so its remaining children carry on where
            // they stopped.
            --depth;
        }
        node = node.next_sibling();
    }
}

}  // namespace selvy::ALSMerger
