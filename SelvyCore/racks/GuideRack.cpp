/*
 * Refills the Drum Racks of the guide lanes with the cues of one guide family. The cues are first
 * sorted by cue group, then every lane gets the same sorted list: its slot clips decide which pad
 * takes which cue, unused pads are blanked, and the clips are packed back into the slots. The
 * lanes are finished once at the end, after all racks hold their cues. The entry point for an open
 * document only picks the cue groups and passes them on.
 */
#include "racks/GuideRack.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/Orderings.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "racks/CueKeys.h"
#include "racks/GuideLanes.h"
#include "racks/PadSamples.h"
#include "cuenames/detail/CueText.h"
#include "racks/detail/GuideClipIds.h"

#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace selvy::racks {

namespace X = XMLElement;
namespace fs = std::filesystem;
using detail::DetachedClips;

namespace {

// Where a group's cue sits: the index of its group, its index within that group, and the group's
// colour.
struct GroupPlace {
    int64_t group = 0;
    int64_t order = 0;
    int64_t color = 13;
};

// The field names the shared pad-plan order reads.
struct PlanEntry {
    int64_t g = 0;
    int64_t c = 0;
    int64_t v = 0;
    std::string name;
    size_t index = 0;
};

// Upper-cases the name and drops dashes and spaces before comparing, so "Count-In 4/4" becomes
// "COUNTIN4/4" and counts as a count-in.
bool isCountInClipIgnoringSeparators(pugi::xml_node clip)
{
    const std::string name = Text::upper(X::attributeValue(X::firstChildNamed(clip, "Name"), "Value").value_or(""));
    return cuenames::detail::without(cuenames::detail::without(name, '-'), ' ').starts_with("COUNTIN");
}

// `used` marks a pad that already has a cue. It keeps a second cue off the pad and tells the
// blanking step which pads are spare.
struct Pad {
    pugi::xml_node element;
    int64_t note = 0;
    bool used = false;
};

// Changes the pad's name and sample but not its note, so the clip that led to the pad still plays
// it.
void giveCue(Pad& pad, const RackCue& cue)
{
    pad.used = true;
    setPadName(pad.element, cue.name);
    loadPadSample(pad.element, cue.recording);
}

/// Refills one lane's rack; false when the track has no rack with a readable pad.
bool refillLane(pugi::xml_node track, const std::vector<RackCue>& cues, const std::optional<fs::path>& blank)
{
    const auto racks = X::descendantsNamed(track, "Branches");
    if (racks.empty()) return false;
    std::vector<Pad> pads;
    // Takes only the direct pads of the first rack on the track; pads without a readable note are
    // left out and stay untouched.
    for (const pugi::xml_node pad : X::childrenNamed(racks.front(), "DrumBranch"))
        if (const auto note = padNote(pad)) pads.push_back(Pad{pad, *note, false});
    if (pads.empty()) return false;

    const pugi::xml_node slotList = X::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
    // The lane still counts as having a rack, although without slots its pads are not refilled.
    if (!slotList) return true;
    const auto slots = X::childrenNamed(slotList, "ClipSlot");

    std::vector<std::pair<pugi::xml_node, int64_t>> cueClips;
    for (const pugi::xml_node slot : slots) {
        const pugi::xml_node clip = X::firstChildNamed(clipSlotValue(slot), "MidiClip");
        // Count-in clips and clips without a note key take no cue, so they do not use up a place
        // in the cue order.
        if (!clip || isCountInClipIgnoringSeparators(clip)) continue;
        if (const auto note = clipNoteKey(clip)) cueClips.emplace_back(clip, *note);
    }

    std::vector<pugi::xml_node> kept;
    size_t nextClip = 0;
    // Clips and cues advance together. With two cue clips on notes 40 and 38 and three cues, the
    // first cue goes to pad 40, the second to pad 38, and the third to the first pad still free,
    // without a clip. Cues left when no pad is free are dropped.
    for (const RackCue& cue : cues) {
        if (nextClip < cueClips.size()) {
            const auto [clip, note] = cueClips[nextClip++];
            for (Pad& pad : pads) {
                if (pad.used || pad.note != note) continue;
                giveCue(pad, cue);
                break;
            }
            setClipName(clip, cue.name);
            setClipColor(clip, cue.color);
            kept.push_back(clip);
            continue;
        }
        for (Pad& pad : pads) {
            if (pad.used) continue;
            giveCue(pad, cue);
            break;
        }
    }

    for (Pad& pad : pads) {
        if (pad.used) continue;
        setPadName(pad.element, " ");
        // Without a blank file the spare pad keeps its old sample and only loses its name.
        if (blank) loadPadSample(pad.element, *blank);
    }

    // Re-pack: every slot clip comes out; the clips that got a cue go back in cue order.
    std::map<pugi::xml_node, size_t> keptPlace;
    // The places are stored by node, so they must be recorded, and looked up below, while the
    // clips are still in their slots.
    for (size_t i = 0; i < kept.size(); ++i) keptPlace.emplace(kept[i], i);
    DetachedClips detached;
    std::vector<pugi::xml_node> packed(kept.size());
    for (const pugi::xml_node slot : slots) {
        const pugi::xml_node clip = X::firstChildNamed(clipSlotValue(slot), "MidiClip");
        if (!clip) continue;
        const auto place = keptPlace.find(clip);
        const pugi::xml_node copy = detached.detach(clip);
        // Only clips that got a cue are remembered; the others, count-ins included, do not return
        // to the slots.
        if (place != keptPlace.end()) packed[place->second] = copy;
    }

    size_t slot = 0;
    for (const pugi::xml_node clip : packed) {
        while (slot < slots.size() && !clipSlotValue(slots[slot])) ++slot;
        // Slots without a value element cannot hold a clip and were passed over just before.
        if (slot >= slots.size()) break;
        pugi::xml_node holder = clipSlotValue(slots[slot++]);
        for (const pugi::xml_node child : X::childElements(holder)) holder.remove_child(child);
        holder.append_copy(clip);
    }
    for (; slot < slots.size(); ++slot) {
        pugi::xml_node holder = clipSlotValue(slots[slot]);
        for (const pugi::xml_node child : X::childElements(holder)) holder.remove_child(child);
    }
    return true;
}

}  // namespace

