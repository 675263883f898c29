#include "settings/GuidePadSheets.h"

#include "foundation/Text.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuidePackIndex.h"
#include "foundation/Counted.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace kestrova::PadMap {

namespace fs = std::filesystem;
using selvy::GuidePack::NamedFile;

std::vector<CueEntry> list(const std::vector<NamedFile>& packCues, const std::vector<NamedFile>& imported, const std::vector<std::string>& cueOrder)
{
    std::unordered_map<std::string, CueEntry> byKey;
    std::vector<std::string> names;
    const auto take = [&](const std::vector<NamedFile>& files, bool own) {
        for (const NamedFile& file : files) {
            const std::string key = selvy::Text::upper(file.name);
            if (byKey.count(key)) continue;
            byKey.emplace(key, CueEntry{file.name, file.url.filename().string(), own});
            names.push_back(file.name);
        }
    };
    take(packCues, false);
    take(imported, true);

    std::map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < cueOrder.size(); ++i) rank.emplace(selvy::Text::upper(cueOrder[i]), i);
    std::stable_sort(names.begin(), names.end(), [&rank](const std::string& a, const std::string& b) {
        const auto rankA = rank.find(selvy::Text::upper(a));
        const auto rankB = rank.find(selvy::Text::upper(b));
        if (rankA != rank.end() || rankB != rank.end()) {
            if (rankA == rank.end()) return false;
            if (rankB == rank.end()) return true;
            return rankA->second < rankB->second;
        }
        return selvy::Text::finderLess(a, b);
    });
    std::vector<CueEntry> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) entries.push_back(byKey.at(selvy::Text::upper(name)));
    return entries;
}

std::vector<CueEntry> read(const std::optional<fs::path>& guidePack, const std::string& family, const fs::path& userLibrary,
                           const std::vector<std::string>& cueOrder)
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
    return list(packCues, imported, cueOrder);
}

std::vector<std::string> storedOrder(const std::vector<CueEntry>& entries)
{
    std::vector<std::string> order;
    order.reserve(entries.size());
    for (const CueEntry& entry : entries) order.push_back(selvy::Text::upper(entry.name));
    return order;
}

std::string title(const std::string& family)
{
    return family.empty() ? std::string("Guide Cues") : "Guide Cues \u2014 " + family;
}

std::string cueCountText(std::size_t cues)
{
    return selvy::Text::counted(static_cast<int64_t>(cues), "cue") + ": drag to reorder";
}

std::string padCountText(std::size_t pads)
{
    return std::to_string(pads) + " of " + std::to_string(selvy::GuidePack::rackPadCount) + " pads used";
}

bool rackFull(std::size_t pads)
{
    return pads >= static_cast<std::size_t>(selvy::GuidePack::rackPadCount);
}

}  // namespace kestrova::PadMap

namespace kestrova::RackReorder {

Layout load(const std::vector<TemplatePads::GuidePadInfo>& pads, const std::vector<std::string>& padOrder)
{
    Layout layout;
    for (const TemplatePads::GuidePadInfo& pad : pads) layout.positions.push_back(pad.note);
    std::sort(layout.positions.begin(), layout.positions.end());

    std::vector<std::string> keys;
    keys.reserve(pads.size());
    for (const TemplatePads::GuidePadInfo& pad : pads) keys.push_back(selvy::Text::upper(pad.name));
    std::set<std::string> placed;
    for (const std::string& name : padOrder) {
        for (std::size_t i = 0; i < pads.size(); ++i) {
            if (keys[i] != name || placed.count(keys[i])) continue;
            layout.items.push_back({pads[i].name, pads[i].sample});
            placed.insert(keys[i]);
            break;
        }
    }
    std::vector<std::size_t> byNote(pads.size());
    for (std::size_t i = 0; i < pads.size(); ++i) byNote[i] = i;
    std::stable_sort(byNote.begin(), byNote.end(), [&pads](std::size_t a, std::size_t b) { return pads[a].note < pads[b].note; });
    for (const std::size_t i : byNote)
        if (!placed.count(keys[i])) layout.items.push_back({pads[i].name, pads[i].sample});
    return layout;
}

std::vector<std::string> appliedOrder(const std::vector<PadRow>& items)
{
    std::vector<std::string> order;
    order.reserve(items.size());
    for (const PadRow& row : items) order.push_back(selvy::Text::upper(row.name));
    return order;
}

}  // namespace kestrova::RackReorder
