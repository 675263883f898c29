#pragma once

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// The control lanes of a built set: the tracks that run the show (click, guides, titles,
/// sections, lyrics, OSC, lights, ...) as opposed to the song's playback stems. Readers only;
/// nothing here throws.
namespace selvy::SetlistLanes {

/// One control lane of a set.
struct ControlLane {
    std::string name;                  ///< the track's name as the set shows it
    std::string kind = "AudioTrack";   ///< "MidiTrack" or "AudioTrack"
    bool isTopLevel = true;            ///< not inside a group track
    std::optional<bool> hostsRack;     ///< a Drum Rack lies inside the track; absent only in old cards
    std::optional<bool> hostsPlugin;   ///< the track hosts AbleSet's Cues plug-in; absent only in old cards
    bool operator==(const ControlLane&) const = default;
};

/// The upper-case words that mark a control lane's name, in the order they are tried.
const std::vector<std::string>& controlMarkers();

/// True when the name holds "+" or, upper-cased, one of `controlMarkers`.
bool isControlName(std::string_view name);

/// The audio and MIDI tracks of `LiveSet` › `Tracks` with a control name, in document order;
/// absent when the root has no `LiveSet` or `Tracks`.
std::optional<std::vector<ControlLane>> controlLanes(pugi::xml_node root);

/// `controlLanes` of a set file; absent when it cannot be read.
std::optional<std::vector<ControlLane>> controlLanesOfSet(const std::filesystem::path& setFile);

}  // namespace selvy::SetlistLanes
