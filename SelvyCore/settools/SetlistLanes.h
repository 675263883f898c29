#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// The control lanes of a built set: the tracks that run the show (click, guides, song title,
/// tempo, sections, lyrics, OSC commands, …) rather than play a stem. Reads only; never throws.
namespace selvy::SetlistLanes {

/// One control lane of a set.
struct ControlLane {
    std::string name;                 ///< the track's `Name/EffectiveName` `Value`
    std::string kind = "AudioTrack";  ///< the track element's name: "MidiTrack" or "AudioTrack"
    bool isTopLevel = true;           ///< not inside a group (`TrackGroupId` "-1" or missing)
    std::optional<bool> hostsRack;    ///< a `DrumGroupDevice` lies anywhere in the track
    std::optional<bool> hostsPlugin;  ///< the track hosts AbleSet's Cues plug-in
    bool operator==(const ControlLane&) const = default;
};

/// The upper-case markers that make a track name a control name, in the order they are tried.
const std::vector<std::string_view>& controlMarkers();

/// True when the name holds "+" or, upper-cased, one of `controlMarkers`.
bool isControlName(std::string_view name);

/// The set's MIDI and audio tracks with a control name, in document order, each with both
/// flags. Absent when the root has no `LiveSet` or that has no `Tracks`.
std::optional<std::vector<ControlLane>> controlLanes(pugi::xml_node root);

}  // namespace selvy::SetlistLanes
