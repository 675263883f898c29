#pragma once

#include "job/Routing.h"

#include <cstdint>
#include <string_view>
#include <vector>

/// The edits of the clip library sheet on the list of saved clips. Each takes the list by
/// reference and changes it in place; the caller stores the whole list afterwards.
namespace kestrova::CommandLibrary {

/// What a saved clip sends, derived from its message and stored nowhere.
enum class MidiKind { none = 0, note = 1, cc = 2 };

/// "None", "Note", "CC".
std::string_view label(MidiKind kind);
MidiKind midiKind(const CommandDef& clip);
/// True when the clip's message is a CC that carries a drawn envelope (its lanes are present,
/// even empty, or its single envelope has points).
bool isShaped(const CommandDef& clip);

/// Appends a clip with a fresh id, no name and no message.
void add(std::vector<CommandDef>& clips);
/// Removes every clip of that id; the others keep their order.
void remove(std::vector<CommandDef>& clips, const selvy::Uuid& id);
/// Replaces the message of the clip of that id for the kind: none drops it; a note is velocity
/// 100 and a CC value 127, both 4 beats long without an envelope, keeping the old number (60
/// for a new note, 1 for a new CC). Nothing happens when no clip has that id.
void setMidiKind(std::vector<CommandDef>& clips, const selvy::Uuid& id, MidiKind kind);
/// Sets the number of the clip's message, kept within 0…127; nothing without a message.
void setNumber(std::vector<CommandDef>& clips, const selvy::Uuid& id, int64_t number);
/// Sets the clip's name.
void setName(std::vector<CommandDef>& clips, const selvy::Uuid& id, std::string name);
/// Puts an envelope sheet's saved message into the clip of that id; false when the clip is gone.
bool setMidi(std::vector<CommandDef>& clips, const selvy::Uuid& id, MidiMsg midi);
/// The clip of that id; null when there is none.
const CommandDef* find(const std::vector<CommandDef>& clips, const selvy::Uuid& id);

}  // namespace kestrova::CommandLibrary
