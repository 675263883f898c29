/*
 * Builds the menu entries of a custom-lane clip and carries out their edits on the job. Edits to a
 * clip's name or MIDI find it afresh by lane id and clip id through one shared search, so a
 * reference to a clip that is gone gives false and changes nothing. Deleting works on the lanes
 * directly, and saving only reads the clip and appends to the library list.
 */
#include "sections/lanes/SectionsClipMenu.h"

#include "foundation/Text.h"

#include <algorithm>

namespace kestrova::sections {

namespace {

/// The message a clip turned into a note or a CC starts with: 4 beats without an envelope.
MidiMsg plainMessage(bool isCC, int64_t number, int64_t value)
{
    MidiMsg midi;
    midi.isCC = isCC;
    midi.number = number;
    midi.value = value;
    midi.lengthBeats = 4.0;
    return midi;
}

}  // namespace

std::vector<ClipMenuItem> clipMenu(const CustomSpot& spot, bool savedClipsEmpty)
{
    using Kind = ClipMenuItem::Kind;
    std::vector<ClipMenuItem> items{{Kind::rename, "Rename\u2026"}, {Kind::setMenu, "Set"}};
    // Tests for a message first, since a clip may have none.
    if (spot.midi && spot.midi->isCC) items.push_back({Kind::editCC, "Edit CC\u2026"});
    if (!savedClipsEmpty) items.push_back({Kind::changeTo, "Change to"});
    items.push_back({Kind::saveToLibrary, "Save to library"});
    items.push_back({Kind::deleteClip, "Delete clip"});
    return items;
}

std::vector<SetMenuItem> setClipMenu(const CustomSpot& spot)
{
    using Kind = SetMenuItem::Kind;
    std::vector<SetMenuItem> items{{Kind::note, "Note"}, {Kind::cc, "CC\u2026"}, {Kind::osc, "OSC\u2026"}};
    if (spot.midi) {
        items.push_back({Kind::divider, ""});
        items.push_back({Kind::clearMidi, "Clear MIDI"});
    }
    return items;
}

namespace {

// One template serves both overloads: a const job yields a pointer to a const clip. The pointer
// leads into the job's own lanes, so it must not be kept across a change to them.
template <typename Job>
auto* spotIn(Job& job, const SpotRef& ref)
{
    for (auto& lane : job.customLanes) {
        if (lane.id != ref.laneID) continue;
        for (auto& spot : lane.spots)
            if (spot.id == ref.spotID) return &spot;
    }
    // The return type is deduced, so this null needs the same pointer type as the return above.
    // decltype does not evaluate front(), so a job without lanes is no problem here.
    return static_cast<decltype(&job.customLanes.front().spots.front())>(nullptr);
}

}  // namespace

CustomSpot* findSpot(ConvertJob& job, const SpotRef& ref)
{
    return spotIn(job, ref);
}

const CustomSpot* findSpot(const ConvertJob& job, const SpotRef& ref)
{
    return spotIn(job, ref);
}

bool setSpotNote(ConvertJob& job, const SpotRef& ref, int64_t note)
{
    CustomSpot* spot = findSpot(job, ref);
    if (!spot) return false;
    // Numbers outside the MIDI range move to its nearest end: 200 becomes 127 and -5 becomes 0.
    spot->midi = plainMessage(false, std::clamp<int64_t>(note, 0, 127), 100);
    return true;
}

bool setSpotCC(ConvertJob& job, const SpotRef& ref)
{
    CustomSpot* spot = findSpot(job, ref);
    if (!spot) return false;
    // A CC clip keeps its envelopes; anything else starts as a plain CC of the note's number.
    if (!spot->midi || !spot->midi->isCC) spot->midi = plainMessage(true, spot->midi ? spot->midi->number : 1, 127);
    return true;
}

bool clearSpotMidi(ConvertJob& job, const SpotRef& ref)
{
    CustomSpot* spot = findSpot(job, ref);
    if (!spot) return false;
    spot->midi.reset();
    return true;
}

bool applySavedClip(ConvertJob& job, const SpotRef& ref, const CommandDef& saved)
{
    CustomSpot* spot = findSpot(job, ref);
    if (!spot) return false;
    spot->name = saved.name;
    spot->midi = saved.midi;
    return true;
}

bool deleteSpot(ConvertJob& job, const SpotRef& ref)
{
    bool removed = false;
    for (CustomLaneModel& lane : job.customLanes) {
        // The loop does not stop at the first match, so each lane with this id is searched.
        if (lane.id != ref.laneID) continue;
        const std::size_t before = lane.spots.size();
        std::erase_if(lane.spots, [&](const CustomSpot& spot) { return spot.id == ref.spotID; });
        removed = removed || lane.spots.size() != before;
    }
    return removed;
}

bool commitRename(ConvertJob& job, const SpotRef& ref, const std::string& text)
{
    CustomSpot* spot = findSpot(job, ref);
    if (!spot) return false;
    spot->name = text;
    return true;
}

bool saveSpotToLibrary(std::vector<CommandDef>& library, const CustomSpot& spot)
{
    // The duplicate test and the stored copy both use the trimmed name, so " Intro " is not added
    // beside a saved "Intro" with equal MIDI.
    const std::string name(selvy::Text::trimBlanks(spot.name));
    // A clip with MIDI is saved even when its name is blank, under an empty name.
    if (name.empty() && !spot.midi) return false;
    // The message's own equality leaves point ids out, as a saved copy has ids of its own.
    if (std::any_of(library.begin(), library.end(), [&](const CommandDef& saved) { return saved.name == name && saved.midi == spot.midi; }))
        return false;
    CommandDef saved;
    saved.name = name;
    saved.midi = spot.midi;
    library.push_back(std::move(saved));
    return true;
}

}  // namespace kestrova::sections
