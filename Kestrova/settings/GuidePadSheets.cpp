/*
 * Builds the cue list of the guide cues sheet and the pad layout of the reorder sheet, and turns
 * both back into names to store. Pack cues and the family's own recordings merge into one list,
 * which `inOrder` arranges by a list of names; `load` arranges the rack's pads by the stored order
 * in the same way. Names are matched through `orderKey` on both sides, so an order saved from one
 * sheet also places cues in the other.
 */
#include "settings/GuidePadSheets.h"

#include "SelvyUI/FamNode.h"
#include "cuenames/KnownCueNames.h"
#include "foundation/Text.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuidePackIndex.h"
#include "foundation/Counted.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace kestrova {

namespace {

// The guide cues sheet lists a count-in as its file spells it ("COUNTIN 4-4", a file name holds
// no "/"), the rack and the reorder sheet as the pad does ("COUNTIN 4/4"); both sheets store the
// one cue order, so either spelling of a stored name places the same cue.
std::string orderKey(std::string_view name)
{
    return selvy::Text::upper(selvy::cuenames::shownCueName(name));
}

}  // namespace

}  // namespace kestrova

namespace kestrova::PadMap {

namespace fs = std::filesystem;
using selvy::GuidePack::NamedFile;

// The first file to claim a name keeps it, ignoring letter case. Pack cues go in first, so with
// "Verse" in the pack and "VERSE" imported, one entry remains, the pack's, with the own flag
// false.
std::vector<CueEntry> list(const std::vector<NamedFile>& packCues, const std::vector<NamedFile>& imported)
{
    std::vector<CueEntry> entries;
    std::set<std::string> keys;
    const auto take = [&](const std::vector<NamedFile>& files, bool own) {
        for (const NamedFile& file : files)
            if (keys.insert(selvy::Text::upper(file.name)).second) entries.push_back(CueEntry{file.name, file.url.filename().string(), own});
    };
    take(packCues, false);
    take(imported, true);
    return entries;
}

// Each source may be missing without stopping the other: no pack, or one that yields no index,
// leaves only the imported recordings, and an empty family skips those.
std::vector<CueEntry> read(const std::optional<fs::path>& guidePack, const std::string& family, const fs::path& userLibrary)
{
    std::vector<NamedFile> packCues;
    if (guidePack)
        if (const std::optional<selvy::GuidePackIndex> index = selvy::GuidePackIndex::build(*guidePack)) packCues = index->cueList(family);
    std::vector<NamedFile> imported;
    if (!family.empty()) {
        try {
            imported = selvy::GuidePack::importedSamples(family, userLibrary);
        } catch (const std::exception&) {
            // A family name that cannot be a folder has no recordings of its own.
        }
    }
    return list(packCues, imported);
}

// Entries that no name matches are left out, and names without an entry are passed over, so the
// result can be shorter than either list. The map points into `entries` and is dropped on return;
// the result holds copies.
std::vector<CueEntry> inOrder(const std::vector<CueEntry>& entries, const std::vector<std::string>& names)
{
    std::unordered_map<std::string, const CueEntry*> byKey;
    for (const CueEntry& entry : entries) byKey.emplace(orderKey(entry.name), &entry);
    std::vector<CueEntry> ordered;
    ordered.reserve(entries.size());
    for (const std::string& name : names) {
        const auto found = byKey.find(orderKey(name));
        if (found == byKey.end() || !found->second) continue;
        ordered.push_back(*found->second);
        found->second = nullptr;  // each entry once, whatever the names repeat
    }
    return ordered;
}

std::vector<std::string> names(const std::vector<CueEntry>& entries)
{
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const CueEntry& entry : entries) out.push_back(entry.name);
    return out;
}

// Only the letter case changes here, so a count-in keeps its file spelling with "-". Whoever reads
// the order back must compare through `orderKey`, as `inOrder` and `load` do.
std::vector<std::string> storedOrder(const std::vector<CueEntry>& entries)
{
    std::vector<std::string> order;
    order.reserve(entries.size());
    for (const CueEntry& entry : entries) order.push_back(selvy::Text::upper(entry.name));
    return order;
}

std::string title(const std::string& family)
{
    return family.empty() ? std::string("Guide Cues") : "Guide Cues \u2014 " + selvy::ui::familyDisplayName(family);
}

std::string cueCountText(std::size_t cues)
{
    return selvy::Text::counted(static_cast<int64_t>(cues), "cue") + ": drag to reorder";
}

std::string padCountText(std::size_t pads)
{
    return std::to_string(pads) + " of " + std::to_string(selvy::GuidePack::rackPadCount) + " pads used";
}

// A count above the rack's size also counts as full.
bool rackFull(std::size_t pads)
{
    return pads >= static_cast<std::size_t>(selvy::GuidePack::rackPadCount);
}

}  // namespace kestrova::PadMap

namespace kestrova::RackReorder {

// Positions are the pads' notes in rising order, apart from the items. With VERSE on 62, CHORUS on
// 60, BRIDGE on 61 and only "BRIDGE" stored, positions are 60, 61, 62 and items BRIDGE, CHORUS,
// VERSE: stored names first, then the rest by note.
Layout load(const std::vector<TemplatePads::GuidePadInfo>& pads, const std::vector<std::string>& padOrder)
{
    Layout layout;
    for (const TemplatePads::GuidePadInfo& pad : pads) layout.positions.push_back(pad.note);
    std::sort(layout.positions.begin(), layout.positions.end());

    std::vector<std::string> keys;
    keys.reserve(pads.size());
    for (const TemplatePads::GuidePadInfo& pad : pads) keys.push_back(orderKey(pad.name));
    std::set<std::string> placed;
    for (const std::string& stored : padOrder) {
        const std::string name = orderKey(stored);
        for (std::size_t i = 0; i < pads.size(); ++i) {
            // A name repeated in the stored order finds its key already placed and adds nothing.
            if (keys[i] != name || placed.count(keys[i])) continue;
            layout.items.push_back({pads[i].name, pads[i].sample});
            placed.insert(keys[i]);
            break;
        }
    }
    std::vector<std::size_t> byNote(pads.size());
    for (std::size_t i = 0; i < pads.size(); ++i) byNote[i] = i;
    // Indices are sorted rather than the pads, because `keys` runs parallel to `pads` and the loop
    // below looks up both by the same index.
    std::stable_sort(byNote.begin(), byNote.end(), [&pads](std::size_t a, std::size_t b) { return pads[a].note < pads[b].note; });
    for (const std::size_t i : byNote)
        if (!placed.count(keys[i])) layout.items.push_back({pads[i].name, pads[i].sample});
    return layout;
}

// Takes the rows as they now stand; their sequence is the whole result, and notes play no part in
// it.
std::vector<std::string> appliedOrder(const std::vector<PadRow>& items)
{
    std::vector<std::string> order;
    order.reserve(items.size());
    for (const PadRow& row : items) order.push_back(selvy::Text::upper(row.name));
    return order;
}

}  // namespace kestrova::RackReorder
