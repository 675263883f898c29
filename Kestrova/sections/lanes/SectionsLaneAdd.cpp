/*
 * Supplies the custom lanes' "Add cue" menu and performs the edits behind it, along with adding,
 * renaming and removing lanes. Each kind of clip differs only in its name, its MIDI and what
 * should open next; all of them go through `addSpot`, which finds the lane, places the clip and
 * reports the outcome. Lanes are addressed by id throughout, so a lane that has gone is an
 * ordinary result that callers can check.
 */
#include "sections/lanes/SectionsLaneAdd.h"

#include "foundation/Text.h"

#include <algorithm>

namespace kestrova::sections {

namespace {

// The pointer leads into `job.customLanes`, so it must not be kept across adding or removing a
// lane.
CustomLaneModel* findLane(ConvertJob& job, const selvy::Uuid& id)
{
    const auto found = std::find_if(job.customLanes.begin(), job.customLanes.end(), [&](const CustomLaneModel& lane) { return lane.id == id; });
    return found == job.customLanes.end() ? nullptr : &*found;
}

LaneAddResult addSpot(ConvertJob& job, const selvy::Uuid& laneID, const SectionsTimeline& timeline, music::Seconds playhead,
                      const std::string& name, const std::optional<MidiMsg>& midi, LaneAddFollowUp followUp)
{
    CustomLaneModel* lane = findLane(job, laneID);
    // The default result reads `gone`, with no clip and no follow-up.
    if (!lane) return {};
    const std::optional<selvy::Uuid> spot = addSpotAtPlayhead(*lane, timeline, playhead, name, midi);
    // The follow-up is dropped here, so no editor is asked for when there is no new clip to open
    // it on.
    if (!spot) return LaneAddResult{Placement::taken, std::nullopt, LaneAddFollowUp::none};
    return LaneAddResult{Placement::placed, spot, followUp};
}

selvy::Uuid appendLane(ConvertJob& job, std::string name)
{
    CustomLaneModel lane;
    lane.name = std::move(name);
    // The lane is copied into the job, so the local one still holds the id to return.
    job.customLanes.push_back(lane);
    return lane.id;
}

}  // namespace

std::vector<LaneAddMenuEntry> customLaneAddMenu(bool hasSavedClips)
{
    std::vector<LaneAddMenuEntry> menu{{LaneAddItem::note, "Note", true}, {LaneAddItem::cc, "CC…", false}, {LaneAddItem::osc, "OSC…", false}};
    if (hasSavedClips) menu.push_back({LaneAddItem::fromLibrary, "From library", true});
    menu.push_back({LaneAddItem::divider, "", false});
    menu.push_back({LaneAddItem::blank, "Blank cue", false});
    return menu;
}

std::vector<int64_t> midiNumbers()
{
    std::vector<int64_t> numbers(128);
    for (int64_t n = 0; n < 128; ++n) numbers[static_cast<std::size_t>(n)] = n;
    return numbers;
}

std::string noteRowTitle(int64_t note, const NoteNamer& noteName)
{
    // The same form `spotLabel` gives an unnamed note clip, so the list row and the clip it
    // creates read alike.
    return noteName(note) + "  (" + std::to_string(note) + ")";
}

MidiMsg noteSpotMidi(int64_t note)
{
    MidiMsg midi;
    midi.isCC = false;
    // The number is stored as given, without a range check; `midiNumbers` offers 0 to 127.
    midi.number = note;
    midi.value = 100;
    midi.lengthBeats = 4.0;
    return midi;
}

MidiMsg ccSpotMidi()
{
    MidiMsg midi;
    midi.isCC = true;
    midi.number = 1;
    midi.value = 127;
    midi.lengthBeats = 4.0;
    return midi;
}

LaneAddResult addNoteSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead, int64_t note)
{
    return addSpot(job, lane, timeline, playhead, "", noteSpotMidi(note), LaneAddFollowUp::none);
}

LaneAddResult addCCSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead)
{
    // With no envelope yet, the new clip reads "CC 1" on its lane.
    return addSpot(job, lane, timeline, playhead, "", ccSpotMidi(), LaneAddFollowUp::openCCEditor);
}

LaneAddResult addOscSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead)
{
    // The clip itself is the same as a blank one, with neither name nor MIDI; only the follow-up
    // sets the two apart.
    return addSpot(job, lane, timeline, playhead, "", std::nullopt, LaneAddFollowUp::openOscEditor);
}

LaneAddResult addSavedClipSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead,
                               const CommandDef& saved)
{
    // A saved clip without MIDI passes its empty optional on and becomes a clip with just a name.
    return addSpot(job, lane, timeline, playhead, saved.name, saved.midi, LaneAddFollowUp::none);
}

LaneAddResult addBlankSpot(ConvertJob& job, const selvy::Uuid& lane, const SectionsTimeline& timeline, music::Seconds playhead)
{
    return addSpot(job, lane, timeline, playhead, "", std::nullopt, LaneAddFollowUp::none);
}

std::string laneCueCountText(std::size_t count)
{
    return std::to_string(count) + " cue" + (count == 1 ? "" : "s");
}

selvy::Uuid addBlankLane(ConvertJob& job)
{
    // The count is read before the append, so the first lane is "Lane 1". Names can repeat: with
    // "Lane 1" removed from three lanes, the next is "Lane 3" again. Only the id identifies a
    // lane.
    return appendLane(job, "Lane " + std::to_string(job.customLanes.size() + 1));
}

selvy::Uuid addDefaultLane(ConvertJob& job, const std::string& name)
{
    return appendLane(job, name);
}

std::vector<std::string> defaultLaneNames(const std::vector<LaneDefault>& defaults)
{
    std::vector<std::string> names;
    for (const LaneDefault& lane : defaults)
        if (!selvy::Text::trimBlanks(lane.name).empty()) names.push_back(lane.name);
    return names;
}

bool renameCustomLane(ConvertJob& job, const selvy::Uuid& id, const std::string& name)
{
    CustomLaneModel* lane = findLane(job, id);
    if (!lane) return false;
    lane->name = name;
    return true;
}

bool removeCustomLane(ConvertJob& job, const selvy::Uuid& id, std::optional<LaneSel>& selection)
{
    const std::size_t removed = std::erase_if(job.customLanes, [&](const CustomLaneModel& lane) { return lane.id == id; });
    // `id` is read again after the erase, so it must not refer to a lane inside `customLanes`. The
    // selection is cleared even when nothing was removed, which also drops one left on a lane
    // already gone.
    if (isSelectedCustomLane(selection, id)) selection.reset();
    return removed > 0;
}

}  // namespace kestrova::sections
