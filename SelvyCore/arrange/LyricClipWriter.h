#pragma once

#include "arrange/detail/StepXml.h"

#include <pugixml.hpp>
#include <string_view>

/// Writes one named MIDI clip over a span of a lyrics lane: the clip AbleSet's lyrics display
/// shows while that span plays.
namespace selvy::arrange {

/// Clears the span `start`…`end` (output beats, start < end) of the track's arrangement clips
/// (clips starting inside it go, a clip reaching into it from before ends at `start`) and adds
/// a copy of the lane's first readable clip (else of any `MidiClip` of the track, else of
/// `midiClipTemplate`) named `text` over the span, looping over its own length, with the next
/// free Id of the lane and its `LomId`/`LomIdView` reset. A track without a clip container is
/// left unchanged. Never throws.
void writeLyricClip(pugi::xml_node track, std::string_view text, double start, double end);

/// A new `MidiClip` over beats 0 to 4 in 4/4, looping over that span, with no notes, colour 0
/// and an empty name, in the form Live 12 writes into an arrangement; held in its own
/// document. Empty only when the built-in text fails to parse.
detail::ParsedElement midiClipTemplate();

}  // namespace selvy::arrange
