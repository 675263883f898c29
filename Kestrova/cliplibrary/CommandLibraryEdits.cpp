/*
 * Looks up, classifies and edits saved clips in a list owned by the caller. Edits to a single clip
 * share one lookup by id and leave the list alone when the id is not found. A clip's kind is
 * worked out from its message each time, so changing the message is enough to change the kind.
 */
#include "cliplibrary/CommandLibraryEdits.h"

#include <algorithm>

namespace kestrova::CommandLibrary {

namespace {

// The pointer leads into the vector, so it must not be kept across an add or remove, which can
// move the elements. With duplicate ids the first clip is returned.
CommandDef* findLibraryClip(std::vector<CommandDef>& clips, const selvy::Uuid& id)
{
    const auto found = std::find_if(clips.begin(), clips.end(), [&](const CommandDef& clip) { return clip.id == id; });
    return found == clips.end() ? nullptr : &*found;
}

}  // namespace

std::string_view label(MidiKind kind)
{
    switch (kind) {
    case MidiKind::none: return "None";
    case MidiKind::note: return "Note";
    case MidiKind::cc: return "CC";
    }
    // Reached only by a value outside the enumerators.
    return "None";
}

MidiKind midiKind(const CommandDef& clip)
{
    if (!clip.midi) return MidiKind::none;
    return clip.midi->isCC ? MidiKind::cc : MidiKind::note;
}

bool isShaped(const CommandDef& clip)
{
    return clip.midi && clip.midi->isCC && (clip.midi->ccLanes.has_value() || !clip.midi->ccPoints.empty());
}

void add(std::vector<CommandDef>& clips) { clips.push_back(CommandDef{selvy::Uuid::random(), {}, std::nullopt}); }

void remove(std::vector<CommandDef>& clips, const selvy::Uuid& id)
{
    std::erase_if(clips, [&](const CommandDef& clip) { return clip.id == id; });
}

void setMidiKind(std::vector<CommandDef>& clips, const selvy::Uuid& id, MidiKind kind)
{
    CommandDef* clip = findLibraryClip(clips, id);
    if (!clip) return;
    if (kind == MidiKind::none) {
        clip->midi.reset();
        return;
    }
    MidiMsg message;
    message.isCC = kind == MidiKind::cc;
    // Read from the old message before that is replaced below: a note with number 64 becomes a CC
    // with number 64. The rest of the old message, envelope included, is lost.
    message.number = clip->midi ? clip->midi->number : (message.isCC ? 1 : 60);
    message.value = message.isCC ? 127 : 100;
    message.lengthBeats = 4.0;
    clip->midi = message;
}

void setNumber(std::vector<CommandDef>& clips, const selvy::Uuid& id, int64_t number)
{
    CommandDef* clip = findLibraryClip(clips, id);
    if (clip && clip->midi) clip->midi->number = std::clamp<int64_t>(number, 0, 127);
}

void setName(std::vector<CommandDef>& clips, const selvy::Uuid& id, std::string name)
{
    if (CommandDef* clip = findLibraryClip(clips, id)) clip->name = std::move(name);
}

bool setMidi(std::vector<CommandDef>& clips, const selvy::Uuid& id, MidiMsg midi)
{
    CommandDef* clip = findLibraryClip(clips, id);
    if (!clip) return false;
    clip->midi = std::move(midi);
    return true;
}

const CommandDef* find(const std::vector<CommandDef>& clips, const selvy::Uuid& id)
{
    const auto found = std::find_if(clips.begin(), clips.end(), [&](const CommandDef& clip) { return clip.id == id; });
    return found == clips.end() ? nullptr : &*found;
}

}  // namespace kestrova::CommandLibrary
