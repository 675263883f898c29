/*
 * Decides where tracks send their audio and writes it into the set. Each route ends in
 * writeRouting, which sets the target and its two display texts together. The passes over the
 * track list choose by element name, by click or guide role and, in applyOutputRouting and
 * applyPlannedOutputRouting, by TrackGroupId, where "-1" means no group; tracks must therefore be
 * in their groups before those two run. sendGroupedTracksToFirstReturn looks for tracks already
 * routed to their group, so it depends on the routing set before it.
 */
#include "merger/ALSMergerRouting.h"

#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerControlLanes.h"
#include "merger/ALSMergerTrackList.h"
#include "merger/detail/ElementValues.h"
#include "merger/ALSMergerSends.h"
#include "merger/ALSMergerTracks.h"
#include "music/SetNumbers.h"

#include <map>
#include <set>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace selvy::ALSMerger {

namespace {

void writeRouting(pugi::xml_node track, const std::string& target, const std::string& upper, const std::string& lower)
{
    // A track without this element is left as it is; no routing is created for it.
    const pugi::xml_node routing =
        track.find_node([](pugi::xml_node node) { return XMLElement::isNamed(node, "AudioOutputRouting"); });
    if (!routing) return;
    // All three are written each time, empty texts included, so no label of the former output
    // stays beside a new target.
    const std::pair<const char*, const std::string*> fields[] = {
        {"Target", &target}, {"UpperDisplayString", &upper}, {"LowerDisplayString", &lower}};
    for (const auto& [name, value] : fields) {
        pugi::xml_node child = XMLElement::firstChildNamed(routing, name);
        if (!child) child = XMLElement::addChildNamed(routing, name);
        XMLElement::setAttributeValue(child, "Value", *value);
    }
}

/// The non-negative decimal number after `prefix`; absent when the rest is anything else.
std::optional<int64_t> numberAfter(std::string_view target, std::string_view prefix)
{
    // A bare prefix is refused here because an empty rest would pass the digit test below.
    if (!target.starts_with(prefix) || target.size() == prefix.size()) return std::nullopt;
    const std::string_view rest = target.substr(prefix.size());
    if (rest.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return music::parseInteger(rest);
}

enum class Role { click, guide, other };

Role roleOf(pugi::xml_node track)
{
    const std::optional<std::string> kind = clickOrGuideKind(track);
    if (!kind) return Role::other;
    // Whatever kind is reported other than "click" counts as a guide, so a further kind from
    // clickOrGuideKind would be routed as one.
    return *kind == "click" ? Role::click : Role::guide;
}

}  // namespace

void routeToOutput(pugi::xml_node track, const AudioOutput& output)
{
    writeRouting(track, output.target(), output.upperDisplay(), output.lowerDisplay());
}

void routeToGroupOutput(pugi::xml_node track) { writeRouting(track, "AudioOut/GroupTrack", "Group", ""); }

void routeToSendsOnly(pugi::xml_node track) { writeRouting(track, "AudioOut/None", "Sends Only", ""); }

void routeToMain(pugi::xml_node track)
{
    // Going to Main also takes the track out of its group; the other route functions leave the
    // group id alone.
    setChildValue(track, "TrackGroupId", "-1");
    writeRouting(track, "AudioOut/Main", "Main", "");
}

std::pair<std::string, std::string> outputDisplayStrings(std::string_view target)
{
    // Both spellings of the main output show the same label, while setOutputTarget still writes
    // the target as it was given.
    if (target == "AudioOut/Main" || target == "AudioOut/Master") return {"Main", ""};
    // Targets count stereo pairs from 0 and the display counts single outputs from 1: S0 shows
    // "1/2" and S2 shows "5/6".
    if (const std::optional<int64_t> pair = numberAfter(target, "AudioOut/External/S"))
        return {"Ext. Out", std::to_string(2 * *pair + 1) + "/" + std::to_string(2 * *pair + 2)};
    // Mono outputs shift by one as well: M3 shows "4".
    if (const std::optional<int64_t> output = numberAfter(target, "AudioOut/External/M"))
        return {"Ext. Out", std::to_string(*output + 1)};
    return {outputLabel(target), ""};
}

void setOutputTarget(pugi::xml_node track, std::string_view target)
{
    const auto [upper, lower] = outputDisplayStrings(target);
    writeRouting(track, std::string(target), upper, lower);
}

// Groups leave only by their sends and returns go to the stems output, so grouped stems are heard
// by way of the returns. The role is tested before the group, so a click or guide inside a group
// still gets its own output. Other MIDI tracks, and audio tracks outside a group, keep the routing
// they have.
void applyOutputRouting(pugi::xml_node tracks, const OutputRouting& routing)
{
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (detail::hasTag(track, "GroupTrack")) {
            routeToSendsOnly(track);
        } else if (detail::hasTag(track, "ReturnTrack")) {
            routeToOutput(track, routing.stems);
        } else if (detail::hasTag(track, "AudioTrack") || detail::hasTag(track, "MidiTrack")) {
            const Role role = roleOf(track);
            if (role == Role::click)
                routeToOutput(track, routing.click);
            else if (role == Role::guide)
                routeToOutput(track, routing.guide);
            else if (detail::hasTag(track, "AudioTrack") && trackGroupId(track) != "-1")
                routeToGroupOutput(track);
        }
    }
}

