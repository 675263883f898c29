/*
 * Turns a set template into the skeleton that songs are merged onto, and loads or inspects sets
 * for other callers. makeSkeleton removes tracks first, then clips, spare returns, extra sends and
 * locators, and last the automation left without a target. That order matters, since the envelope
 * step compares targets with the Ids still present. The removal helpers gather nodes before they
 * detach them, and their counts and names feed the report. inspect answers with nothing where
 * makeSkeleton and loadForLive11 throw.
 */
#include "importer/SetTemplates.h"

#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/AudioOutput.h"
#include "importer/LiveVersionConform.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "merger/ALSMergerRouting.h"
#include "merger/ALSMergerSends.h"
#include "merger/MergeError.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace selvy::SetTemplate {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 9> kInstrumentDevices = {
    "DrumGroupDevice", "InstrumentGroupDevice", "PluginDevice",     "AuPluginDevice", "OriginalSimpler",
    "MultiSampler",    "InstrumentVector",      "UltraAnalog",      "Operator"};

// Compared with the upper-cased track name, so entries must be upper case themselves. The match
// starts at the first character, which is why "+LOOPGUIDE" is not covered by "+GUIDE".
constexpr std::array<std::string_view, 3> kGuideLanePrefixes = {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};

// A track without TrackGroupId counts as top level, so the group step in makeSkeleton keeps it
// unless it is a GroupTrack itself.
std::string trackGroupId(pugi::xml_node track)
{
    return XMLElement::valueAtPath(track, "TrackGroupId").value_or("-1");
}

bool isLane(pugi::xml_node track) { return XMLElement::isNamed(track, "MidiTrack") || XMLElement::isNamed(track, "AudioTrack"); }

bool isGuideLane(pugi::xml_node track)
{
    const std::string name = Text::upper(ALSMerger::effectiveName(track).value_or(""));
    for (std::string_view prefix : kGuideLanePrefixes) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

/// The names of the elements that have one, in order.
std::vector<std::string> namesOf(const std::vector<pugi::xml_node>& tracks)
{
    std::vector<std::string> names;
    for (pugi::xml_node track : tracks) {
        if (std::optional<std::string> name = ALSMerger::effectiveName(track)) names.push_back(std::move(*name));
    }
    return names;
}

/// Removes the nodes, last first, so that a node inside another is gone before its holder.
void detachAll(const std::vector<pugi::xml_node>& nodes)
{
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) it->parent().remove_child(*it);
}

/// Detaches the children of `tracks` that `drop` picks; returns them as they were, by name.
template <typename Drop>
std::pair<size_t, std::vector<std::string>> dropTracks(pugi::xml_node tracks, Drop&& drop)
{
    std::vector<pugi::xml_node> dropped;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (drop(track)) dropped.push_back(track);
    }
    // remove_child destroys the node, so the names have to be read before the detach.
    std::vector<std::string> names = namesOf(dropped);
    detachAll(dropped);
    return {dropped.size(), std::move(names)};
}

// Climbs from the clip towards the track and looks for an ArrangerAutomation holder on the way. A
// clip held elsewhere in the track, such as one in a session slot, meets none and is kept.
bool isArrangementClip(pugi::xml_node element, pugi::xml_node track)
{
    if (!XMLElement::isNamed(element, "AudioClip") && !XMLElement::isNamed(element, "MidiClip")) return false;
    for (pugi::xml_node up = element.parent(); up && up != track; up = up.parent()) {
        if (XMLElement::isNamed(up, "ArrangerAutomation")) return true;
    }
    return false;
}

size_t dropArrangementClips(pugi::xml_node tracks)
{
    size_t count = 0;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        std::vector<pugi::xml_node> clips;
        // Clips are only noted during the walk and removed after it, so the walk never stands on a
        // destroyed node.
        XMLElement::forEachElement(track, [&](pugi::xml_node element) {
            if (isArrangementClip(element, track)) clips.push_back(element);
        });
        count += clips.size();
        detachAll(clips);
    }
    return count;
}

void keepOneSendPerTrack(pugi::xml_node root, pugi::xml_node liveSet, pugi::xml_node tracks)
{
    int64_t nextId = ALSMerger::maxId(root) + 1;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        ALSMerger::addSend(track, 1, nextId);
        const pugi::xml_node sends = XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends");
        // Holder Ids number places in this track's list, so each track starts again at 0, and the
        // same Id in another track is no clash.
        int64_t position = 0;
        for (pugi::xml_node holder : XMLElement::childrenNamed(sends, "TrackSendHolder"))
            XMLElement::setAttributeValue(holder, "Id", std::to_string(position++));
    }
    ALSMerger::addSendPre(liveSet, 1);
}

size_t dropOrphanedEnvelopes(pugi::xml_node root)
{
    std::set<std::string> ids;
    collectIds(root, ids);
    std::vector<pugi::xml_node> orphans;
    for (pugi::xml_node envelope : XMLElement::descendantsNamed(root, "AutomationEnvelope")) {
        const std::optional<std::string> target = XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId");
        // Ids are compared as text. An envelope without a PointeeId gives no proof that its target
        // is gone, so it stays.
        if (target && !ids.contains(*target)) orphans.push_back(envelope);
    }
    detachAll(orphans);
    return orphans.size();
}

}  // namespace

std::string_view resourceName(bool live12) { return live12 ? "SetTemplate" : "SetTemplate11"; }

fs::path defaultTemplateURL(bool live12) { return Resources::require(resourceName(live12), "als"); }

