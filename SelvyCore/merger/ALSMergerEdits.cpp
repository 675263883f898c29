/*
 * Changes tracks and clips in place, or looks them up and copies them, while they pass between
 * sets. Slot lists are cut or filled to the scene count, and the Id helpers walk whole subtrees to
 * index elements or find the highest number used. Envelope lookup builds on that index and hands
 * out node handles, which stay usable after the Ids change. The functions share no state, so any
 * order the caller needs comes from when it renumbers.
 */
#include "merger/ALSMergerEdits.h"

#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/detail/ElementValues.h"
#include "merger/ALSMergerIds.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <functional>

namespace selvy::ALSMerger {

namespace {

// A fresh clip slot and a fresh group slot, as Live writes an empty one.
constexpr std::string_view kClipSlot =
    "<ClipSlot Id=\"0\"><LomId Value=\"0\" /><ClipSlot><Value /></ClipSlot><HasStop Value=\"true\" /><NeedRefreeze Value=\"true\" /></ClipSlot>";
constexpr std::string_view kGroupSlot = "<GroupTrackSlot Id=\"0\"><LomId Value=\"0\" /></GroupTrackSlot>";

/// Cuts `slots` (children of `list` named `slotName`) to `count`, fills it from `text` unless
/// `fill` is false, and numbers them from 0.
void fitSlots(pugi::xml_node list, const char* slotName, int64_t count, std::string_view text, bool fill)
{
    // Handles are gathered first so that removing slots does not upset the walk over the list.
    std::vector<pugi::xml_node> slots;
    for (pugi::xml_node slot : list.children(slotName)) slots.push_back(slot);
    // A negative count is taken as 0 and empties the list.
    const size_t wanted = static_cast<size_t>(std::max<int64_t>(count, 0));
    while (slots.size() > wanted) {
        list.remove_child(slots.back());
        slots.pop_back();
    }
    if (fill) {
        // The slot text is parsed once into a scratch document, and each missing slot is a deep
        // copy that the list's own document owns.
        pugi::xml_document fresh;
        if (fresh.load_buffer(text.data(), text.size(), pugi::parse_default)) {
            while (slots.size() < wanted) slots.push_back(list.append_copy(fresh.first_child()));
        }
    }
    // Every slot is numbered, old ones included, so Ids equal positions: a list of 2 fitted to 4
    // ends with 0, 1, 2, 3.
    for (size_t i = 0; i < slots.size(); ++i) XMLElement::setAttributeValue(slots[i], "Id", std::to_string(i));
}

// A missing or non-integer attribute leaves the result as it was, so Ids in other forms are simply
// passed over.
void raise(int64_t& result, const pugi::xml_attribute& attribute)
{
    if (!attribute) return;
    if (const std::optional<int64_t> value = music::parseInteger(attribute.value())) result = std::max(result, *value);
}

}  // namespace

void markCrossfadeIn(pugi::xml_node fades)
{
    setChildValue(fades, "FadeInLength", "0");
    setChildValue(fades, "CrossfadeInState", "1");
    setChildValue(fades, "IsDefaultFadeIn", "false");
    setChildValue(fades, "ClipFadesAreInitialized", "true");
}

void fitClipSlots(pugi::xml_node track, int64_t sceneCount, bool keepGroupFreezeSlots)
{
    if (detail::hasTag(track, "ReturnTrack")) return;
    const bool group = detail::hasTag(track, "GroupTrack");
    // The search covers the whole subtree, so each sequencer's list is fitted, not just the first
    // one found.
    for (pugi::xml_node list : XMLElement::descendantsNamed(track, "ClipSlotList")) {
        if (group && detail::hasTag(list.parent(), "FreezeSequencer")) {
            // With filling off, the scene count is only an upper limit: 340 slots become 12 for 12
            // scenes but stay 340 for 400 scenes.
            fitSlots(list, "ClipSlot", keepGroupFreezeSlots ? sceneCount : 0, kClipSlot, false);
            continue;
        }
        fitSlots(list, "ClipSlot", sceneCount, kClipSlot, true);
    }
    if (group)
        if (pugi::xml_node slots = track.child("Slots")) fitSlots(slots, "GroupTrackSlot", sceneCount, kGroupSlot, true);
}

void indexElementsById(pugi::xml_node element, std::map<std::string, pugi::xml_node>& index)
{
    XMLElement::forEachElement(element, [&index](pugi::xml_node node) {
        if (const pugi::xml_attribute id = node.attribute("Id")) index[id.value()] = node;
    });
}

std::vector<std::pair<pugi::xml_node, pugi::xml_node>> mainTrackEnvelopes(pugi::xml_node root)
{
    const pugi::xml_node liveSet = root.child("LiveSet");
    pugi::xml_node main = liveSet.child("MainTrack");
    if (!main) main = liveSet.child("MasterTrack");
    if (!main) return {};
    std::map<std::string, pugi::xml_node> byId;
    // Only the main track is indexed, so an envelope whose pointee lies in another track finds no
    // match and is dropped.
    indexElementsById(main, byId);
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> pairs;
    for (pugi::xml_node envelope : XMLElement::descendantsNamed(main, "AutomationEnvelope")) {
        const pugi::xml_attribute pointee = envelope.child("EnvelopeTarget").child("PointeeId").attribute("Value");
        if (!pointee) continue;
        const auto target = byId.find(pointee.value());
        // The element itself is kept instead of its Id, so repointEnvelopes can read the new Id
        // after a renumbering.
        if (target != byId.end()) pairs.emplace_back(envelope, target->second);
    }
    return pairs;
}

ClipCopies arrangementClips(pugi::xml_node track)
{
    // pugixml nodes do not own what they refer to: the clips are valid only while some copy of the
    // holder lives, so pass the whole struct around.
    ClipCopies copies{std::make_shared<pugi::xml_document>(), {}};
    pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    if (!events) events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
    for (pugi::xml_node clip : XMLElement::childElements(events))
        if (detail::hasTag(clip, "AudioClip") || detail::hasTag(clip, "MidiClip")) copies.clips.push_back(copies.holder->append_copy(clip));
    return copies;
}

std::optional<std::string> trackKeyText(pugi::xml_node track)
{
    const std::optional<std::string> name = effectiveName(track);
    if (!name) return std::nullopt;
    // XML 1.0 does not allow U+0001 in a document, so the name cannot run into the element name.
    // An audio and a MIDI track both called Keys get different keys.
    return *name + '\x01' + track.name();
}

void applyTrackRenames(const std::vector<pugi::xml_node>& tracks, const std::map<std::string, std::string>& renames)
{
    if (renames.empty()) return;
    for (pugi::xml_node track : tracks) {
        if (!detail::hasTag(track, "MidiTrack") && !detail::hasTag(track, "AudioTrack")) continue;
        const std::optional<std::string> name = effectiveName(track);
        if (!name) continue;
        // Each listed track is looked up once, by the name it has on arrival, so renames do not
        // chain: with A to B and B to C, a track named A ends as B.
        const auto rename = renames.find(*name);
        if (rename == renames.end() || rename->second == *name) continue;
        pugi::xml_node nameElement = track.child("Name");
        if (!nameElement) continue;
        setChildValue(nameElement, "EffectiveName", rename->second);
        setChildValue(nameElement, "UserName", rename->second);
    }
}

int64_t maxReferencedId(pugi::xml_node element)
{
    // Starting at 0 means negative Ids never show in the result, and numbering can go on from the
    // result plus 1.
    int64_t result = 0;
    const auto& references = idReferenceNames();
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        raise(result, node.attribute("Id"));
        // References count as well as Ids, because one may name a number higher than any Id in
        // this subtree, and a new element given that number would become its target by accident.
        if (references.count(std::string_view(node.name()))) raise(result, node.attribute("Value"));
    });
    return result;
}

}  // namespace selvy::ALSMerger
