/*
 * Compares control lanes across sets, lists each set's own tracks and renames a track in many
 * sets. The review folds the lanes of every readable set into two accumulators, top-level and
 * nested, keyed by name and kind; it then emits them in order of first appearance and groups
 * top-level names that reduce to the same key. The review takes its lanes through the shared
 * cache, while the song groups and the rename open each set file themselves.
 */
#include "setlist/ControlReview.h"

#include "cues/GuideSpeechCues.h"
#include "foundation/Text.h"
#include "importer/SetElements.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "racks/ReadSet.h"
#include "settools/GuideConflicts.h"

#include <algorithm>
#include <map>

namespace selvy::setlist {

namespace {

// What is known so far about one lane. The indices are a set, so a song number is listed once and
// in ascending order however often the lane occurs in that song.
struct Acc {
    std::string name;
    std::string kind;
    int64_t count = 0;
    std::set<int64_t> indices;
    bool rack = false;
    bool plugin = false;
};

// The map finds a lane by its key, and the vector remembers the order of first appearance, which
// the map loses by sorting. Both gain a key together, so every entry of `order` can be looked up
// with `byKey.at`.
struct AccMap {
    std::map<std::string, Acc> byKey;
    std::vector<std::string> order;

    Acc& at(const std::string& key, const SetlistLanes::ControlLane& lane)
    {
        auto [found, added] = byKey.try_emplace(key);
        if (added) {
            order.push_back(key);
            found->second.name = lane.name;
            found->second.kind = lane.kind;
        }
        // Map nodes do not move, so the reference stays valid while further lanes are added.
        return found->second;
    }
};

// The separator keeps the two parts distinct: without it "AB" with "C" and "A" with "BC" would
// give the same id.
std::string laneId(std::string_view name, std::string_view kind) { return std::string(name) + '\x01' + std::string(kind); }

ControlReview::Lane laneOf(const Acc& acc, bool topLevel)
{
    // Rack and plugin flags are reported for top-level lanes only; a nested lane gets false for
    // both.
    return {acc.name, acc.kind, acc.count, std::vector<int64_t>(acc.indices.begin(), acc.indices.end()), topLevel,
            topLevel && acc.rack, topLevel && acc.plugin};
}

pugi::xml_node tracksOfDocument(const ALSDocument& document)
{
    return XMLElement::firstChildNamed(document.liveSet(), "Tracks");
}

}  // namespace

std::string ControlReview::Lane::id() const { return laneId(name, kind); }

bool ControlReview::Lane::isGuide() const { return isGuideLaneName(name); }

ControlReview review(const std::vector<std::filesystem::path>& setFiles, LaneCache& cache, const Environment& environment)
{
    AccMap top, nested;
    int64_t song = 0;
    for (const std::filesystem::path& setFile : setFiles) {
        const auto lanes = cachedControlLanes(setFile, cache, environment);
        if (!lanes) continue;
        // Counted after a successful read, so the numbers have no gaps: if the second of three
        // sets is unreadable, the third becomes song 2. `songGroups` numbers by place in the list
        // instead and would call it 3.
        ++song;
        std::set<std::string> seen;
        for (const SetlistLanes::ControlLane& lane : *lanes) {
            const std::string key = laneId(lane.name, lane.kind);
            if (lane.isTopLevel) {
                Acc& acc = top.at(key, lane);
                // `seen` is new for each song, so two top-level lanes with the same name and kind
                // count their song once. Nested lanes count each occurrence: two in song 1 and one
                // in song 2 give a count of 3 with indices 1 and 2.
                if (seen.insert(key).second) ++acc.count;
                acc.indices.insert(song);
                // A lane that does not record whether it hosts a rack counts as not hosting one.
                if (lane.hostsRack.value_or(false)) acc.rack = true;
                if (lane.hostsPlugin.value_or(false)) acc.plugin = true;
            } else {
                Acc& acc = nested.at(key, lane);
                ++acc.count;
                acc.indices.insert(song);
            }
        }
    }

    ControlReview result;
    result.songCount = song;
    for (const std::string& key : top.order) result.unioned.push_back(laneOf(top.byKey.at(key), true));
    for (const std::string& key : nested.order) result.perSong.push_back(laneOf(nested.byKey.at(key), false));

    // The groups point into `top.byKey`, which must not change from here on.
    std::map<std::string, std::vector<const Acc*>> groups;
    std::vector<std::string> groupOrder;
    for (const std::string& key : top.order) {
        const Acc& acc = top.byKey.at(key);
        // With the kind in the key, a MIDI and an audio lane of the same name are never reported
        // as near duplicates.
        const std::string groupKey = acc.kind + '\x01' + GuideSpeechCues::alphanumericKey(Text::lower(acc.name));
        auto [found, added] = groups.try_emplace(groupKey);
        if (added) groupOrder.push_back(groupKey);
        found->second.push_back(&acc);
    }
    for (const std::string& groupKey : groupOrder) {
        const std::vector<const Acc*>& group = groups.at(groupKey);
        if (group.size() < 2) continue;
        std::vector<std::string> names;
        for (const Acc* acc : group) {
            names.push_back(acc->name);
            result.typoIDs.insert(laneId(acc->name, acc->kind));
        }
        // Comparing the NFC forms sorts composed and decomposed spellings of a letter alike; the
        // names themselves stay as written.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Text::nfc(a) < Text::nfc(b); });
        result.nearDuplicates.push_back(std::move(names));
    }
    // `front` is valid because each group holds at least two names. Stable sorting keeps groups
    // with equal first names, such as a MIDI and an audio group, in order of appearance.
    std::stable_sort(result.nearDuplicates.begin(), result.nearDuplicates.end(),
                     [](const auto& a, const auto& b) { return Text::nfc(a.front()) < Text::nfc(b.front()); });
    return result;
}

std::vector<SongGroup> songGroups(const std::vector<std::filesystem::path>& setFiles)
{
    std::vector<SongGroup> result;
    for (size_t i = 0; i < setFiles.size(); ++i) {
        SongGroup group;
        group.songIndex = static_cast<int64_t>(i + 1);
        group.songName = setFiles[i].stem().string();
        if (const auto document = racks::openSetQuietly(setFiles[i])) {
            const pugi::xml_node tracks = tracksOfDocument(*document);
            const std::vector<pugi::xml_node> children = XMLElement::childElements(tracks);
            const bool grouped =
                std::any_of(children.begin(), children.end(), [](pugi::xml_node track) { return XMLElement::isNamed(track, "GroupTrack"); });
            for (const pugi::xml_node track : children) {
                if (!XMLElement::isNamed(track, "MidiTrack") && !XMLElement::isNamed(track, "AudioTrack")) continue;
                const std::string name = XMLElement::valueAtPath(track, "Name/EffectiveName").value_or("");
                if (name.empty()) continue;
                // A missing TrackGroupId is read like "-1", which means the track is in no group.
                const bool inGroup = XMLElement::valueAtPath(track, "TrackGroupId").value_or("-1") != "-1";
                // Where the set has groups, only membership decides, so a track named like a
                // control lane is kept if it is inside one. The name is consulted only in a set
                // without groups.
                if (grouped ? !inGroup : SetlistLanes::isControlName(name)) continue;
                group.tracks.push_back({name, track.name(), 1, {group.songIndex}, false, false, false});
            }
        }
        result.push_back(std::move(group));
    }
    return result;
}

RenameResult renameLane(const std::vector<std::filesystem::path>& setFiles, std::string_view currentName, std::string_view kind,
                        std::string_view newName)
{
    RenameResult result;
    const std::string renamed = Text::trimWhitespace(newName);
    if (renamed.empty() || renamed == currentName) return result;
    for (const std::filesystem::path& setFile : setFiles) {
        auto document = racks::openSetQuietly(setFile);
        if (!document) continue;
        int matched = 0;
        for (const pugi::xml_node track : XMLElement::childElements(tracksOfDocument(*document))) {
            // The name must match exactly, and a track without an EffectiveName never matches, as
            // an empty optional differs from every string.
            if (track.name() != kind || XMLElement::valueAtPath(track, "Name/EffectiveName") != currentName) continue;
            MultiTracksImporter::setTrackName(track, renamed);
            ++matched;
        }
        // Without a match the set is neither backed up nor written.
        if (matched == 0) continue;
        // A rename touches every song of the list; without its backup a song could not be
        // taken back, so the run ends here rather than rewrite it unprotected.
        try {
            // So far the rename exists only in memory, so a failure here leaves this file as it
            // was. Sets written earlier in the run keep the new name.
            static_cast<void>(SongBackup::ensure(setFile));
        } catch (const std::exception& error) {
            result.stoppedAt = setFile;
            result.stopReason = error.what();
            return result;
        }
        try {
            document->write(setFile);
            ++result.rewritten;
        } catch (const std::exception&) {
            // An unwritable set keeps its old name; the others are still renamed.
        }
    }
    return result;
}

}  // namespace selvy::setlist