Skeleton makeSkeleton(const fs::path& templateFile)
{
    ALSDocument document = ALSDocument::load(templateFile);
    const pugi::xml_node root = document.root();
    const pugi::xml_node liveSet = document.liveSet();
    const pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    if (!tracks) throw ALSMerger::MergeError::badDocument();
    std::vector<std::string> report;

    // Members are found by their own TrackGroupId, so one pass takes nested groups too, without
    // following the Ids from group to group.
    const auto [groups, groupNames] = dropTracks(
        tracks, [](pugi::xml_node track) { return XMLElement::isNamed(track, "GroupTrack") || trackGroupId(track) != "-1"; });
    if (groups > 0)
        report.push_back(fmt::format("dropped {} group track(s) and members: {}", groups, Text::join(groupNames, ", ")));

    // The isLane test keeps a return track in the set even when it holds one of the instrument
    // devices.
    const auto [lanes, laneNames] = dropTracks(
        tracks, [](pugi::xml_node track) { return isLane(track) && (hasInstrument(track) || isGuideLane(track)); });
    if (lanes > 0) report.push_back(fmt::format("dropped {} instrument lane(s): {}", lanes, Text::join(laneNames, ", ")));

    if (const size_t clips = dropArrangementClips(tracks); clips > 0)
        report.push_back(fmt::format("dropped {} arrangement clip(s)", clips));

    const std::vector<pugi::xml_node> returns = XMLElement::childrenNamed(tracks, "ReturnTrack");
    if (returns.empty()) throw ALSMerger::MergeError::badDocument();
    // With a single return the range is empty and nothing is removed. The spare returns go before
    // keepOneSendPerTrack, which leaves one send for the one return.
    detachAll({returns.begin() + 1, returns.end()});
    if (returns.size() >= 2) report.push_back(fmt::format("dropped {} return(s), kept the first", returns.size() - 1));
    // Output pairs count from 0: 0 is outputs 1/2, 1 is 3/4, so 2 is 5/6.
    const AudioOutput returnOutput = AudioOutput::stereo(2);
    MultiTracksImporter::setTrackName(returns.front(), returnName);
    ALSMerger::routeToOutput(returns.front(), returnOutput);
    report.push_back(fmt::format("return: {} on {}", returnName, returnOutput.label()));

    keepOneSendPerTrack(root, liveSet, tracks);

    if (const pugi::xml_node locators = XMLElement::elementAtPath(liveSet, "Locators/Locators")) {
        const std::vector<pugi::xml_node> dropped = XMLElement::childrenNamed(locators, "Locator");
        std::vector<std::string> names;
        for (pugi::xml_node locator : dropped) {
            if (std::optional<std::string> name = XMLElement::valueAtPath(locator, "Name")) names.push_back(std::move(*name));
        }
        detachAll(dropped);
        if (!dropped.empty())
            report.push_back(fmt::format("dropped {} locator(s): {}", dropped.size(), Text::join(names, ", ")));
    }

    // A target is only missing once its holder is gone, so this follows the removals above. If a
    // dropped track held the only element with Id 120, an envelope with PointeeId 120 goes here.
    if (const size_t envelopes = dropOrphanedEnvelopes(root); envelopes > 0)
        report.push_back(fmt::format("dropped {} automation envelope(s) aimed at removed tracks", envelopes));

    // Returns are left out, as the kept one has its own line above. A lane without a name stays in
    // the set but does not show in this line, which is written even when no lane is left.
    std::vector<pugi::xml_node> kept;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (isLane(track)) kept.push_back(track);
    }
    report.push_back("kept lanes: " + Text::join(namesOf(kept), " | "));
    return Skeleton{std::move(document), std::move(report)};
}

std::optional<Inspection> inspect(const fs::path& set)
{
    try {
        const ALSDocument document = ALSDocument::load(set);
        const pugi::xml_node tracks = XMLElement::firstChildNamed(document.liveSet(), "Tracks");
        if (!tracks) return std::nullopt;
        Inspection inspection;
        // A set without MinorVersion reads as an empty text here and so counts as Live 12.
        inspection.live12 = !document.rootAttribute("MinorVersion").value_or("").starts_with("11.");
        std::vector<pugi::xml_node> groups;
        for (pugi::xml_node group : XMLElement::childrenNamed(tracks, "GroupTrack")) {
            if (trackGroupId(group) == "-1") groups.push_back(group);
        }
        inspection.groupNames = namesOf(groups);
        return inspection;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Live11Set loadForLive11(const fs::path& set)
{
    ALSDocument document = ALSDocument::load(set);
    // The last argument asks for the Live 11 master track. The conform step changes the document
    // in place, so it has to run before the document is moved into the result.
    std::vector<std::string> changes = LiveVersionRules::conform(document, LiveVersion::live11, true);
    return Live11Set{std::move(document), std::move(changes)};
}

bool hasInstrument(pugi::xml_node track)
{
    // Searches every depth below the track and stops at the first match, so an instrument nested
    // in a rack counts as well.
    return bool(track.find_node([](pugi::xml_node node) {
        if (node.type() != pugi::node_element) return false;
        const std::string_view name = node.name();
        return std::find(kInstrumentDevices.begin(), kInstrumentDevices.end(), name) != kInstrumentDevices.end();
    }));
}

void collectIds(pugi::xml_node element, std::set<std::string>& ids)
{
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        if (const pugi::xml_attribute id = node.attribute("Id")) ids.insert(id.value());
    });
}

}  // namespace selvy::SetTemplate
