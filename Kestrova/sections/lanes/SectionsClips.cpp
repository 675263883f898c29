/*
 * Builds the short texts that stand for MIDI messages, saved clips and lane clips. A saved clip's
 * text uses `midiSummary`, while a lane clip's text is composed separately because it also looks
 * into the message's CC lanes. Both trim the name first, so a name of blanks counts as none.
 */
#include "sections/lanes/SectionsClips.h"

#include "sections/lanes/SectionsPlacement.h"

#include "foundation/Text.h"

namespace kestrova::sections {

std::string midiSummary(const MidiMsg& midi)
{
    if (midi.isCC) return "CC " + std::to_string(midi.number) + (hasCCContent(midi) ? " shaped" : "");
    return "note " + std::to_string(midi.number);
}

std::string savedClipLabel(const CommandDef& clip)
{
    const std::string name(selvy::Text::trimBlanks(clip.name));
    if (!clip.midi) return name.empty() ? "(empty)" : name;
    const std::string summary = midiSummary(*clip.midi);
    return name.empty() ? summary : name + "  [" + summary + "]";
}

std::string spotLabel(const CustomSpot& spot, const NoteNamer& noteName)
{
    const std::string name(selvy::Text::trimBlanks(spot.name));
    if (!spot.midi) return name.empty() ? "clip" : name;
    const MidiMsg& midi = *spot.midi;
    std::string text;
    if (midi.isCC) {
        // From two CC lanes on, only their count is shown. A single lane supplies its own
        // controller and points; without one, `number` and `ccPoints` do.
        if (midi.ccLanes && midi.ccLanes->size() >= 2) {
            text = "CC \u00D7" + std::to_string(midi.ccLanes->size());
        } else {
            const bool own = midi.ccLanes && !midi.ccLanes->empty();
            const int64_t controller = own ? midi.ccLanes->front().controller : midi.number;
            const std::size_t points = own ? midi.ccLanes->front().points.size() : midi.ccPoints.size();
            text = "CC " + std::to_string(controller) + (points >= 2 ? " Custom" : "");
        }
    } else {
        text = noteName(midi.number) + "  (" + std::to_string(midi.number) + ")";
    }
    return name.empty() ? text : name + " \u00B7 " + text;
}

}  // namespace kestrova::sections
