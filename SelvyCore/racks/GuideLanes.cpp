/*
 * Finishes the guide lanes of a set in place, so that each cue's pad, session clip and arrangement
 * clips agree on name, note and colour. A lane's names are made canonical first, because every
 * later step matches pads and clips by the `cueKey` of their names. Count-in placeholders are then
 * expanded, and slots and pads are laid out in palette order, which changes the pad notes.
 * Arrangement clips are keyed to the pads last, once those notes are final. One set of id
 * counters, scanned from the whole set, is handed by reference through all lanes so that added
 * clips continue the same numbering.
 */
#include "racks/GuideLanes.h"

#include "foundation/NumberFormat.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "cuenames/CueNames.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/MidiClipContent.h"
#include "cuenames/NumberedNames.h"
#include "liveset/Orderings.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"
#include "racks/detail/GuideClipIds.h"
#include "racks/detail/RackHelpers.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace selvy::racks {

namespace X = XMLElement;
using detail::DetachedClips;
using detail::GuideClipIds;

namespace {

const std::vector<std::string>& guideLanePrefixes()
{
    static const std::vector<std::string> prefixes = {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};
    return prefixes;
}

// The words a count-in speaks; there is no word above twelve, so a count stops there.
constexpr std::array<std::string_view, 12> kCountWords = {
    "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN", "ELEVEN", "TWELVE",
};
// Must not exceed the size of `kCountWords`, since count n reads index n - 1.
constexpr int64_t kLastCountWord = 12;
// In beats; `addCountClip` writes the same length as text for the note's duration, so the two
// change together.
constexpr double kCountClipLength = 0.25;

// Expects upper-case text; the comparison is exact.
bool isCountWord(std::string_view upper)
{
    return std::find(kCountWords.begin(), kCountWords.end(), upper) != kCountWords.end();
}

using detail::clipName;

// Matches by suffix, so audio clips pass as well as MIDI clips.
bool isClipElement(pugi::xml_node node)
{
    return node.type() == pugi::node_element && std::string_view(node.name()).ends_with("Clip");
}

void setValueIfPresent(pugi::xml_node element, std::string_view path, std::string_view value)
{
    if (const pugi::xml_node node = X::elementAtPath(element, path)) X::setAttributeValue(node, "Value", value);
}

bool holdsNotes(pugi::xml_node keyTrack)
{
    return !X::descendantsNamed(keyTrack, "MidiNoteEvent").empty();
}

/// Cue key → note of the first pad with that key; pads without a readable note or name skipped.
std::map<std::string, int64_t> padNotesByKey(pugi::xml_node track)
{
    // `emplace` keeps the first pad of a key, so a later duplicate pad never redirects clips.
    std::map<std::string, int64_t> notes;
    for (const pugi::xml_node pad : X::descendantsNamed(track, "DrumBranch")) {
        const auto note = padNote(pad);
        if (!note) continue;
        std::string key = cueKey(padName(pad));
        if (key.empty()) continue;
        notes.emplace(std::move(key), *note);
    }
    return notes;
}

// Count clip times always show a fraction ("12.0"), unlike the whole numbers written elsewhere.
std::string fractionNumber(double value)
{
    return NumberFormat::shortest(value);
}

// A clip already named with a count word is preferred wherever it stands; failing that, the first
// clip that holds notes serves, which can be a placeholder. The result is empty when neither
// exists, and then no count-in is expanded.
pugi::xml_node countInTemplate(pugi::xml_node container)
{
    for (const pugi::xml_node child : X::childElements(container))
        if (isClipElement(child) && isCountWord(Text::upper(clipName(child)))) return child;
    for (const pugi::xml_node child : X::childElements(container)) {
        if (!isClipElement(child)) continue;
        const auto keyTracks = X::descendantsNamed(child, "KeyTrack");
        if (std::any_of(keyTracks.begin(), keyTracks.end(), holdsNotes)) return child;
    }
    return {};
}

// Copies the model and turns it into a quarter-beat clip that plays one pad. The counters are
// raised before use, so they must hold the last id taken on entry, and hold it again on return.
void addCountClip(pugi::xml_node container, pugi::xml_node model, double time, std::string_view word, int64_t note,
                  GuideClipIds& ids)
{
    pugi::xml_node clip = container.append_copy(model);
    X::setAttributeValue(clip, "Id", std::to_string(++ids.clip));
    X::setAttributeValue(clip, "Time", fractionNumber(time));
    setValueIfPresent(clip, "CurrentStart", fractionNumber(time));
    setValueIfPresent(clip, "CurrentEnd", fractionNumber(time + kCountClipLength));
    ALSMerger::setChildValue(clip, "Name", word);
    setValueIfPresent(clip, "Loop/LoopOn", "false");
    for (const pugi::xml_node keyTrack : X::descendantsNamed(clip, "KeyTrack")) {
        X::setAttributeValue(keyTrack, "Id", std::to_string(++ids.keyTrack));
        // A key track without notes gets a fresh id but keeps its key.
        if (!holdsNotes(keyTrack)) continue;
        if (const pugi::xml_node key = X::firstChildNamed(keyTrack, "MidiKey")) X::setAttributeValue(key, "Value", std::to_string(note));
        for (const pugi::xml_node event : X::descendantsNamed(keyTrack, "MidiNoteEvent")) {
            // Note times are relative to the clip, so the note starts at 0 wherever the clip is
            // placed.
            X::setAttributeValue(event, "Time", "0");
            X::setAttributeValue(event, "Duration", "0.25");
            X::setAttributeValue(event, "NoteId", std::to_string(++ids.note));
        }
    }
    // Every key track with notes now has the same `MidiKey`, so a model that played two pads would
    // otherwise leave two tracks for one key.
    liveset::mergeRepeatedKeyTracks(clip);
    liveset::conformNoteIds(clip);
    // The model may have been a disabled clip, and the copy would inherit that.
    ALSMerger::setChildValue(clip, "Disabled", "false");
}

/// Replaces each "COUNTIN n/d" placeholder of the track's arrangement by count clips "TWO" …
/// one meter beat apart, for the count words the rack has pads for.
void expandCountIns(pugi::xml_node track, const std::map<std::string, int64_t>& notesByKey, GuideClipIds& ids)
{
    static const Regex meterPattern("(\\d+)\\s*/\\s*(\\d+)");
    pugi::xml_node container = X::arrangerEvents(track);
    if (!container) return;
    const pugi::xml_node found = countInTemplate(container);
    if (!found) return;
    // The model may itself be a placeholder that is about to go.
    DetachedClips holder;
    const pugi::xml_node model = holder.keep(found);

    // Collected before any change, because the loop below appends clips to the container and
    // removes placeholders from it.
    std::vector<pugi::xml_node> placeholders;
    for (const pugi::xml_node child : X::childElements(container))
        if (Text::upper(clipName(child)).starts_with("COUNTIN")) placeholders.push_back(child);

    bool expanded = false;
    for (const pugi::xml_node placeholder : placeholders) {
        const auto match = meterPattern.search(clipName(placeholder));
        // A placeholder without a readable meter stays in the arrangement as it is.
        if (!match) continue;
        const auto numerator = music::parseInteger(match->group(1));
        const auto denominator = music::parseInteger(match->group(2));
        // A zero note value has no beat to count on.
        if (!numerator || !denominator || *denominator == 0) continue;

        // A missing or unreadable time counts as beat 0.
        const double start = music::parseNumber(placeholder.attribute("Time").as_string()).value_or(0);
        // Clip times are in quarter notes: a denominator of 4 gives steps of 1 beat, 8 gives steps
        // of 0.5.
        const double step = 4.0 / static_cast<double>(*denominator);
        // At least "TWO" is counted, even in 1/4, and 15/8 ends at "TWELVE". "COUNTIN 4/4" at beat
        // 8 gives "TWO" at 8, "THREE" at 9 and "FOUR" at 10.
        const int64_t last = *numerator < 3 ? 2 : std::min(*numerator, kLastCountWord);
        int added = 0;
        for (int64_t count = 2; count <= last; ++count) {
            const std::string_view word = kCountWords[static_cast<size_t>(count - 1)];
            const auto note = notesByKey.find(cueKey(word));
            // A word without a pad leaves a gap; later words keep their beat because the time
            // comes from the count, not from the number of clips added.
            if (note == notesByKey.end()) continue;
            addCountClip(container, model, static_cast<double>(count - 2) * step + start, word, note->second, ids);
            ++added;
        }
        // The placeholder goes only once something has taken its place; with no matching pads it
        // remains.
        if (added > 0) {
            container.remove_child(placeholder);
            expanded = true;
        }
    }
    if (!expanded) return;

    // Count clips were appended at the end, so all clips are put back in time order. Moving each
    // to the end in turn also leaves them behind any child that is not a clip.
    std::vector<pugi::xml_node> clips;
    for (const pugi::xml_node child : X::childElements(container))
        if (isClipElement(child)) clips.push_back(child);
    liveset::orderClipsByTime(clips);
    for (const pugi::xml_node clip : clips) container.append_move(clip);
}

// Where a cue sits in the palette; `note` is its index in the layout.
struct PalettePosition {
    int64_t note = 0;
    int64_t color = kUngroupedCueColor;
};

/// Slot i gets the clip of the palette's i-th cue, pad i plays note i, and every clip that
/// names a cue of the palette plays its note and wears its colour.
void layOutSlotsAndPads(pugi::xml_node track, pugi::xml_node slotList, const std::vector<PaletteEntry>& layout,
                        GuideClipIds& ids)
{
    const auto slots = X::childrenNamed(slotList, "ClipSlot");
    // Clips are taken out of all slots before any slot is refilled, since a cue's clip may have to
    // move to a slot whose own clip is still needed elsewhere.
    DetachedClips detached;
    std::vector<pugi::xml_node> setAside;
    for (const pugi::xml_node slot : slots) {
        pugi::xml_node holder = clipSlotValue(slot);
        if (const pugi::xml_node clip = X::firstChildNamed(holder, "MidiClip")) setAside.push_back(detached.detach(clip));
    }
    // Each list keeps slot order, which is what makes `back()` below the later slot's clip.
    std::map<std::string, std::vector<pugi::xml_node>> asideByKey;
    for (const pugi::xml_node clip : setAside) asideByKey[cueKey(clipName(clip))].push_back(clip);
    // A separate copy to build clips for cues that have none. Without any slot clip it is empty,
    // and the filling loop stops at the first cue.
    const pugi::xml_node model = setAside.empty() ? pugi::xml_node() : detached.keep(setAside.front());

    size_t slot = 0;
    for (const PaletteEntry& entry : layout) {
        while (slot < slots.size() && !clipSlotValue(slots[slot])) ++slot;
        // Cues beyond the last usable slot get no session clip, but their pads and arrangement
        // clips are still laid out below.
        if (slot >= slots.size()) break;
        pugi::xml_node holder = clipSlotValue(slots[slot]);
        holder.remove_children();

        pugi::xml_node clip;
        auto& group = asideByKey[cueKey(entry.name)];
        if (!group.empty()) {
            // Of several clips of one cue, the later slot's clip is used first.
            clip = holder.append_copy(group.back());
            group.pop_back();
        } else if (model) {
            clip = holder.append_copy(model);
            // The model can be copied for several cues, so each copy needs its own ids; a cue's
            // own clip keeps the ids it had.
            ids.renumber(clip);
        } else {
            break;
        }
        setClipName(clip, entry.name);
        setClipColor(clip, entry.color);
        setValueIfPresent(clip, "Loop/LoopOn", "false");
        ++slot;
    }
    // Slots after the last placed cue are emptied, so clips that match no cue of the layout, and
    // surplus clips of one cue, are not put back.
    for (; slot < slots.size(); ++slot)
        if (pugi::xml_node holder = clipSlotValue(slots[slot])) holder.remove_children();

    std::map<std::string, PalettePosition> positions;
    std::set<int64_t> taken;
    for (size_t i = 0; i < layout.size(); ++i) {
        positions.emplace(cueKey(layout[i].name), PalettePosition{static_cast<int64_t>(i), layout[i].color});
        taken.insert(static_cast<int64_t>(i));
    }
    // Notes no cue claims, ascending: a layout of 20 cues takes 0 to 19 and leaves 20 to 127.
    std::vector<int64_t> spares;
    for (int64_t note = 0; note <= 127; ++note)
        if (!taken.count(note)) spares.push_back(note);

    size_t nextSpare = 0;
    std::set<std::string> placedKeys;
    // The first pad of a cue gets the cue's note; a second pad of the same cue and pads outside
    // the palette take the next spare, and 127 once the spares run out. With 20 cues, the first
    // pad of the third cue gets note 2, and a duplicate of it gets 20 if no spare was used before.
    for (const pugi::xml_node pad : X::descendantsNamed(track, "DrumBranch")) {
        if (X::descendantsNamed(pad, "ReceivingNote").empty()) continue;
        const std::string key = cueKey(padName(pad));
        int64_t note = 127;
        if (const auto position = positions.find(key); position != positions.end() && placedKeys.insert(key).second)
            note = position->second.note;
        else if (nextSpare < spares.size())
            note = spares[nextSpare++];
        setPadNote(pad, note);
        const auto sample = drumBranchSamplePath(pad);
        // The blank name is the mark by which `finishLane` passes over a pad. It is set after the
        // note, so the pad was still matched by its former name.
        if (sample && sample->find("Blank Audio File (Tempo)") != std::string::npos) setPadName(pad, " ");
    }

    // Covers session and arrangement clips alike, including slot clips just copied from the model,
    // which still carry the model's note. A clip with notes on several key tracks keeps its keys,
    // as no single one stands for the cue, but is coloured all the same.
    for (const pugi::xml_node clip : X::descendantsNamed(track, "MidiClip")) {
        const auto position = positions.find(cueKey(clipName(clip)));
        if (position == positions.end()) continue;
        std::vector<pugi::xml_node> playing;
        for (const pugi::xml_node keyTrack : X::descendantsNamed(clip, "KeyTrack"))
            if (holdsNotes(keyTrack)) playing.push_back(keyTrack);
        if (playing.size() == 1)
            if (const pugi::xml_node key = X::firstChildNamed(playing.front(), "MidiKey"))
                X::setAttributeValue(key, "Value", std::to_string(position->second.note));
        // The new key may equal that of a key track without notes in the same clip.
        liveset::mergeRepeatedKeyTracks(clip);
        setClipColor(clip, position->second.color);
    }
}

// Runs the steps for one lane in the order they depend on: canonical names, count-ins, palette,
// then slots and pads. The pad handles are fetched once and reused, which works because pads are
// renamed but not removed here.
void finishLane(pugi::xml_node track, const std::vector<SoundLibrary::CueGroup>& groups, GuideClipIds& ids)
{
    resetSimplerPlaybackMode(track);
    const auto pads = X::descendantsNamed(track, "DrumBranch");
    for (const pugi::xml_node pad : pads) {
        const std::string name = padName(pad);
        if (name.empty() || name == " ") continue;
        if (std::string canonical = cuenames::normalizedCueName(name); canonical != name) setPadName(pad, canonical);
    }

    const pugi::xml_node slotList = X::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
    if (slotList)
        for (const pugi::xml_node clip : X::descendantsNamed(slotList, "MidiClip"))
            if (const pugi::xml_node loopOn = X::elementAtPath(clip, "Loop/LoopOn"); loopOn && loopOn.attribute("Value").as_string() != std::string_view("false"))
                X::setAttributeValue(loopOn, "Value", "false");

    for (const pugi::xml_node clip : X::descendantsNamed(track, "MidiClip")) {
        const std::string name = clipName(clip);
        // Count-in placeholders keep their name, because `expandCountIns` reads the meter from it.
        if (name.empty() || Text::upper(name).starts_with("COUNTIN")) continue;
        if (std::string canonical = cuenames::normalizedCueName(name); canonical != name) setClipName(clip, canonical);
    }

    // Uses the pad notes as they stand after renaming. The layout below may renumber the pads, and
    // it then moves the count clips to the new notes by their names.
    expandCountIns(track, padNotesByKey(track), ids);

    std::set<std::string> padKeys;
    std::vector<std::string> cueNames;
    for (const pugi::xml_node pad : pads) {
        const std::string name = padName(pad);
        if (name == " ") continue;
        std::string key = cueKey(name);
        if (key.empty()) continue;
        // One name per key, the first pad's spelling.
        if (padKeys.insert(std::move(key)).second) cueNames.push_back(name);
    }
    if (padKeys.empty()) return;

    std::vector<PaletteEntry> layout;
    std::set<std::string> laidOut;
    // The palette also lists group cues this lane has no pad for. They are dropped here, so the
    // remaining cues are numbered from 0 without gaps; of several spellings with one key, the
    // first in palette order decides position and colour.
    for (PaletteEntry& entry : cuePaletteLayout(groups, cueNames)) {
        std::string key = cueKey(entry.name);
        if (padKeys.count(key) && laidOut.insert(std::move(key)).second) layout.push_back(std::move(entry));
    }
    // Without a slot list the pads keep their notes too, since slots and pads are laid out
    // together.
    if (layout.empty() || !slotList) return;
    layOutSlotsAndPads(track, slotList, layout, ids);
}

}  // namespace

