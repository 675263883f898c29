#include "songbuild/ReturnsAndSends.h"

#include "importer/SetElements.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "merger/ALSMergerRouting.h"
#include "merger/ALSMergerSends.h"
#include "songbuild/TrackGrafting.h"
#include "songbuild/detail/BuildHelpers.h"

#include <algorithm>
#include <optional>

namespace selvy::songbuild {

namespace {

using detail::kNoShift;

/// The Id an output into another track names; none for any other output.
std::optional<std::string_view> trackInId(std::string_view target)
{
    constexpr std::string_view head = "AudioOut/Track.";
    constexpr std::string_view tail = "/TrackIn";
    if (!target.starts_with(head) || !target.ends_with(tail) || target.size() <= head.size() + tail.size()) return std::nullopt;
    const std::string_view id = target.substr(head.size(), target.size() - head.size() - tail.size());
    if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return id;
}

/// Inserts after `model` a return track made from it for another bus: the same track without
/// its automation or devices, which belong to the return it was made from. Its Ids are still
/// the model's; the caller gives it fresh ones.
pugi::xml_node addReturnLike(pugi::xml_node tracks, pugi::xml_node model)
{
    pugi::xml_node copy = tracks.insert_copy_after(model, model);
    XMLElement::elementAtPath(copy, "AutomationEnvelopes/Envelopes").remove_children();
    XMLElement::elementAtPath(copy, "DeviceChain/DeviceChain/Devices").remove_children();
    XMLElement::forEachElement(copy, [](pugi::xml_node node) {
        if (XMLElement::isNamed(node, "LomId")) XMLElement::setAttributeValue(node, "Value", "0");
    });
    return copy;
}

/// Opens the send at `open` (when given) and closes every other one.
void setSends(pugi::xml_node track, std::optional<int64_t> open) { setSendLevels(track, open, kSendOff); }

}  // namespace

AudioOutput trackInOutput(int64_t id)
{
    return {"AudioOut/Track." + std::to_string(std::max<int64_t>(id, 0)) + "/TrackIn", "", "Track In"};
}

AudioOutput resolvedOutput(pugi::xml_node tracks, pugi::xml_node track, const AudioOutput& output)
{
    const std::optional<std::string_view> id = trackInId(output.target);
    if (!id) return output;
    for (pugi::xml_node other : XMLElement::childElements(tracks)) {
        if (other == track || XMLElement::attributeValue(other, "Id") != *id) continue;
        const pugi::xml_node routing = XMLElement::elementAtPath(track, "DeviceChain/AudioOutputRouting");
        if (XMLElement::valueAtPath(routing, "Target") == output.target)
            return {output.target, XMLElement::valueAtPath(routing, "UpperDisplayString").value_or(""),
                    XMLElement::valueAtPath(routing, "LowerDisplayString").value_or(output.lower)};
        return {output.target, liveset::trackName(other), output.lower};
    }
    // The track it fed is not in this set: playing to the main output keeps the sound.
    return AudioOutput::main();
}

int setUpReturnsAndSends(pugi::xml_node root, const std::vector<ReturnBus>& buses, const std::map<std::string, int64_t>& returnMap)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    std::vector<pugi::xml_node> returns = XMLElement::childrenNamed(tracks, "ReturnTrack");
    if (buses.empty() || returns.empty()) return 0;

    // Every bus the musician set up gets its own return track.
    const size_t n = buses.size();
    while (returns.size() > n) {
        tracks.remove_child(returns.back());
        returns.pop_back();
    }
    std::vector<pugi::xml_node> added;
    while (returns.size() < n) {
        added.push_back(addReturnLike(tracks, returns.back()));
        returns.push_back(added.back());
    }
    if (!added.empty()) MultiTracksImporter::renumberIds(added, root);
    // One send per return on every track, numbered as Live numbers them, and one pre/post
    // switch per return in the set.
    const int64_t firstFreeId = ALSMerger::maxId(root) + 1;
    int64_t nextId = firstFreeId;
    ALSMerger::fitSendCount(tracks, static_cast<int64_t>(n), nextId);
    if (nextId != firstFreeId) MultiTracksImporter::renumberIds({}, root);  // the pointee counter past the new sends
    if (XMLElement::firstChildNamed(liveSet, "SendsPre")) ALSMerger::addSendPre(liveSet, static_cast<int64_t>(n));

    for (size_t i = 0; i < n; ++i) {
        MultiTracksImporter::setTrackName(returns[i], buses[i].name);
        setAudioOutput(returns[i], resolvedOutput(tracks, returns[i], buses[i].output));
        setSends(returns[i], std::nullopt);
    }

    int mapped = 0;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (XMLElement::isNamed(track, "ReturnTrack")) continue;
        if (XMLElement::isNamed(track, "GroupTrack")) {
            setSends(track, n == 1 ? std::optional<int64_t>(0) : std::nullopt);
            continue;
        }
        const std::string name = liveset::trackName(track);
        const std::string key = name.substr(0, name.find(kNoShift));
        // The song's own click and guide recordings play to the click and guide outputs they
        // were placed on: a return would carry the click to the band's mix. They send nothing,
        // whether the map names them (a new song's stems) or not (a built song's, read back).
        const auto entry = ALSMerger::isClickOrGuideName(key) ? returnMap.end() : returnMap.find(key);
        if (entry == returnMap.end()) {
            setSends(track, std::nullopt);
            continue;
        }
        ++mapped;
        const int64_t bus = entry->second;
        // A bus the job does not have leaves the track as it is.
        if (bus >= static_cast<int64_t>(n)) continue;
        if (n == 1) {
            ALSMerger::routeToGroupOutput(track);
            setSends(track, std::nullopt);
        } else {
            ALSMerger::routeToSendsOnly(track);
            setSends(track, std::max<int64_t>(bus, 0));
        }
    }
    return mapped;
}

}  // namespace selvy::songbuild
