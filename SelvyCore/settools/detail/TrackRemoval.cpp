/*
 * Deletes tracks from a set and repairs what still refers to them. `removeTracks` works in three
 * passes: it notes the Ids of the tracks and of the parameters inside them, deletes the tracks,
 * then walks what is left for routings and envelopes that use those Ids. The order matters,
 * because the Ids can no longer be read once the tracks are gone.
 */
#include "settools/detail/TrackRemoval.h"

#include "liveset/XMLElement.h"

#include <set>
#include <string>
#include <string_view>

namespace selvy::settools::detail {

namespace {


// The parent's name is checked because "Target" alone is too general a name to identify a routing.
bool isRoutingTargetElement(pugi::xml_node node)
{
    return XMLElement::isNamed(node, "Target") && std::string_view(node.parent().name()).ends_with("Routing");
}

// The track Id a routing text names ("AudioOut/Track.12/TrackIn" names "12"); empty otherwise.
std::string routedTrackId(std::string_view target)
{
    // Reads the whole run of digits, so track 12 is not mistaken for 120. A marker with no digits
    // after it gives an empty Id, which the caller ignores.
    constexpr std::string_view marker = "/Track.";
    const size_t at = target.find(marker);
    if (at == std::string_view::npos) return {};
    size_t end = at + marker.size();
    while (end < target.size() && target[end] >= '0' && target[end] <= '9') ++end;
    return std::string(target.substr(at + marker.size(), end - at - marker.size()));
}

// Points a routing at nothing, in the form Live itself writes for an unrouted lane.
void unroute(pugi::xml_node target)
{
    // The text is copied because setting the attribute below replaces the value it came from.
    // "AudioOut/Track.12/TrackIn" has the kind "AudioOut" and becomes "AudioOut/None", shown as
    // "No Output".
    const std::string text = target.attribute("Value").value();
    const std::string kind = text.substr(0, text.find('/'));  // "AudioOut", "MidiIn", ...
    const bool output = kind.ends_with("Out");
    XMLElement::setAttributeValue(target, "Value", kind + "/None");
    const pugi::xml_node routing = target.parent();
    const char* upper = !output ? "No Input" : kind == "MidiOut" ? "None" : "No Output";
    if (pugi::xml_node display = XMLElement::firstChildNamed(routing, "UpperDisplayString")) XMLElement::setAttributeValue(display, "Value", upper);
    if (pugi::xml_node display = XMLElement::firstChildNamed(routing, "LowerDisplayString")) XMLElement::setAttributeValue(display, "Value", "");
}

// The Ids of the parameters inside a track that automation elsewhere could aim at.
void collectTargetIds(pugi::xml_node track, std::set<std::string>& ids)
{
    // A plain "Target" is left out, being the name routings use; longer names with that ending are
    // taken when they carry an Id.
    XMLElement::forEachElement(track, [&ids](pugi::xml_node node) {
        const std::string_view name = node.name();
        if ((name.ends_with("Target") || name == "Pointee") && name != "Target" && node.attribute("Id"))
            ids.insert(node.attribute("Id").value());
    });
}

}  // namespace

void removeTracks(pugi::xml_node root, const std::vector<pugi::xml_node>& tracks)
{
    if (tracks.empty()) return;
    std::set<std::string> trackIds;
    std::set<std::string> parameterIds;
    for (const pugi::xml_node track : tracks) {
        if (const pugi::xml_attribute id = track.attribute("Id")) trackIds.insert(id.value());
        collectTargetIds(track, parameterIds);
    }
    // Deleting destroys the nodes, so the handles in `tracks` must not be used after this loop.
    for (const pugi::xml_node track : tracks) track.parent().remove_child(track);

    // Hits are only collected during the walk and changed afterwards, since deleting an envelope
    // in mid-walk would pull the node from under it.
    std::vector<pugi::xml_node> strayTargets;
    std::vector<pugi::xml_node> strayEnvelopes;
    XMLElement::forEachElement(XMLElement::firstChildNamed(root, "LiveSet"), [&](pugi::xml_node node) {
        if (isRoutingTargetElement(node)) {
            const std::string id = routedTrackId(node.attribute("Value").value());
            if (!id.empty() && trackIds.contains(id)) strayTargets.push_back(node);
        } else if (XMLElement::isNamed(node, "AutomationEnvelope")) {
            const auto pointee = XMLElement::valueAtPath(node, "EnvelopeTarget/PointeeId");
            if (pointee && parameterIds.contains(*pointee)) strayEnvelopes.push_back(node);
        }
    });
    for (const pugi::xml_node target : strayTargets) unroute(target);
    for (const pugi::xml_node envelope : strayEnvelopes) envelope.parent().remove_child(envelope);
}

}  // namespace selvy::settools::detail
