/*
 * Folds a song's tracks into a set's track list by matching text keys built from group names,
 * track name and tag. mapSongOntoTemplate indexes the groups and tracks already there, makes a dry
 * run to learn which tracks the song will take by default, then walks the song in order and either
 * uses a matching track or inserts the element. What that walk records (where song groups went,
 * which keys are used) steers the elements after it, so a group has to come before its members in
 * the song's list. Claims passed in by the caller tell which tracks are already taken.
 */
#include "merger/ALSMergerTemplateMap.h"

#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/detail/ElementValues.h"

#include <set>

namespace selvy::ALSMerger {

namespace {

// Bounds the walks up the parent groups, so that groups naming each other, or themselves, as
// parent cannot loop forever.
constexpr int kMostLevels = 64;
// A control character, so that the three parts of a key stay apart even when a name holds spaces
// or slashes.
constexpr char kKeySeparator = '\x01';

// An audio track "Kick" in the group "Drums" inside "Band" has the parts "Band/Drums", "Kick" and
// "AudioTrack"; at the top level the first part is empty.
std::string keyOf(const std::string& path, const std::string& name, const std::string& kind)
{
    return path + kKeySeparator + name + kKeySeparator + kind;
}

// The path ends with the name of `groupId` itself. A group's own path is thus pathText of its Id,
// while its key holds the path of its parent and has its name in the second part.
std::string pathText(const std::string& groupId, const GroupTable& groups) { return Text::join(groupPath(groupId, groups), "/"); }

// Tries the `ClipTimeable` path first and falls back to the one through `Sample`. The result can
// be a null node, which the caller has to test before copying clips.
pugi::xml_node clipListOf(pugi::xml_node track)
{
    if (pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

void setTrackGroupId(pugi::xml_node track, const std::string& groupId) { setChildValue(track, "TrackGroupId", groupId); }

// "-1" stands for no link. A track inserted from a song would otherwise keep a link number that
// belonged to its old set; a track without the element stays as it is.
void unlink(pugi::xml_node track)
{
    if (pugi::xml_node link = track.child("LinkedTrackGroupId")) XMLElement::setAttributeValue(link, "Value", "-1");
}

// Elements without an `Id` are skipped, since nothing could refer to them; of two groups with the
// same Id the later one stays in the table.
GroupTable groupsOf(const std::vector<pugi::xml_node>& elements)
{
    GroupTable groups;
    for (pugi::xml_node element : elements)
        if (detail::hasTag(element, "GroupTrack"))
            if (const pugi::xml_attribute id = element.attribute("Id")) groups[id.value()] = element;
    return groups;
}

/// Puts `element` into `tracks` after `after`, else before `before`, else at the end: moved when
/// it is of the same document, copied when not (a node cannot change documents).
pugi::xml_node placeAt(pugi::xml_node element, pugi::xml_node tracks, pugi::xml_node after, pugi::xml_node before)
{
    // The returned node is the one to go on with: after a copy, `element` still names the original
    // in its own document.
    const bool sameDocument = element.root() == tracks.root();
    if (after) return sameDocument ? tracks.insert_move_after(element, after) : tracks.insert_copy_after(element, after);
    if (before) return sameDocument ? tracks.insert_move_before(element, before) : tracks.insert_copy_before(element, before);
    return sameDocument ? tracks.append_move(element) : tracks.append_copy(element);
}

bool isAudioOrMidi(pugi::xml_node element) { return detail::hasTag(element, "AudioTrack") || detail::hasTag(element, "MidiTrack"); }

}  // namespace

// Climbs from the group to its outermost parent and returns the names reversed: "Drums" in "Band"
// is collected as Drums, Band and returned as Band, Drums. An unnamed group adds an empty name, so
// the depth still counts it. The climb stops at the first Id the table lacks, keeping the names
// found so far.
std::vector<std::string> groupPath(const std::string& groupId, const GroupTable& groups)
{
    std::vector<std::string> names;
    std::string id = groupId;
    while (id != "-1" && names.size() < kMostLevels) {
        const auto group = groups.find(id);
        if (group == groups.end()) break;
        names.push_back(effectiveName(group->second).value_or(""));
        id = trackGroupId(group->second);
    }
    return std::vector<std::string>(names.rbegin(), names.rend());
}

std::string trackPathKey(pugi::xml_node element, const GroupTable& groups)
{
    return keyOf(pathText(trackGroupId(element), groups), effectiveName(element).value_or(""), element.name());
}

bool isInGroup(pugi::xml_node element, const std::string& groupId, const GroupTable& groups)
{
    // The second test matters for an element without an `Id`: its value reads as empty text and
    // would match an empty `groupId`.
    if (groupId == element.attribute("Id").value() && element.attribute("Id")) return true;
    std::string id = trackGroupId(element);
    // The Id is compared before it is looked up, so a direct member is recognised even when the
    // table lacks the group. An unknown parent further up turns into "-1" and ends the climb with
    // false.
    for (int step = 0; step < kMostLevels; ++step) {
        if (id == "-1") return false;
        if (id == groupId) return true;
        const auto group = groups.find(id);
        id = group == groups.end() ? "-1" : trackGroupId(group->second);
    }
    return false;
}

pugi::xml_node insertTrackInGroup(pugi::xml_node element, const std::string& groupId, pugi::xml_node tracks, const GroupTable& groups)
{
    // Searching from the back finds the end of the whole group, nested groups included: with G1, a
    // (in G1), G2 (in G1), b (in G2), a track for G1 goes after b. In an empty group the group
    // track itself is the match. `element` is passed over because a node cannot be moved next to
    // itself.
    pugi::xml_node after;
    const std::vector<pugi::xml_node> children = XMLElement::childElements(tracks);
    if (groupId != "-1")
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (*child != element && isInGroup(*child, groupId, groups)) {
                after = *child;
                break;
            }
    return placeAt(element, tracks, after, tracks.child("ReturnTrack"));
}

std::vector<std::tuple<pugi::xml_node, std::string, int64_t>> templateEntries(pugi::xml_node tracks)
{
    const std::vector<pugi::xml_node> children = XMLElement::childElements(tracks);
    // The table is built from the whole list before any key is made, so a track's key does not
    // depend on whether its group stands before it.
    const GroupTable groups = groupsOf(children);
    std::vector<std::tuple<pugi::xml_node, std::string, int64_t>> entries;
    for (pugi::xml_node child : children)
        if (!detail::hasTag(child, "ReturnTrack"))
            entries.emplace_back(child, trackPathKey(child, groups), static_cast<int64_t>(groupPath(trackGroupId(child), groups).size()));
    return entries;
}

std::pair<std::optional<TemplateTarget>, bool> templateTargetFor(const std::string& key, const TemplateMap& songMap,
                                                                 const TemplateMap& sharedMap)
{
    if (const auto own = songMap.find(key); own != songMap.end()) {
        // `stay` in the song's map answers "no target" at once, which shields the key from an
        // entry in the shared map; the true still reports that the song's map decided.
        if (own->second.kind() == TemplateTarget::Kind::stay) return {std::nullopt, true};
        return {own->second, true};
    }
    if (const auto shared = sharedMap.find(key); shared != sharedMap.end() && shared->second.kind() != TemplateTarget::Kind::stay)
        return {shared->second, false};
    return {std::nullopt, false};
}

// Works on one song per call. Groups either map onto a group of the template or are inserted, and
// their members follow through `groupMap`. A track gets a destination from its target or its
// parent, then takes over a template track there, is set beside one that is already claimed, or is
// inserted into the group. A target that cannot be honoured falls back to the default placement.
void mapSongOntoTemplate(const std::vector<pugi::xml_node>& songTracks, pugi::xml_node tracks, const TemplateMap& sharedMap,
                         const TemplateMap& songMap, int64_t songPosition, bool copyClips, TrackClaims* claims,
                         const std::function<void(const Placement&)>& report)
{
    // 1. The template as it stands, songs placed before included.
    const std::vector<pugi::xml_node> templateChildren = XMLElement::childElements(tracks);
    // Not const, because groups created below are added; paths and keys of whatever is placed
    // inside them need the new entries.
    GroupTable templateGroups = groupsOf(templateChildren);
    // Both maps lead to a group's Id: the path serves the default match by names, the key serves
    // targets from the template maps. `emplace` keeps the first of several equal groups.
    std::map<std::string, std::string> groupByPath, groupByKey;
    for (pugi::xml_node child : templateChildren)
        if (detail::hasTag(child, "GroupTrack") && child.attribute("Id")) {
            const std::string id = child.attribute("Id").value();
            groupByPath.emplace(pathText(id, templateGroups), id);
            groupByKey.emplace(trackPathKey(child, templateGroups), id);
        }
    // `trackByKey` holds the first track of a key, `tracksByKey` the full list in document order,
    // needed when several songs have put tracks under the same key. Top-level tracks stay out of
    // both, so a song's top-level track does not fold into one by default.
    std::map<std::string, pugi::xml_node> trackByKey;
    std::map<std::string, std::vector<pugi::xml_node>> tracksByKey;
    for (pugi::xml_node child : templateChildren)
        if (isAudioOrMidi(child) && trackGroupId(child) != "-1") {
            const std::string key = trackPathKey(child, templateGroups);
            trackByKey.emplace(key, child);
            tracksByKey[key].push_back(child);
        }
    if (songTracks.empty()) return;

    // 3–5. The song's groups, where they would go, and which template tracks the song's own
    // tracks will take by the default rules.
    const GroupTable songGroups = groupsOf(songTracks);
    // Dry run: song group Id to the template group it would fold into. A group that is left out,
    // or that has no match and would be created, gets no entry, as no existing track can be
    // waiting in it.
    std::map<std::string, std::string> provisional;
    for (const auto& [id, group] : songGroups) {
        const std::optional<TemplateTarget> target = templateTargetFor(trackPathKey(group, songGroups), songMap, sharedMap).first;
        if (target && target->kind() == TemplateTarget::Kind::leaveOut) continue;
        if (target && target->kind() == TemplateTarget::Kind::group)
            if (const auto hit = groupByKey.find(target->name()); hit != groupByKey.end()) {
                provisional[id] = hit->second;
                continue;
            }
        // Also reached when the target names a group the template lacks; the group's own path then
        // decides.
        if (const auto byPath = groupByPath.find(pathText(id, songGroups)); byPath != groupByPath.end()) provisional[id] = byPath->second;
    }
    // Keys of template tracks that the song's own tracks will take. They have to be known before
    // placement starts: if "Gtr" is mapped onto the template's "Bass" and the song has its own
    // "Bass" for that place further down, "Gtr" must be refused although it comes first.
    std::set<std::string> wantedKeys;
    for (pugi::xml_node track : songTracks) {
        if (!isAudioOrMidi(track)) continue;
        const std::optional<TemplateTarget> target = templateTargetFor(trackPathKey(track, songGroups), songMap, sharedMap).first;
        std::optional<std::string> candidate;
        // Without a target the track follows its group. A top-level track finds no entry under
        // "-1" and so wants nothing.
        if (!target) {
            if (const auto hit = provisional.find(trackGroupId(track)); hit != provisional.end()) candidate = hit->second;
        } else if (target->kind() == TemplateTarget::Kind::group) {
            if (const auto hit = groupByKey.find(target->name()); hit != groupByKey.end()) candidate = hit->second;
        }
        if (!candidate) continue;
        const std::string key = keyOf(pathText(*candidate, templateGroups), effectiveName(track).value_or(""), track.name());
        if (trackByKey.count(key)) wantedKeys.insert(key);
    }

    // 6. Placement.
    std::map<std::string, std::string> groupMap;
    // `leftOutGroups` holds song group Ids; `usedKeys` holds the keys this song has filled so far,
    // which keeps two of its tracks from landing on the same template track.
    std::set<std::string> leftOutGroups, usedKeys;
    // `report` may be empty, and calling an empty std::function throws.
    const auto tell = [&report](const Placement& placement) {
        if (report) report(placement);
    };
    for (pugi::xml_node element : songTracks) {
        const bool isGroup = detail::hasTag(element, "GroupTrack");
        if (!isGroup && !isAudioOrMidi(element)) continue;
        const std::string key = trackPathKey(element, songGroups);
        const auto [target, own] = templateTargetFor(key, songMap, sharedMap);
        // This starting state, with an empty target and `added` false, is what gets reported for
        // an element that is left out.
        Placement placement{.song = songPosition, .source = key, .name = effectiveName(element).value_or(""), .kind = element.name(),
                            .target = {}, .added = false, .mapped = target.has_value(), .perSong = own, .refused = false, .wanted = {}};
        const std::string parentId = trackGroupId(element);
        // The parent's Id is translated through `groupMap`, which has an entry only once the
        // parent has been handled; a member listed before its group would keep the song's Id.
        std::string defaultParent = parentId;
        if (parentId != "-1")
            if (const auto mapped = groupMap.find(parentId); mapped != groupMap.end()) defaultParent = mapped->second;
        // A parent left out names no group of the template: such a track goes to the top level.
        if (leftOutGroups.count(defaultParent)) defaultParent = "-1";
        // Being left out is inherited from the parent unless the element has a target of its own.
        // A nested group that inherits it is recorded too, so the exclusion reaches its members in
        // turn.
        const bool leftOut = (target && target->kind() == TemplateTarget::Kind::leaveOut) || (!target && leftOutGroups.count(parentId));

        if (isGroup) {
            // Without an Id no member could point to this group, so it is passed over without a
            // report.
            if (!element.attribute("Id")) continue;
            const std::string id = element.attribute("Id").value();
            if (leftOut) {
                leftOutGroups.insert(id);
                tell(placement);
                continue;
            }
            if (target && target->kind() == TemplateTarget::Kind::group)
                if (const auto hit = groupByKey.find(target->name()); hit != groupByKey.end()) {
                    // The song's group track is not inserted here; the entry alone sends its
                    // members into the template's group.
                    groupMap[id] = hit->second;
                    placement.target = target->name();
                    tell(placement);
                    continue;
                }
            if (const auto byPath = groupByPath.find(pathText(id, songGroups)); byPath != groupByPath.end()) {
                groupMap[id] = byPath->second;
                placement.target = trackPathKey(templateGroups.at(byPath->second), templateGroups);
                tell(placement);
                continue;
            }
            // No match: the group itself is inserted. Its parent is set first, so that the node
            // carries the right group whether it is moved or copied.
            setTrackGroupId(element, defaultParent);
            const pugi::xml_node placed = insertTrackInGroup(element, defaultParent, tracks, templateGroups);
            // Has to come before the next lines, since pathText and trackPathKey find the new
            // group's names through this table.
            templateGroups[id] = placed;
            groupByPath.emplace(pathText(id, templateGroups), id);
            const std::string newKey = trackPathKey(placed, templateGroups);
            groupByKey.emplace(newKey, id);
            // The new group keeps its Id, so its members need no translation. This relies on the
            // song's Ids not clashing with the template's.
            groupMap[id] = id;
            placement.target = newKey;
            placement.added = true;
            tell(placement);
            continue;
        }

        if (leftOut) {
            tell(placement);
            continue;
        }
        const std::string name = placement.name;
        const std::string kind = placement.kind;
        // The first template track of `key` no song has claimed (any first one without claims).
        const auto unclaimed = [&](const std::string& trackKey) -> pugi::xml_node {
            if (!claims) {
                const auto hit = trackByKey.find(trackKey);
                return hit == trackByKey.end() ? pugi::xml_node() : hit->second;
            }
            // With claims, the first unclaimed track in document order is chosen; a null node
            // means that the existing tracks of this key are taken or that there are none.
            const auto list = tracksByKey.find(trackKey);
            if (list == tracksByKey.end()) return {};
            for (pugi::xml_node candidate : list->second)
                if (!claims->taken.count(candidate)) return candidate;
            return {};
        };
        const auto lastOf = [&](const std::string& trackKey) -> pugi::xml_node {
            const auto list = tracksByKey.find(trackKey);
            return list == tracksByKey.end() || list->second.empty() ? pugi::xml_node() : list->second.back();
        };

        std::string destination = defaultParent;
        // At most one of the two is set: `takeOver` is an existing track that stands in for the
        // song's track, `anchor` a claimed one behind which the song's track is inserted.
        pugi::xml_node takeOver, anchor;
        if (target && target->kind() == TemplateTarget::Kind::group) {
            if (const auto hit = groupByKey.find(target->name()); hit != groupByKey.end()) {
                // The key the track would have inside the wanted group. If the song has already
                // filled it, the wish is refused and the track stays with its default parent.
                const std::string there = keyOf(pathText(hit->second, templateGroups), name, kind);
                if (trackByKey.count(there) && usedKeys.count(there)) {
                    placement.refused = true;
                    placement.wanted = target->name();
                } else {
                    destination = hit->second;
                }
            }
        } else if (target && target->kind() == TemplateTarget::Kind::track) {
            // The target's name is a full track key here. A missing track or one of another tag is
            // ignored without a refusal, and the default rules below apply.
            const auto hit = trackByKey.find(target->name());
            if (hit != trackByKey.end() && kind == hit->second.name()) {
                if (wantedKeys.count(target->name()) || usedKeys.count(target->name())) {
                    placement.refused = true;
                    placement.wanted = target->name();
                } else {
                    takeOver = unclaimed(target->name());
                    // The tracks of this key belong to earlier songs, so the new one goes right
                    // behind the last of them.
                    if (!takeOver) anchor = lastOf(target->name());
                }
            }
        }
        // The default match by path, name and tag. For a song with two audio tracks "Kick" in
        // "Band", the first takes over the template's "Kick"; the second finds the key used and is
        // inserted.
        const std::string destinationKey = keyOf(pathText(destination, templateGroups), name, kind);
        // A key this song has used already gets a track of its own, added below.
        if (!takeOver && !anchor && trackByKey.count(destinationKey) && !usedKeys.count(destinationKey)) {
            takeOver = unclaimed(destinationKey);
            if (!takeOver) anchor = lastOf(destinationKey);
        }

        if (takeOver) {
            if (claims) claims->taken.insert(takeOver);
            if (copyClips) {
                // Clips are appended after those already in the list and keep their own times.
                // Other elements are not copied, and nothing is if either track lacks a clip list.
                pugi::xml_node into = clipListOf(takeOver);
                const pugi::xml_node from = clipListOf(element);
                if (into && from)
                    for (pugi::xml_node clip : XMLElement::childElements(from))
                        if (detail::hasTag(clip, "AudioClip") || detail::hasTag(clip, "MidiClip")) into.append_copy(clip);
            }
            // Read from the track taken over, not from `destinationKey`: a track target can lie in
            // another group or have another name.
            const std::string takenKey = trackPathKey(takeOver, templateGroups);
            usedKeys.insert(takenKey);
            placement.target = takenKey;
            tell(placement);
            continue;
        }
        pugi::xml_node placed;
        // The new track can be inserted behind the anchor only if that is a direct child of
        // `tracks`; it then joins the anchor's group to stay next to it.
        if (anchor && anchor.parent() == tracks) {
            setTrackGroupId(element, trackGroupId(anchor));
            unlink(element);
            placed = placeAt(element, tracks, anchor, {});
        } else {
            setTrackGroupId(element, destination);
            unlink(element);
            placed = insertTrackInGroup(element, destination, tracks, templateGroups);
        }
        // `emplace` leaves an existing first track in place, while the list grows by the new one.
        trackByKey.emplace(destinationKey, placed);
        tracksByKey[destinationKey].push_back(placed);
        // The added track holds this song's material, so it is claimed like one taken over.
        if (claims) claims->taken.insert(placed);
        usedKeys.insert(destinationKey);
        placement.target = destinationKey;
        placement.added = true;
        tell(placement);
    }
}

}  // namespace selvy::ALSMerger