std::vector<RackCue> rackCueOrder(const std::vector<GuidePack::NamedFile>& familyCues,
                                  const std::vector<SoundLibrary::CueGroup>& groups)
{
    // The blank before the digits is required: "VERSE 2" becomes "VERSE", while "VERSE2" stays
    // whole.
    static const Regex trailingNumber("\\s+\\d+$");
    std::map<std::string, GroupPlace> places;
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].cues.size(); ++i)
            places.try_emplace(cueKey(groups[g].cues[i]), GroupPlace{static_cast<int64_t>(g), static_cast<int64_t>(i), groups[g].color});

    std::vector<RackCue> cues;
    std::vector<PlanEntry> plan;
    for (const GuidePack::NamedFile& file : familyCues) {
        // These defaults put a cue without a group last: with three groups their indexes are 0 to
        // 2, and the cue gets 3.
        RackCue cue{file.name, file.url, static_cast<int64_t>(groups.size()), std::numeric_limits<int64_t>::max(),
                    cueNumber(file.name), 13};
        if (const auto place = places.find(cueKey(trailingNumber.replaceAll(file.name, ""))); place != places.end()) {
            cue.group = place->second.group;
            cue.order = place->second.order;
            cue.color = place->second.color;
        }
        plan.push_back(PlanEntry{cue.group, cue.order, cue.number, cue.name, cues.size()});
        cues.push_back(std::move(cue));
    }
    liveset::orderPadPlan(plan);

    std::vector<RackCue> ordered;
    ordered.reserve(cues.size());
    // Each index occurs once in the plan, so no cue is moved from twice.
    for (const PlanEntry& entry : plan) ordered.push_back(std::move(cues[entry.index]));
    return ordered;
}

int buildGuideRack(pugi::xml_node root, const GuidePackIndex& pack, std::string_view family,
                   const std::vector<SoundLibrary::CueGroup>& groups, const fs::path& userLibrary)
{
    const std::vector<GuidePack::NamedFile> familyCues = pack.cueList(family);
    // Leaves before the blank file is requested, so an empty family touches neither the set nor
    // the library.
    if (familyCues.empty()) return 0;
    const std::vector<RackCue> cues = rackCueOrder(familyCues, groups);
    const std::optional<fs::path> blank = GuidePack::ensureBlankTempo(userLibrary);

    int count = 0;
    for (const char* prefix : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"})
        for (const pugi::xml_node track : liveset::tracksWithPrefix(root, prefix))
            if (refillLane(track, cues, blank)) ++count;

    if (count > 0) finishGuideLanes(root, userLibrary);
    return count;
}

int populateGuideRackFromFamily(ALSDocument& document, const GuidePackIndex& pack, std::string_view family,
                                const std::optional<std::vector<SoundLibrary::CueGroup>>& groups,
                                const fs::path& userLibrary)
{
    const pugi::xml_node root = document.root();
    if (!root) return 0;
    // Tests whether groups were given, not whether there are any: an empty list is used as it is
    // and leaves every cue ungrouped.
    if (groups) return buildGuideRack(root, pack, family, *groups, userLibrary);
    return buildGuideRack(root, pack, family, SoundLibrary::load(userLibrary).guideCueGroups, userLibrary);
}

}  // namespace selvy::racks
