#pragma once

#include "liveset/BuildError.h"
#include "racks/ClipWriters.h"
#include "music/MusicalTime.h"

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Lanes that carry commands rather than sound: the "OSC Commands +OSC" lane and the custom
/// lanes a job adds.
namespace selvy::songbuild {

/// A custom lane a job hands to the build: one MIDI track of that name with its clips.
struct CustomLane {
    std::string name;               ///< lanes whose trimmed name is empty are not written
    std::vector<racks::CustomClip> clips;  ///< a lane without clips is not written
    bool operator==(const CustomLane&) const = default;
};

/// The lanes with every clip's beat moved by `offset`.
std::vector<CustomLane> shiftedCustomLanes(const std::vector<CustomLane>& lanes, double offset);

/// Replaces the arrangement clips of "OSC Commands +OSC" with one half-beat clip named
/// `command` at `beat` (0 for a negative beat), coloured like the track's palette clip
/// (else 0). Throws `trackNotFound("OSC Commands +OSC")`,
/// `clipContainerNotFound("OSC Commands +OSC")` or `badClipXML`.
void writeOscCommandClips(pugi::xml_node root, std::string_view command, double beat);  // the job's stored offset, written as typed

/// The control tracks a custom lane never replaces: "SONG TITLE", "TEMPO", "TIME SIG",
/// "CLICK", "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE".
const std::vector<std::string>& controlTrackNames();

/// Writes the lanes that have a name and clips as MIDI tracks copied from the
/// "OSC Commands +OSC" template lane, right before the first "+LYRICS" track (else the first
/// group track), after removing the set's old custom lanes (every other top-level MIDI track
/// but the control and lyric tracks; the template lane only when it holds content). Each clip
/// is a quarter beat long (or its controller envelopes' length), plays its notes at its start,
/// and its envelopes are aimed at the lane's controllers. Nothing changes without lanes to
/// write, without the template lane or without a group track.
/// Throws `clipContainerNotFound(lane name)` or `badClipXML`; lanes written before stay.
void writeCustomLanes(pugi::xml_node root, const std::vector<CustomLane>& lanes);

/// Writes the custom lanes, then (when `withOsc`) the OSC command clips for `command` trimmed
/// of white space at `oscBeat`. The custom lanes replace old lanes that hold content, the
/// template's OSC lane among them; written first, they leave the OSC command in place.
void writeCommandLanes(pugi::xml_node root, const std::vector<CustomLane>& lanes, bool withOsc, std::string_view command,
                       double oscBeat);  // the job's stored offset, written as typed

}  // namespace selvy::songbuild
