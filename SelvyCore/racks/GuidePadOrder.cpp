#include "racks/GuidePadOrder.h"

#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "cuenames/CueNames.h"
#include "liveset/MidiClipContent.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"
#include "racks/detail/GuideClipIds.h"

#include "liveset/ALSDocument.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <map>
#include <set>

namespace selvy::TemplateSongBuilder {

namespace X = XMLElement;
using detail::DetachedClips;
using detail::GuideClipIds;

namespace {

struct CanonicalOrder {
    std::mutex mutex;
    std::optional<std::vector<std::string>> names;
};

CanonicalOrder& canonicalOrder()
{
    static CanonicalOrder order;
    return order;
}

std::vector<std::string> upperPadNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (const GuidePad& pad : guidePads(root)) names.push_back(Text::upper(pad.name));
    return names;
}

}  // namespace

const std::vector<std::string>& canonicalGuidePadOrder()
{
    CanonicalOrder& order = canonicalOrder();
    std::lock_guard lock(order.mutex);
    if (!order.names) {
        const auto file = Resources::url("TracksTemplate", "als");
        std::vector<std::string> names;
        if (file) {
            try {
                names = upperPadNames(ALSDocument::load(*file).root());
            } catch (const std::exception&) {
            }
        }
        order.names = std::move(names);
    }
    return *order.names;
}

void rememberTemplateGuidePadOrder(pugi::xml_node templateRoot)
{
    CanonicalOrder& order = canonicalOrder();
    std::lock_guard lock(order.mutex);
    if (!order.names) order.names = upperPadNames(templateRoot);
}

namespace {

struct PadRecord {
    pugi::xml_node pad;
    std::string name;  ///< upper-cased
    int64_t note = 0;
};

}  // namespace

int applyGuidePadOrder(pugi::xml_node root, const std::vector<std::string>& order, bool remapClips)
{
    const std::vector<std::string>& given = order.empty() ? canonicalGuidePadOrder() : order;
    if (given.empty()) return 0;
    std::vector<std::string> wanted;
    for (const std::string& name : given) wanted.push_back(normalizedCueName(name));

    int count = 0;
    for (const char* prefix : {"+GUIDE", "+LOOPGUIDE"}) {
        for (const pugi::xml_node track : tracksWithPrefix(root, prefix)) {
            std::vector<PadRecord> records;
            for (const pugi::xml_node pad : X::descendantsNamed(track, "DrumBranch"))
                if (const auto note = padNote(pad)) records.push_back(PadRecord{pad, Text::upper(padName(pad)), *note});
            if (records.size() < 2) continue;

            std::vector<int64_t> notes;
            for (const PadRecord& record : records) notes.push_back(record.note);
            std::sort(notes.begin(), notes.end());

            std::vector<const PadRecord*> ordered;
            std::vector<bool> taken(records.size(), false);
            for (const std::string& name : wanted) {
                for (size_t i = 0; i < records.size(); ++i) {
                    if (taken[i] || normalizedCueName(records[i].name) != name) continue;
                    taken[i] = true;
                    ordered.push_back(&records[i]);
                    break;
                }
            }
            std::vector<const PadRecord*> rest;
            for (size_t i = 0; i < records.size(); ++i)
                if (!taken[i]) rest.push_back(&records[i]);
            std::stable_sort(rest.begin(), rest.end(), [](const PadRecord* a, const PadRecord* b) { return a->note < b->note; });
            ordered.insert(ordered.end(), rest.begin(), rest.end());

            std::map<int64_t, int64_t> noteMap;
            for (size_t i = 0; i < ordered.size(); ++i) noteMap[ordered[i]->note] = notes[i];
            if (std::all_of(noteMap.begin(), noteMap.end(), [](const auto& entry) { return entry.first == entry.second; })) continue;

            for (const PadRecord* record : ordered) setPadNote(record->pad, noteMap.at(record->note));
            if (remapClips) {
                for (const pugi::xml_node keyTrack : X::descendantsNamed(track, "KeyTrack")) {
                    const pugi::xml_node key = X::firstChildNamed(keyTrack, "MidiKey");
                    const auto old = key ? music::parseInteger(key.attribute("Value").as_string()) : std::nullopt;
                    if (!old) continue;
                    if (const auto mapped = noteMap.find(*old); mapped != noteMap.end())
                        X::setAttributeValue(key, "Value", std::to_string(mapped->second));
                }
                for (const pugi::xml_node clip : X::descendantsNamed(track, "MidiClip")) mergeRepeatedKeyTracks(clip);
            }
            count += static_cast<int>(noteMap.size());
        }
    }
    return count;
}

void layOutGuideClipSlots(pugi::xml_node track, const std::vector<PaletteEntry>& layout)
{
    const pugi::xml_node list = X::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
    if (!list) return;
    const auto slots = X::childrenNamed(list, "ClipSlot");
    // Copies of the first clip must not share Ids with any clip of the set, the ones taken out
    // here included.
    GuideClipIds ids = GuideClipIds::scan(track.root());

    DetachedClips detached;
    pugi::xml_node model;
    std::map<std::string, pugi::xml_node> byName;
    for (const pugi::xml_node slot : slots) {
        const pugi::xml_node clip = X::firstChildNamed(clipSlotValue(slot), "MidiClip");
        if (!clip) continue;
        const std::string name = Text::trimHorizontal(X::attributeValue(X::firstChildNamed(clip, "Name"), "Value").value_or(""));
        const pugi::xml_node kept = detached.detach(clip);
        if (!model) model = detached.keep(kept);
        if (!name.empty()) byName.emplace(name, kept);
    }
    if (!model) return;

    size_t slot = 0;
    for (const PaletteEntry& entry : layout) {
        if (slot >= slots.size()) break;
        pugi::xml_node holder = clipSlotValue(slots[slot++]);
        if (!holder) continue;
        holder.remove_children();
        pugi::xml_node clip;
        if (const auto found = byName.find(entry.name); found != byName.end()) {
            clip = holder.append_copy(found->second);
            byName.erase(found);
        } else {
            clip = holder.append_copy(model);
            ids.renumber(clip);
        }
        setClipName(clip, entry.name);
        setClipColor(clip, entry.color);
    }
}

}  // namespace selvy::TemplateSongBuilder
