/*
 * Moves custom lanes in time and writes the OSC command clip into a Live set's XML. The two
 * functions are independent: one returns a changed copy, the other edits the document it is given.
 */
#include "build/CommandLanes.h"

#include "build/detail/ClipModels.h"
#include "liveset/MidiClipContent.h"
#include "liveset/XMLElement.h"

#include <algorithm>

namespace selvy::TemplateSongBuilder {

namespace {
constexpr std::string_view kOscLane = "OSC Commands +OSC";
constexpr double kCommandLength = 0.5;
}  // namespace

std::vector<CustomLane> shiftedCustomLanes(const std::vector<CustomLane>& lanes, double offset)
{
    std::vector<CustomLane> shifted = lanes;
    // Beats are not clamped here: beat 4 with an offset of -6 becomes -2.
    for (CustomLane& lane : shifted)
        for (CustomClip& clip : lane.clips) clip.beat += offset;
    return shifted;
}

void writeOscCommandClips(pugi::xml_node root, std::string_view command, double beat)
{
    const pugi::xml_node track = requireTrack(XMLElement::firstChildNamed(root, "LiveSet"), kOscLane);
    const int64_t color = detail::paletteClipColor(track).value_or(0);
    pugi::xml_node container = detail::requireClipContainer(track, std::string(kOscLane));
    detail::removeChildren(container);

    MidiClipFields fields;
    // The end follows the clamped start, so beat -2 gives a clip from 0 to 0.5.
    fields.start = std::max(beat, 0.0);
    fields.end = fields.start + kCommandLength;
    fields.loopLength = kCommandLength;
    fields.name = std::string(command);
    fields.color = color;
    container.append_copy(loopingMidiClip(fields)->document_element());
}

}  // namespace selvy::TemplateSongBuilder
