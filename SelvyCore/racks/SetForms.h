#pragma once

// The form Live 12 writes Drum Rack pads, Simplers, plug-in devices and MIDI clips in in a set.
// Sets built by earlier versions of this system hold the same things in other forms: a pad's
// note in `ZoneSettings`, its mixer wrapped in an `AudioBranchMixerDevice`, Simplers without the
// sections Live 12 writes. Live reads a set's pad note only from
// `BranchInfo`, so a pad left in the old form can open on the wrong note.

#include <pugixml.hpp>

namespace selvy::racks {

/// Brings every Drum Rack pad, Simpler and sample part, plug-in device and MIDI clip of a Live 12
/// set that is in an older form into the form Live 12 writes in a set, keeping its content
/// (names, notes, samples, settings, the Ids envelopes aim at). Added automation and modulation
/// targets take fresh Ids and `NextPointeeId` ends above them. A set that is not a Live 12 set
/// is left as it is. Returns how many elements changed.
int conformToSetForm(pugi::xml_node root);

}  // namespace selvy::racks
