/*
 * Holds the rules for the Loop Guide and Jump Guide lanes: offering them in a menu, switching them
 * on and off, and editing their cues. The switches and the cue lists are separate fields of the
 * job, so removing a lane leaves its cues alone. Both lanes share one code path, with
 * `guideLaneCues` and `guideLaneLook` picking the list or look by lane kind. Edits to a stored cue
 * find it by id and report whether anything changed.
 */
#include "sections/lanes/SectionsGuideLanes.h"

#include "defaults/SectionPreset.h"
#include "sections/lanes/SectionsCueMenu.h"
#include "sections/lanes/SectionsLaneCues.h"
#include "sections/SectionsPreviews.h"
#include "foundation/Text.h"

#include <algorithm>

namespace kestrova::sections {

namespace {

// The two looks also steer behaviour: the flag before the colour is `sectionsFirst`, which sets
// the group order in `guideLaneCueNames`.
constexpr GuideLaneLook loopGuideLook{"Loop Guide", "repeat",
                                      "Remove the Loop Guide lane from this song. Its cues are kept if you add it back.", false, 0x30b0c7};
constexpr GuideLaneLook jumpGuideLook{"Jump Guide", "arrow.uturn.right",
                                      "Remove the Jump Guide lane from this song. Its cues are kept if you add it back.", true, 0x5856d6};

}  // namespace

std::vector<GuideLanesMenuItem> guideLanesMenuSection(const ConvertJob& job, const GuideLaneSettings& settings)
{
    const GuideLanes lanes = guideLanes(job, settings);
    // A library song keeps the lanes its built set holds; with both lanes on there is nothing to add.
    if (job.loadedFromLibrary || (lanes.loopGuideLane && lanes.jumpGuideLane)) return {};
    using Item = GuideLanesMenuItem::Kind;
    std::vector<GuideLanesMenuItem> items;
    // Mode 0 greys both items, mode 1 greys only the Jump Guide, and mode 2 leaves both usable
    // with no footnote. The footnote follows the mode alone, not which items were added.
    if (!lanes.loopGuideLane) items.push_back({Item::loopGuide, "Loop Guide", settings.guideMode != 0});
    if (!lanes.jumpGuideLane) items.push_back({Item::jumpGuide, "Jump Guide", settings.guideMode == 2});
    if (settings.guideMode == 0)
        items.push_back({Item::footnote, "Pick Drum Rack or AbleSet Cues on the Song tab for guide lanes", false});
    else if (settings.guideMode == 1)
        items.push_back({Item::footnote, "Jump Guide is for AbleSet Cues", false});
    return items;
}

void turnOnLoopGuideLane(ConvertJob& job)
{
    job.loopGuideOn = true;
}

void turnOnJumpGuideLane(ConvertJob& job)
{
    job.jumpGuideOn = true;
}

void removeGuideLane(ConvertJob& job, LaneSel::Kind lane, std::optional<LaneSel>& selection)
{
    if (lane == LaneSel::Kind::loopGuide)
        job.loopGuideOn = false;
    else if (lane == LaneSel::Kind::jumpGuide)
        job.jumpGuideOn = false;
    else
        return;
    // An empty selection never equals a lane, so it needs no check of its own. Other lane kinds
    // have returned above and keep their selection.
    if (selection == LaneSel::of(lane)) selection.reset();
}

// Any kind but `jumpGuide` yields the Loop Guide's list. Code that writes through this reference
// must therefore check the kind first, as the relabel and delete functions do, or it would edit
// Loop Guide cues on behalf of another lane.
std::vector<ManualCue>& guideLaneCues(ConvertJob& job, LaneSel::Kind lane)
{
    return lane == LaneSel::Kind::jumpGuide ? job.jumpGuideCues : job.loopGuideCues;
}

const std::vector<ManualCue>& guideLaneCues(const ConvertJob& job, LaneSel::Kind lane)
{
    return lane == LaneSel::Kind::jumpGuide ? job.jumpGuideCues : job.loopGuideCues;
}

const GuideLaneLook& guideLaneLook(LaneSel::Kind lane)
{
    return lane == LaneSel::Kind::jumpGuide ? jumpGuideLook : loopGuideLook;
}

std::vector<GuideLaneNameGroup> guideLaneCueNames(LaneSel::Kind lane, GuideLaneNamesUse use,
                                                  const std::map<std::string, std::filesystem::path>& samples, std::string_view laneLang)
{
    GuideLaneNameGroup performance{"Performance", addCueNames(samples, laneLang).performance};
    // Sections are filtered only for "Change to" on the Loop Guide lane; the other three
    // combinations list all of them. The performance names arrive already filtered for either use.
    const bool speakableOnly = use == GuideLaneNamesUse::changeTo && lane != LaneSel::Kind::jumpGuide;
    GuideLaneNameGroup sections{"Sections", {}};
    for (const std::string& section : SectionPreset::standardNames()) {
        std::string name = selvy::Text::upper(section);
        // The upper-cased English name is what gets stored; the lane's spelling serves only to
        // look for a sample.
        if (!speakableOnly || guideSampleFile(spelledLabel(name, laneLang), samples)) sections.names.push_back(std::move(name));
    }
    if (guideLaneLook(lane).sectionsFirst) return {std::move(sections), std::move(performance)};
    return {std::move(performance), std::move(sections)};
}

const std::vector<GuideLaneCueMenuItem>& guideLaneCueMenu()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<GuideLaneCueMenuItem> items{{GuideLaneCueMenuItem::Kind::changeTo, "Change to"},
                                                         {GuideLaneCueMenuItem::Kind::deleteCue, "Delete cue"}};
    return items;
}

bool relabelGuideLaneCue(ConvertJob& job, LaneSel::Kind lane, const selvy::Uuid& cue, const std::string& label)
{
    if (lane != LaneSel::Kind::loopGuide && lane != LaneSel::Kind::jumpGuide) return false;
    bool changed = false;
    for (ManualCue& stored : guideLaneCues(job, lane)) {
        // Cues that already read `label` are skipped, so the result is true only for a real
        // change. The loop runs on after a match, so every cue with that id is relabelled.
        if (stored.id != cue || stored.label == label) continue;
        stored.label = label;
        changed = true;
    }
    return changed;
}

bool deleteGuideLaneCue(ConvertJob& job, LaneSel::Kind lane, const selvy::Uuid& cue)
{
    // Without this check another lane kind would fall back to the Loop Guide's list and lose cues
    // there.
    if (lane != LaneSel::Kind::loopGuide && lane != LaneSel::Kind::jumpGuide) return false;
    return std::erase_if(guideLaneCues(job, lane), [&](const ManualCue& stored) { return stored.id == cue; }) > 0;
}

bool cuesCountInOptionShown(const GuideLanes& lanes, int64_t guideMode)
{
    // This is the same mode in which `guideLanesMenuSection` enables the Jump Guide item.
    return lanes.guideLane && guideMode == 2;
}

bool setCuesCountInOption(ConvertJob& job, bool on)
{
    // Returning early on an equal value lets the caller tell a real edit from a repeated one.
    if (job.countInSectionsDuringPlayback == on) return false;
    job.countInSectionsDuringPlayback = on;
    return true;
}

}  // namespace kestrova::sections