void finishGuideLanes(pugi::xml_node root, const std::filesystem::path& userLibrary)
{
    finishGuideLanes(root, SoundLibrary::load(userLibrary).guideCueGroups);
}

void finishGuideLanes(pugi::xml_node root, const std::vector<SoundLibrary::CueGroup>& groups)
{
    // Scanned once for the whole set rather than per track, so that ids given out in one lane are
    // not repeated in the next.
    GuideClipIds ids = GuideClipIds::scan(root);
    for (const std::string& prefix : guideLanePrefixes())
        for (const pugi::xml_node track : liveset::tracksWithPrefix(root, prefix))
            if (!X::descendantsNamed(track, "DrumBranch").empty()) finishLane(track, groups, ids);
    // Comes after all lanes are finished, because it reads the pad notes that the layout has
    // assigned. It also covers lanes whose layout was skipped.
    keyGuideClipsToPads(root, guideLanePrefixes());
}

// Walks the groups in order, and each listed cue brings along the names that differ from it only
// in their trailing number: a group listing "VERSE" also takes "VERSE 2" and gives it the group's
// colour. Names whose base no group lists follow at the end in the ungrouped colour. Listed cues
// appear even when `cueNames` lacks them, so callers must filter.
std::vector<PaletteEntry> cuePaletteLayout(const std::vector<SoundLibrary::CueGroup>& groups,
                                           const std::vector<std::string>& cueNames)
{
    std::map<std::string, std::vector<std::string>> namesByBase;
    for (const std::string& name : cueNames) namesByBase[splitTrailingNumber(name).base].push_back(name);

    // Drops exact duplicates, then sorts; names the order treats as equal stay in the sequence
    // they came in.
    auto paletteSorted = [](std::vector<std::string> names) {
        std::vector<std::string> unique;
        std::set<std::string> seen;
        for (std::string& name : names)
            if (seen.insert(name).second) unique.push_back(std::move(name));
        std::stable_sort(unique.begin(), unique.end(), [](const std::string& a, const std::string& b) { return cuePaletteOrder(a, b); });
        return unique;
    };

    // `claimedBases` keeps a name out of the ungrouped rest, while `placed` stops a name from
    // appearing twice, so a cue listed in two groups stays with the first.
    std::set<std::string> claimedBases;
    std::set<std::string> placed;
    std::vector<PaletteEntry> layout;
    for (const SoundLibrary::CueGroup& group : groups) {
        for (const std::string& cue : group.cues) {
            const std::string name = Text::upper(Text::trimHorizontal(cue));
            if (name.empty()) continue;
            const std::string base = splitTrailingNumber(name).base;
            claimedBases.insert(base);
            std::vector<std::string> candidates{name};
            if (const auto sharing = namesByBase.find(base); sharing != namesByBase.end())
                candidates.insert(candidates.end(), sharing->second.begin(), sharing->second.end());
            for (std::string& candidate : paletteSorted(std::move(candidates)))
                if (placed.insert(candidate).second) layout.push_back(PaletteEntry{std::move(candidate), group.color});
        }
    }

    std::vector<std::string> rest;
    for (const std::string& name : cueNames)
        if (!claimedBases.count(splitTrailingNumber(name).base)) rest.push_back(name);
    for (std::string& name : paletteSorted(std::move(rest)))
        if (placed.insert(name).second) layout.push_back(PaletteEntry{std::move(name), kUngroupedCueColor});
    return layout;
}

