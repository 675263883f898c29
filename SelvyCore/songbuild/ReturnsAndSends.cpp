#include "songbuild/ReturnsAndSends.h"

#include "importer/SetElements.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerRouting.h"
#include "songbuild/TrackGrafting.h"
#include "songbuild/detail/BuildHelpers.h"

#include <algorithm>
#include <optional>

namespace selvy::songbuild {

namespace {

using detail::kNoShift;

std::vector<pugi::xml_node> sendHolders(pugi::xml_node track)
{
    return XMLElement::childrenNamed(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends"), "TrackSendHolder");
}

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
    pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    std::vector<pugi::xml_node> returns = XMLElement::childrenNamed(tracks, "ReturnTrack");
    if (buses.empty() || returns.empty()) return 0;

    const size_t n = std::min(returns.size(), buses.size());
    while (returns.size() > n) {
        tracks.remove_child(returns.back());
        returns.pop_back();
    }
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        std::vector<pugi::xml_node> holders = sendHolders(track);
        for (size_t k = holders.size(); k > n; --k) holders[k - 1].parent().remove_child(holders[k - 1]);
        for (size_t k = 0; k < std::min(n, holders.size()); ++k) XMLElement::setAttributeValue(holders[k], "Id", std::to_string(k));
    }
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
        const auto entry = returnMap.find(name.substr(0, name.find(kNoShift)));
        if (entry == returnMap.end()) {
            setSends(track, std::nullopt);
            continue;
        }
        ++mapped;
        const int64_t bus = entry->second;
        if (bus < static_cast<int64_t>(n)) {
            if (n == 1) {
                ALSMerger::routeToGroupOutput(track);
                setSends(track, std::nullopt);
            } else {
                ALSMerger::routeToSendsOnly(track);
                setSends(track, std::max<int64_t>(bus, 0));
            }
        } else if (bus < static_cast<int64_t>(buses.size())) {
            // The bus has no return track left: the track plays straight to the bus's output.
            setAudioOutput(track, resolvedOutput(tracks, track, buses[static_cast<size_t>(bus)].output));
        }
    }
    return mapped;
}

}  // namespace selvy::songbuild
