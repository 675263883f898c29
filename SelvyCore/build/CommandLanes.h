#pragma once

#include "liveset/BuildTypes.h"

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Lanes that carry commands rather than sound: the "OSC Commands +OSC" lane and the custom
/// lanes a job adds.
namespace selvy::TemplateSongBuilder {

/// A custom lane a job hands to the build: one MIDI track of that name with its clips.
struct CustomLane {
    std::string name;               ///< lanes whose trimmed name is empty are not written
    std::vector<CustomClip> clips;  ///< a lane without clips is not written
    bool operator==(const CustomLane&) const = default;
};

/// The lanes with every clip's beat moved by `offset`.
std::vector<CustomLane> shiftedCustomLanes(const std::vector<CustomLane>& lanes, double offset);

/// Replaces the arrangement clips of "OSC Commands +OSC" with one half-beat clip named
/// `command` at `beat` (0 for a negative beat), coloured like the track's palette clip
/// (else 0). Throws `trackNotFound("OSC Commands +OSC")`,
/// `clipContainerNotFound("OSC Commands +OSC")` or `badClipXML`.
void writeOscCommandClips(pugi::xml_node root, std::string_view command, double beat);

}  // namespace selvy::TemplateSongBuilder