// Groups, returns and tracks that are neither click nor guide keep their routing, unlike in
// applyOutputRouting.
void applyClickAndGuideRouting(pugi::xml_node tracks, const OutputRouting& routing)
{
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (!detail::hasTag(track, "AudioTrack") && !detail::hasTag(track, "MidiTrack")) continue;
        const Role role = roleOf(track);
        if (role == Role::click) routeToOutput(track, routing.click);
        else if (role == Role::guide) routeToOutput(track, routing.guide);
    }
}

void sendGroupedTracksToFirstReturn(const std::vector<pugi::xml_node>& tracks, int64_t returnCount)
{
    if (returnCount < 2) return;
    // Only members whose target is their group are moved, so a click with an output of its own
    // keeps it. A second run finds those members on Sends Only and passes them over.
    for (pugi::xml_node track : tracks) {
        if (detail::hasTag(track, "GroupTrack")) {
            routeToSendsOnly(track);
            setSoleSend(track, std::nullopt);
        } else if ((detail::hasTag(track, "AudioTrack") || detail::hasTag(track, "MidiTrack")) && outputTarget(track) == "AudioOut/GroupTrack") {
            routeToSendsOnly(track);
            setSoleSend(track, 0);
        }
    }
}

void applyPlannedOutputRouting(pugi::xml_node tracks, const AudioOutput& click, const AudioOutput& guide,
                               const std::vector<std::pair<pugi::xml_node, ReturnPlan::Direct>>& directTracks)
{
    // Keyed by node handle for the lookup per track. If an element is listed twice, emplace keeps
    // its first choice.
    std::map<pugi::xml_node, ReturnPlan::Direct> direct;
    for (const auto& [element, choice] : directTracks) direct.emplace(element, choice);
    // Ids of the groups that must pass audio on themselves because a direct track is routed into
    // them.
    std::set<std::string> open;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (detail::hasTag(track, "GroupTrack")) {
            // Each group starts on Sends Only; the ones that must be open are known only after all
            // tracks are seen and are changed below.
            routeToSendsOnly(track);
            continue;
        }
        if (!detail::hasTag(track, "AudioTrack") && !detail::hasTag(track, "MidiTrack")) continue;
        // The role comes first, so a direct choice listed for a click or guide track has no
        // effect.
        const Role role = roleOf(track);
        if (role == Role::click) {
            routeToOutput(track, click);
        } else if (role == Role::guide) {
            routeToOutput(track, guide);
        } else if (const auto choice = direct.find(track); choice != direct.end()) {
            if (choice->second == ReturnPlan::Direct::nothing) {
                // This choice does not open the track's group.
                routeToSendsOnly(track);
            } else if (trackGroupId(track) == "-1") {
                routeToOutput(track, AudioOutput::main());
            } else {
                routeToGroupOutput(track);
                // Without this the group would stay on Sends Only and the direct track would not
                // reach Main through it.
                open.insert(trackGroupId(track));
            }
        } else if (detail::hasTag(track, "AudioTrack") && trackGroupId(track) != "-1" && !hasActiveSend(track)) {
            // Unlike a direct track, this one does not open its group, which stays on Sends Only
            // unless another track opens it.
            routeToGroupOutput(track);
        }
    }
    if (open.empty()) return;

    const std::vector<pugi::xml_node> groups = XMLElement::childrenNamed(tracks, "GroupTrack");
    std::vector<std::string> work(open.begin(), open.end());
    // Opens the ancestors too: a direct track in group 12, itself inside group 5, opens 12 and
    // then 5, so the path reaches Main. An id already in the set is not queued again, so shared
    // ancestors are walked once and a ring of ids cannot loop for ever.
    while (!work.empty()) {
        const std::string id = work.back();
        work.pop_back();
        const auto group = std::find_if(groups.begin(), groups.end(), [&id](pugi::xml_node g) { return id == g.attribute("Id").value(); });
        // An id that no group carries ends the walk there.
        if (group == groups.end()) continue;
        const std::string parent = trackGroupId(*group);
        if (parent != "-1" && open.insert(parent).second) work.push_back(parent);
    }
    // Nested open groups feed their parent, which the walk has opened as well, and the outermost
    // one feeds Main.
    for (pugi::xml_node group : groups) {
        if (!open.count(group.attribute("Id").value())) continue;
        if (trackGroupId(group) == "-1")
            routeToOutput(group, AudioOutput::main());
        else
            routeToGroupOutput(group);
        // An open group now has an output of its own. Its sends go to the off level so that the
        // same audio does not also leave through the returns.
        for (pugi::xml_node holder : XMLElement::childrenNamed(XMLElement::elementAtPath(group, "DeviceChain/Mixer/Sends"), "TrackSendHolder"))
            if (pugi::xml_node manual = holder.child("Send").child("Manual")) XMLElement::setAttributeValue(manual, "Value", kSendOffLevel);
    }
}

bool containsTrackNamed(const std::vector<pugi::xml_node>& tracks, pugi::xml_node track)
{
    // Two tracks without a name count as equal, and the track matches itself if it is in the list,
    // which findNamesake rules out.
    const std::optional<std::string> name = effectiveName(track);
    return std::any_of(tracks.begin(), tracks.end(), [&name](pugi::xml_node other) { return effectiveName(other) == name; });
}

}  // namespace selvy::ALSMerger
