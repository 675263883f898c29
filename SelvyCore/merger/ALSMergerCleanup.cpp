/*
 * Repairs a merged Live set directly in its pugixml tree. The passes keep no state between them
 * and share one pattern: gather the ids or clips first, then edit against what was gathered.
 * Linked track groups are compared as integers, while track groups and grooves are compared by
 * their exact text. The groove pass also reads elements from the caller's table, so the documents
 * behind that table must still be loaded when it runs.
 */
#include "merger/ALSMergerCleanup.h"

#include "foundation/NumberFormat.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerTrackList.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace selvy::ALSMerger {

namespace {

std::optional<int64_t> integerAttribute(pugi::xml_node element, const char* name)
{
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) return std::nullopt;
    return music::parseInteger(attribute.value());
}

bool endsWithClip(std::string_view tag) { return tag.size() >= 4 && tag.substr(tag.size() - 4) == "Clip"; }

}  // namespace

std::set<std::string> grooveIds(pugi::xml_node grooves)
{
    std::set<std::string> ids;
    for (pugi::xml_node groove : grooves.children("Groove"))
        if (const pugi::xml_attribute id = groove.attribute("Id")) ids.insert(id.value());
    return ids;
}

void resetDanglingLinkedGroupIds(pugi::xml_node element)
{
    // Starting with -1 in the set keeps a link that already names no group from being rewritten.
    std::set<int64_t> known = {-1};
    for (pugi::xml_node groups : XMLElement::descendantsNamed(element, "LinkedTrackGroups"))
        for (pugi::xml_node group : groups.children("LinkedTrackGroup"))
            if (const std::optional<int64_t> id = integerAttribute(group, "Id")) known.insert(*id);
    for (pugi::xml_node link : XMLElement::descendantsNamed(element, "LinkedTrackGroupId")) {
        const std::optional<int64_t> value = integerAttribute(link, "Value");
        if (value && !known.count(*value)) XMLElement::setAttributeValue(link, "Value", "-1");
    }
}

void removeEmptyGroupTracks(pugi::xml_node tracks)
{
    // One group goes per nesting level and round. If group A holds only the empty group B, the
    // first round keeps A because B names it and removes B, the second removes A, and the third
    // removes nothing and ends the loop.
    for (bool removed = true; removed;) {
        removed = false;
        // Built anew each round, because a removed group takes its own reference to its parent
        // with it.
        std::set<std::string, std::less<>> referenced;
        for (pugi::xml_node track : XMLElement::childElements(tracks))
            if (const pugi::xml_attribute value = track.child("TrackGroupId").attribute("Value")) referenced.insert(value.value());
        for (pugi::xml_node track : XMLElement::childElements(tracks)) {
            if (std::string_view(track.name()) != "GroupTrack") continue;
            if (referenced.count(std::string_view(track.attribute("Id").value()))) continue;
            tracks.remove_child(track);
            removed = true;
        }
    }
}

void mergeGroovePool(pugi::xml_node root, const GrooveTable& grooves)
{
    pugi::xml_node pool = root.child("LiveSet").child("GroovePool").child("Grooves");
    if (!pool) return;
    // Gathered once and used twice: to find the grooves to copy and, after the copying, to clear
    // the links that are still unmet.
    const std::vector<pugi::xml_node> references = XMLElement::descendantsNamed(root, "GrooveId");
    const std::set<std::string> inPool = grooveIds(pool);
    std::set<std::string> wanted;  // std::set orders the texts byte by byte: "10" before "9"
    for (pugi::xml_node reference : references)
        if (const pugi::xml_attribute value = reference.attribute("Value"))
            if (std::string_view(value.value()) != "-1" && !inPool.count(value.value())) wanted.insert(value.value());
    for (const std::string& id : wanted) {
        const auto source = grooves.find(id);
        // `append_copy` makes a deep copy, so the source song keeps its own element.
        if (source != grooves.end() && source->second) pool.append_copy(source->second);
    }
    // Read from the pool again, so that only grooves really there count. With a pool of 3, links
    // to 3, 7 and 12 and a table holding only 7, groove 7 is copied and the link to 12 becomes -1.
    const std::set<std::string> present = grooveIds(pool);
    for (pugi::xml_node reference : references) {
        pugi::xml_attribute value = reference.attribute("Value");
        if (value && std::string_view(value.value()) != "-1" && !present.count(value.value())) value.set_value("-1");
    }
}

void trimOverlappingClips(pugi::xml_node tracks)
{
    struct Clip {
        pugi::xml_node element;
        double start;
        double end;
    };
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        const std::string_view tag = track.name();
        if ((tag != "MidiTrack" && tag != "AudioTrack") || trackGroupId(track) != "-1") continue;
        pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
        if (!events) events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
        if (!events) continue;
        std::vector<Clip> clips;
        for (pugi::xml_node clip : XMLElement::childElements(events)) {
            if (!endsWithClip(clip.name())) continue;
            const std::optional<double> start = music::parseNumber(clip.child("CurrentStart").attribute("Value").value());
            const std::optional<double> end = music::parseNumber(clip.child("CurrentEnd").attribute("Value").value());
            // A clip with an unreadable start or end is left out: it is not cut, nor does it cut
            // its neighbour.
            if (start && end) clips.push_back({clip, *start, *end});
        }
        // Clips that start on the same beat keep their document order, which decides which of them
        // is cut.
        std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.start < b.start; });
        // Comparing neighbours is enough, since only ends change and the starts stay sorted. Clips
        // at 0–20, 8–12 and 16–24 become 0–8, 8–12 and 16–24; the last has no follower and is not
        // cut.
        for (size_t i = 0; i + 1 < clips.size(); ++i) {
            // A clip cut to nothing by one starting on the same beat stays: removing it would
            // drop what the song put there, and Live plays an empty clip as silence.
            if (clips[i].end > clips[i + 1].start + 0.000001)
                XMLElement::setAttributeValue(clips[i].element.child("CurrentEnd"), "Value", NumberFormat::shortest(clips[i + 1].start));
        }
    }
}

}  // namespace selvy::ALSMerger
