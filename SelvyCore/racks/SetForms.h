#pragma once

// The form Live 12 writes Drum Rack pads, Simplers, plug-in devices and MIDI clips in in a set.
// Sets built by earlier versions of this system, and presets (".adg"), hold the same things in
// other forms: a pad's note in `ZoneSettings`, its mixer wrapped in an `AudioBranchMixerDevice`,
// Simplers without the sections Live 12 writes. Live reads a set's pad note only from
// `BranchInfo`, so a pad left in the old form can open on the wrong note.

#include <cstdint>
#include <pugixml.hpp>

namespace selvy::racks {

/// Hands out pointee Ids for targets added to a set, starting at its `NextPointeeId`.
class PointeeIds {
public:
    /// Starts at the set's `NextPointeeId` (or one above its largest pointee Id when that is
    /// missing or lower).
    explicit PointeeIds(pugi::xml_node root);
    /// The same, for a caller that has walked the set already and found `largestPointeeId`
    /// (0 when it has no pointee Id).
    PointeeIds(pugi::xml_node root, int64_t largestPointeeId);
    /// Gives every `AutomationTarget`, `ModulationTarget` and `Pointee` at or below `element`
    /// a fresh Id.
    void number(pugi::xml_node element);
    /// Writes the next free Id into the set's `NextPointeeId`.
    void finish() const;

private:
    pugi::xml_node m_next;
    int64_t m_value = 1;
};

/// Brings every Drum Rack pad, Simpler and sample part, plug-in device and MIDI clip of a Live 12
/// set that is in an older form into the form Live 12 writes in a set, keeping its content
/// (names, notes, samples, settings, the Ids envelopes aim at). Added automation and modulation
/// targets take fresh Ids and `NextPointeeId` ends above them. A set that is not a Live 12 set
/// is left as it is. Returns how many elements changed.
int conformToSetForm(pugi::xml_node root);

/// Appends to a Drum Rack's `Branches` the set form of a preset's pad (`DrumBranchPreset`): its
/// name, note, choke group, colour, mixer and the devices of its `AbletonDevicePreset`s (nested
/// racks and plug-in presets inside a pad are not taken). Returns the new `DrumBranch`.
pugi::xml_node appendPadFromPreset(pugi::xml_node branches, pugi::xml_node presetPad, PointeeIds& ids);

}  // namespace selvy::racks
