#pragma once

#include "job/JobParts.h"
#include "job/Routing.h"

#include <cstdint>
#include <functional>
#include <string>

/// The texts custom-lane clips and saved clips are shown with.
namespace kestrova::sections {

/// A MIDI note's name as Live writes it (60 is "C3").
using NoteNamer = std::function<std::string(int64_t note)>;

/// "CC 7", "CC 1 shaped" for a message with an envelope, "note 60".
std::string midiSummary(const MidiMsg& midi);
/// A saved clip's menu text: its trimmed name, the MIDI summary in brackets after it, or the
/// summary alone, or "(empty)".
std::string savedClipLabel(const CommandDef& clip);
/// The text a clip shows on its lane: its trimmed name and its MIDI ("Intro · CC 11 Custom",
/// "C3  (60)", "CC ×2"), or "clip" for a blank one.
std::string spotLabel(const CustomSpot& spot, const NoteNamer& noteName);

}  // namespace kestrova::sections