SplitName splitTrailingNumber(std::string_view name)
{
    cuenames::TrailingNumber split = cuenames::trailingNumber(name);
    return SplitName{std::move(split.base), split.number};
}

bool cuePaletteOrder(std::string_view a, std::string_view b)
{
    return cuenames::numberedNameOrder(a, b);
}

// Gives arrangement clips the note of the pad their name matches and returns how many were
// changed. A clip that already has the right note is not counted, so a second run over the same
// set returns 0.
int keyGuideClipsToPads(pugi::xml_node root, const std::vector<std::string>& prefixes)
{
    int count = 0;
    for (const std::string& prefix : prefixes) {
        for (const pugi::xml_node track : liveset::tracksWithPrefix(root, prefix)) {
            const auto notesByKey = padNotesByKey(track);
            if (notesByKey.empty()) continue;
            pugi::xml_node container = X::arrangerEvents(track);
            for (const pugi::xml_node clip : X::childElements(container)) {
                if (!isClipElement(clip)) continue;
                const auto keyTracks = X::descendantsNamed(clip, "KeyTrack");
                // With more than one key track it is unclear which one speaks the cue, so such a
                // clip is left alone.
                if (keyTracks.size() != 1) continue;
                const pugi::xml_node key = X::firstChildNamed(keyTracks.front(), "MidiKey");
                const auto old = key ? music::parseInteger(key.attribute("Value").as_string()) : std::nullopt;
                // A clip whose key is missing or not an integer is skipped rather than given one.
                if (!old) continue;
                const auto note = noteForCue(clipName(clip), notesByKey);
                if (!note || *note == *old) continue;
                X::setAttributeValue(key, "Value", std::to_string(*note));
                ++count;
            }
        }
    }
    return count;
}

// Reads the first `SampleRef` found under the pad; further samples of a layered pad are ignored.
std::optional<std::string> drumBranchSamplePath(pugi::xml_node drumBranch)
{
    const auto sampleRefs = X::descendantsNamed(drumBranch, "SampleRef");
    if (sampleRefs.empty()) return std::nullopt;
    return X::valueAtPath(X::firstChildNamed(sampleRefs.front(), "FileRef"), "Path");
}

// Goes through the element and what lies below it, and touches a `PlaybackMode` only where an
// `IsSimpler` stands beside it under the same parent. Its value is not looked at, only its
// presence.
void resetSimplerPlaybackMode(pugi::xml_node element)
{
    X::forEachElement(element, [](pugi::xml_node node) {
        if (!X::firstChildNamed(node, "IsSimpler")) return;
        const pugi::xml_node mode = X::firstChildNamed(node, "PlaybackMode");
        if (mode && mode.attribute("Value").as_string() != std::string_view("0")) X::setAttributeValue(mode, "Value", "0");
    });
}

}  // namespace selvy::racks
