/*
 * Renders one section into a small set of its own. The section is planned alone and the whole song
 * is rewritten by that plan with the same steps as a full render; afterwards the stems are reduced
 * to one named placeholder in one group. Ids are settled once the tracks are final, and the file
 * is written last, so a failure on the way writes nothing.
 */
#include "arrange/Renderer.h"

#include "arrange/Planner.h"
#include "arrange/SongReaders.h"
#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerSampleRefs.h"
#include "merger/ALSMergerTrackList.h"

#include <algorithm>
#include <cstring>

namespace selvy::arrange {

namespace {

bool isGroupedLyricLane(pugi::xml_node track)
{
    // Lanes without a group are no concern here, since only grouped tracks are removed, and a lane
    // with no events has nothing to keep.
    if (!XMLElement::isNamed(track, "MidiTrack") || trackGroupId(track) == "-1") return false;
    if (ALSMerger::effectiveName(track).value_or("").find("+LYRICS") == std::string::npos) return false;
    const pugi::xml_node events = XMLElement::arrangerEvents(track);
    return events && events.find_child([](pugi::xml_node node) { return node.type() == pugi::node_element; });
}

void nameTrack(pugi::xml_node track, const std::string& name)
{
    // A track without a Name element gets the two values directly.
    pugi::xml_node holder = XMLElement::firstChildNamed(track, "Name");
    if (!holder) holder = track;
    ALSMerger::setChildValue(holder, "EffectiveName", name);
    ALSMerger::setChildValue(holder, "UserName", name);
}

/// Cuts the song's stems down to one placeholder track named `name` inside one group of that
/// name: the first grouped audio track (else the first grouped track) survives, moved straight
/// into its outermost group, and every other grouped track and group goes.
void keepOnePlaceholder(pugi::xml_node tracks, bool keepLoopLyrics, const std::string& name)
{
    std::map<std::string, pugi::xml_node> groups;
    for (pugi::xml_node group : XMLElement::childrenNamed(tracks, "GroupTrack"))
        if (const pugi::xml_attribute id = group.attribute("Id")) groups[id.value()] = group;

    // Taking the lyric lanes out of their groups first keeps them off the list of grouped tracks
    // below, and so in the set.
    if (keepLoopLyrics)
        for (pugi::xml_node track : XMLElement::childElements(tracks))
            if (isGroupedLyricLane(track)) ALSMerger::routeIntoGroup(track, "-1");

    std::vector<pugi::xml_node> grouped;
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (!XMLElement::isNamed(track, "GroupTrack") && !XMLElement::isNamed(track, "ReturnTrack") && trackGroupId(track) != "-1")
            grouped.push_back(track);

    pugi::xml_node kept;
    for (pugi::xml_node track : grouped)
        if (XMLElement::isNamed(track, "AudioTrack")) {
            kept = track;
            break;
        }
    if (!kept && !grouped.empty()) kept = grouped.front();
    // The outermost group is looked up while the groups are still there. It stays absent when
    // there is no grouped track.
    const std::optional<std::string> top = kept ? std::optional<std::string>(topGroupId(trackGroupId(kept), groups)) : std::nullopt;

    for (pugi::xml_node track : grouped)
        if (track != kept) tracks.remove_child(track);
    for (pugi::xml_node group : XMLElement::childrenNamed(tracks, "GroupTrack")) {
        const pugi::xml_attribute id = group.attribute("Id");
        // With a kept track, every group but its outermost one goes, also one without an Id;
        // without a kept track, each group that has an Id goes.
        if (top ? (!id || *top != id.value()) : static_cast<bool>(id)) tracks.remove_child(group);
    }

    if (kept && top) {
        // The group in between may just have been removed: a track in group 5, itself inside group
        // 9, now points straight at 9.
        ALSMerger::routeIntoGroup(kept, *top);
        nameTrack(kept, name);
        std::vector<pugi::xml_node> slotClips;
        // The clips are listed first and removed afterwards, so the walk never runs over a tree
        // that is changing.
        for (pugi::xml_node slot : XMLElement::descendantsNamed(kept, "ClipSlot"))
            XMLElement::forEachElement(slot, [&](pugi::xml_node node) {
                if (XMLElement::isNamed(node, "AudioClip") || XMLElement::isNamed(node, "MidiClip")) slotClips.push_back(node);
            });
        // Outer clips first; a clip inside one already removed is gone with it.
        for (pugi::xml_node clip : slotClips)
            if (clip.parent()) clip.parent().remove_child(clip);
    }
    if (pugi::xml_node group = XMLElement::firstChildNamed(tracks, "GroupTrack")) nameTrack(group, name);
}

}  // namespace

std::string trackGroupId(pugi::xml_node element)
{
    // A missing child yields an empty node and so an empty attribute, which needs no check of its
    // own.
    const pugi::xml_attribute value = XMLElement::firstChildNamed(element, "TrackGroupId").attribute("Value");
    return value ? std::string(value.value()) : std::string("-1");
}

std::string topGroupId(const std::string& groupId, const std::map<std::string, pugi::xml_node>& groups)
{
    std::string id = groupId;
    // Group 5 inside 9, with 9 in no group, gives 9; an Id that names no known group is returned
    // itself. The budget ends the walk when groups refer to each other in a circle.
    for (int budget = 64;; --budget) {
        const auto group = groups.find(id);
        if (group == groups.end()) return id;
        const std::string parent = trackGroupId(group->second);
        if (parent == "-1" || budget == 0) return id;
        id = parent;
    }
}

Plan renderSingleSection(const std::filesystem::path& songSet, const std::filesystem::path& outputSet,
                         const liveset::ArrangedSection& section, const std::string& name)
{
    if (FileNames::sameFile(songSet, outputSet)) throw RenderTargetError(songSet);
    // Works on a copy, so the caller's section keeps its crossfade and loop name; alone in its
    // set, it has no neighbour to fade with.
    liveset::ArrangedSection alone = section;
    alone.crossfade = false;
    alone.clickLoopName.clear();

    // One read of the set serves the song map, the plan, the tempo map and the rewrite.
    ALSDocument document = ALSDocument::load(songSet);
    const pugi::xml_node root = document.root();
    // A set without a root ends in the same error as a song with an empty map.
    const SongMapReading reading = root ? readSongMap(root) : SongMapReading{};
    if (reading.map.empty()) throw RenderError::emptyMap();

    Plan plan = buildPlan(reading.map, name, {alone}, false, reading.barMap, reading.songEnd, {});
    const std::string key = Text::trimHorizontal(section.clickLoopKey);
    // A key of nothing but blanks counts as no key.
    plan.titleKey = key.empty() ? std::nullopt : std::optional<std::string>(key);

    // The tempo map is an argument, so it is built from the song's envelope before applyPlan
    // changes that.
    applyPlan(plan, root, TempoMap::make(liveset::tempoEvents(root), 120));
    // The stems go only now, because the steps above work on the song's full track list.
    if (pugi::xml_node tracks = XMLElement::elementAtPath(root, "LiveSet/Tracks"))
        keepOnePlaceholder(tracks, static_cast<bool>(section.clickLoopLyrics), name);
    settleRenderedIds(root);
    ALSMerger::rebaseSampleRefs(root, songSet);
    document.write(outputSet);
    return plan;
}

}  // namespace selvy::arrange
