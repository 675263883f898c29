/*
 * Reorders guide pads by permuting the MIDI notes a rack already uses, and refills a cue track's
 * clip slots from a palette. The two jobs share no state, and both edit the open document in
 * place. Pad reordering first reads a rack's pads into records, then builds one map from old to
 * new note, and only then writes, so that pads and clip keys move by the same map. The slot refill
 * likewise takes the clips out before it puts the first one back.
 */
#include "racks/GuidePadOrder.h"

#include "foundation/Text.h"
#include "cuenames/CueNames.h"
#include "liveset/MidiClipContent.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"
#include "racks/detail/GuideClipIds.h"


#include <algorithm>
#include <array>
#include <optional>
#include <map>
#include <set>

namespace selvy::racks {

namespace X = XMLElement;
using detail::DetachedClips;
using detail::GuideClipIds;

namespace {

/// The upper-cased pad names of the built-in template's guide rack in note order, as a table
/// so that ordering pads never reads the template (a test holds the table to the template).
constexpr std::array<std::string_view, 82> kCanonicalOrder = {
    "ACAPELLA", "AD LIB", "ALL IN", "BASS", "BIG ENDING", "BREAK", "BREAKDOWN", "BGVS IN", "BRIDGE", "BRIDGE 1",
    "BRIDGE 2", "BRIDGE 3", "BRIDGE 4", "BRIDGE 5", "BRIDGE 6", "BUILD", "BUILD MORE", "CHORUS", "CHORUS 1",
    "CHORUS 2", "CHORUS 3", "CHORUS 4", "CHORUS 5", "COUNTIN 4/4", "COUNTIN 6/8", "CONTINUE TO BUILD", "CYMBALS",
    "DRUM SOLO", "DRUMS", "DRUMS IN", "ENDING", "EXHORTATION", "EXHORTAION", "FIVE", "FOUR", "FULL BAND", "GUITAR IN",
    "HITS", "HOLD", "INSTRUMENTAL", "INTERLUDE", "INTRO", "KEY CHANGE DOWN", "KEY CHANGE UP", "KEYS", "KICK",
    "LAST TIME", "ONE", "OUTRO", "POST-CHORUS", "PRE-CHORUS", "PRE-CHORUS 1", "PRE-CHORUS 2", "PRE-CHORUS 3",
    "PRE-CHORUS 4", "REFRAIN", "REFRAIN 1", "REFRAIN 2", "REFRAIN 3", "REFRAIN 4", "SEVEN", "SIX", "SLOWLY BUILD",
    "RAP", "SOFTLY", "SOLO", "SWELL", "TAG", "TAG 1", "TAG 2", "THREE", "TURNAROUND", "TWO", "VAMP", "VERSE",
    "VERSE 1", "VERSE 2", "VERSE 3", "VERSE 4", "VERSE 5", "VERSE 6", "WORSHIP FREELY",
};

}  // namespace

std::vector<std::string> canonicalGuidePadOrder() { return {kCanonicalOrder.begin(), kCanonicalOrder.end()}; }

namespace {

// `note` holds the note read before any change. The old-to-new map is keyed by it, so it must not
// be refreshed while the pads are being rewritten.
struct PadRecord {
    pugi::xml_node pad;
    std::string name;  ///< upper-cased
    int64_t note = 0;
};

}  // namespace

int applyGuidePadOrder(pugi::xml_node root, const std::vector<std::string>& order, bool remapClips)
{
    const std::vector<std::string> given = order.empty() ? canonicalGuidePadOrder() : order;
    std::vector<std::string> wanted;
    for (const std::string& name : given) wanted.push_back(cuenames::normalizedCueName(name));

    int count = 0;
    for (const char* prefix : {"+GUIDE", "+LOOPGUIDE"}) {
        for (const pugi::xml_node track : liveset::tracksWithPrefix(root, prefix)) {
            std::vector<PadRecord> records;
            for (const pugi::xml_node pad : X::descendantsNamed(track, "DrumBranch"))
                if (const auto note = padNote(pad)) records.push_back(PadRecord{pad, Text::upper(padName(pad)), *note});
            if (records.size() < 2) continue;

            std::vector<int64_t> notes;
            for (const PadRecord& record : records) notes.push_back(record.note);
            std::sort(notes.begin(), notes.end());

            // These pointers lead into `records`, which must not grow or be sorted from here on.
            std::vector<const PadRecord*> ordered;
            std::vector<bool> taken(records.size(), false);
            for (const std::string& name : wanted) {
                for (size_t i = 0; i < records.size(); ++i) {
                    // Each wanted name takes at most one pad, the first free one in `records`. A
                    // second pad of the same name falls to `rest` unless the order lists that name
                    // again.
                    if (taken[i] || cuenames::normalizedCueName(records[i].name) != name) continue;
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

            // Example: VERSE on 60, INTRO on 62 and CHORUS on 64 with the order INTRO, VERSE give
            // the sorted notes 60, 62, 64 and the pad order INTRO, VERSE, CHORUS. The map is then
            // 62 to 60, 60 to 62 and 64 to 64.
            std::map<int64_t, int64_t> noteMap;
            for (size_t i = 0; i < ordered.size(); ++i) noteMap[ordered[i]->note] = notes[i];
            // A map that changes nothing skips the clip pass too and adds nothing to the count.
            if (std::all_of(noteMap.begin(), noteMap.end(), [](const auto& entry) { return entry.first == entry.second; })) continue;

            for (const PadRecord* record : ordered) setPadNote(record->pad, noteMap.at(record->note));
            if (remapClips) {
                for (const pugi::xml_node keyTrack : X::descendantsNamed(track, "KeyTrack")) {
                    const pugi::xml_node key = X::firstChildNamed(keyTrack, "MidiKey");
                    const auto old = key ? music::parseInteger(key.attribute("Value").as_string()) : std::nullopt;
                    if (!old) continue;
                    // The key is looked up by its old value and written once, so a swap of 60 and
                    // 62 cannot chain back to where it began. Keys that belong to no pad stay as
                    // they are.
                    if (const auto mapped = noteMap.find(*old); mapped != noteMap.end())
                        X::setAttributeValue(key, "Value", std::to_string(mapped->second));
                }
                // Runs after the whole lane is re-keyed, because only the final keys show which
                // key tracks of a clip repeat one another.
                for (const pugi::xml_node clip : X::descendantsNamed(track, "MidiClip")) liveset::mergeRepeatedKeyTracks(clip);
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
        // The first clip found becomes the model for missing cues, even when it has no name.
        if (!model) model = detached.keep(kept);
        // `emplace` keeps the first clip of a name; a later clip of the same name is not put back.
        if (!name.empty()) byName.emplace(name, kept);
    }
    // Without a model no clip was taken out, so the slots are still as they were.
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
            // A clip is reused once. If the layout names the cue again, that entry gets a copy of
            // the model, so the same Ids do not enter the set twice.
            byName.erase(found);
        } else {
            clip = holder.append_copy(model);
            // Only copies of the model need new Ids; a reused clip keeps its own.
            ids.renumber(clip);
        }
        // Reused clips are renamed as well: they were found by trimmed name, so " VERSE " becomes
        // "VERSE" here.
        setClipName(clip, entry.name);
        setClipColor(clip, entry.color);
    }
}

}  // namespace selvy::racks
