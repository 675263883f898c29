#include "merger/ALSMergerIdPasses.h"

#include "liveset/XMLElement.h"
#include "merger/ALSMergerIds.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace selvy::ALSMerger {

namespace {

bool hasIdAttribute(pugi::xml_node element) { return static_cast<bool>(element.attribute("Id")); }

void giveId(pugi::xml_node element, IdCounter& ids) { XMLElement::setAttributeValue(element, "Id", ids.next()); }

bool isReferenceElement(pugi::xml_node element) { return idReferenceNames().count(std::string_view(element.name())) != 0; }

/// The positive integer an Id or reference text holds; absent for anything else.
std::optional<int64_t> positiveIdNumber(pugi::xml_attribute attribute)
{
    if (!attribute) return std::nullopt;
    const std::optional<int64_t> value = music::parseInteger(attribute.value());
    if (!value || *value <= 0) return std::nullopt;
    return value;
}

/// Among the element's children, the same-named runs of two or more that are not exempt:
/// every member without an Id gets one, in document order, when any lacks one.
void fillSiblingIds(pugi::xml_node element, IdCounter& ids, const ElementNameSet& exempt,
                    std::vector<std::pair<std::string_view, std::vector<pugi::xml_node>>>& groups)
{
    bool anyMissing = false;
    for (pugi::xml_node child = element.first_child(); child && !anyMissing; child = child.next_sibling())
        anyMissing = child.type() == pugi::node_element && !hasIdAttribute(child);
    if (!anyMissing) return;
    groups.clear();
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = child.name();
        auto group = std::find_if(groups.begin(), groups.end(), [name](const auto& g) { return g.first == name; });
        if (group == groups.end()) group = groups.insert(groups.end(), {name, {}});
        group->second.push_back(child);
    }
    for (auto& [name, members] : groups) {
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
    if (!songGroups.child("LinkedTrackGroup")) return;
    pugi::xml_node merged = mergedLiveSet.child("LinkedTrackGroups");
    if (!merged) merged = mergedLiveSet.append_child("LinkedTrackGroups");
    for (pugi::xml_node group : songGroups.children("LinkedTrackGroup")) offsetSongIds(merged.append_copy(group), offset);
}

void assignMissingIds(pugi::xml_node element, const ElementNameSet& names, IdCounter& ids, const ElementNameSet& exempt)
{
    std::vector<std::pair<std::string_view, std::vector<pugi::xml_node>>> groups;
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        const std::string_view name = node.name();
        if (!hasIdAttribute(node) && (names.count(name) != 0 || name.starts_with("ControllerTargets."))) giveId(node, ids);
        fillSiblingIds(node, ids, exempt, groups);
    });
}

void dedupeTargetIds(pugi::xml_node element, std::set<std::string>& seen, const std::set<std::string>& keep, IdCounter& ids)
{
    renumberDuplicateTargets(element, seen, keep, ids);
}

void compactIds(pugi::xml_node root)
{
    std::vector<int64_t> used;
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        if (const std::optional<int64_t> id = positiveIdNumber(node.attribute("Id"))) used.push_back(*id);
        if (isReferenceElement(node))
            if (const std::optional<int64_t> value = positiveIdNumber(node.attribute("Value"))) used.push_back(*value);
    });
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const auto renumber = [&used](pugi::xml_attribute attribute) {
        const std::optional<int64_t> old = positiveIdNumber(attribute);
        if (!old) return;
        const auto at = std::lower_bound(used.begin(), used.end(), *old);
        attribute.set_value(std::to_string(at - used.begin() + 1).c_str());
    };
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        renumber(node.attribute("Id"));
        if (isReferenceElement(node)) renumber(node.attribute("Value"));
    });
}

void refreshIds(pugi::xml_node element, IdCounter& ids) { reassignIds(element, ids); }

std::unordered_map<std::string, pugi::xml_node> elementsById(pugi::xml_node element)
{
    std::unordered_map<std::string, pugi::xml_node> byId;
    XMLElement::forEachElement(element, [&byId](pugi::xml_node node) {
        if (const pugi::xml_attribute id = node.attribute("Id")) byId[id.value()] = node;
    });
    return byId;
}

void dedupeIds(pugi::xml_node element, int64_t& counter)
{
    // Pre-order keeps the numbering of the plain recursion: an element's earlier siblings and
    // everything below them are handled before it. One seen-set per depth, cleared whenever
    // the walk enters a new parent.
    std::vector<std::unordered_set<std::string_view>> seenAtDepth(1);
    size_t depth = 0;
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            if (pugi::xml_attribute id = node.attribute("Id")) {
                if (!seenAtDepth[depth].insert(id.value()).second) id.set_value(std::to_string(counter++).c_str());
            }
            if (node.first_child()) {
                ++depth;
                if (seenAtDepth.size() <= depth) seenAtDepth.emplace_back();
                seenAtDepth[depth].clear();
                node = node.first_child();
                continue;
            }
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == element || !node) return;
            --depth;
        }
        node = node.next_sibling();
    }
}

}  // namespace selvy::ALSMerger
