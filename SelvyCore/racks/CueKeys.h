#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// What every guide-lane operation shares: the key cue names are compared by, the trailing
/// number of a cue name, the note a slot clip plays, a clip slot's holder, the writers of a
/// clip's name and colour, and the pads of the "+GUIDE" rack. A Drum Rack pad ("DrumBranch")
/// stores the MIDI note it plays in the `Value` of its first `ReceivingNote` as 128 minus the
/// note. Readers never throw.
namespace selvy::racks {

/// The key under which cue names are compared: trimmed, upper-cased, alias-spelled, blanks and
/// "-" removed before a trailing number, which is kept after one blank ("count-in" gives
/// "COUNTIN", "Verse 2" gives "VERSE 2", "Turn Around" gives "TURNAROUND"). "" for a blank name.
std::string cueKey(std::string_view name);

/// The number that ends the name after white space ("Verse 12" gives 12); 0 when there is none
/// ("Verse", "Verse2") or it does not fit 64 bits.
int64_t cueNumber(std::string_view name);

/// A pad's note from its cue key; a digit name ("3") also finds the pad of its number word
/// ("THREE"). Absent when neither key is in the table.
std::optional<int64_t> noteForCue(std::string_view name, const std::map<std::string, int64_t>& notesByKey);

/// The note a clip plays: the `MidiKey` of its first `KeyTrack` that holds a `MidiNoteEvent`
/// and whose `MidiKey` reads as an integer; absent when none does.
std::optional<int64_t> clipNoteKey(pugi::xml_node midiClip);

/// The element a clip slot holds its clip in: the slot's first `ClipSlot` child's first
/// `Value` child; empty when either is missing.
pugi::xml_node clipSlotValue(pugi::xml_node clipSlot);

/// Sets the `Value` of the element's first `Name` child, appending the child when missing.
void setClipName(pugi::xml_node element, std::string_view name);
/// Sets the `Value` of the element's first `Color` child to the colour index, appending the
/// child when missing.
void setClipColor(pugi::xml_node element, int64_t colorIndex);

/// The name without a trailing "-" and digits ("CHORUS-03" gives "CHORUS"); unchanged when
/// the text after the last "-" is empty or not all numeric ("PRE-CHORUS", "VERSE-").
std::string stripNumberSuffix(std::string_view name);

/// The MIDI note a pad plays (128 minus its first `ReceivingNote` `Value`); absent when the
/// element is missing or its value is no integer.
std::optional<int64_t> padNote(pugi::xml_node drumBranch);
/// Makes the pad play `note`: its first `ReceivingNote` `Value` becomes 128 minus the note.
/// Nothing happens for a pad without `ReceivingNote`.
void setPadNote(pugi::xml_node drumBranch, int64_t note);
/// The pad's name: the `Value` at "Name/EffectiveName"; "" when missing.
std::string padName(pugi::xml_node drumBranch);
/// Writes the name into "Name/EffectiveName" and "Name/UserName" of the pad, each only when
/// that element exists.
void setPadName(pugi::xml_node drumBranch, std::string_view name);

/// One pad of the guide rack.
struct GuidePad {
    std::string name;    ///< "?" when the pad has no name
    int64_t note = 0;    ///< 128 for a pad without a readable receiving note
    std::string sample;  ///< the sample file's base name without a "-digits" take number (a count-in keeps its meter); "" when none
    bool operator==(const GuidePad&) const = default;
};

/// The pads below the first "+GUIDE…" track (nested racks included), sorted by note with
/// document order kept among equal notes. Empty when the set has no such track.
std::vector<GuidePad> guidePads(pugi::xml_node root);
/// `guidePads` of the set in a file; empty when it cannot be read.
std::vector<GuidePad> guidePads(const std::filesystem::path& setFile);

}  // namespace selvy::racks
