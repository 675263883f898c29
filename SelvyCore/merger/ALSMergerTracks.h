#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// What a song set holds for a merge to plan with: its return tracks, its grouped song tracks
/// and which returns some track sends to. Readers only; they never throw, and a root without
/// `LiveSet` or `Tracks` gives empty lists.
namespace selvy::ALSMerger {

/// The send level that counts as off.
inline constexpr std::string_view kSendOffLevel = "0.0003162277571";

/// One return track of a set.
struct ReturnInfo {
    std::string name;          ///< Live's letter prefix ("A-") removed; "Return" when unnamed
    std::string outputTarget;  ///< its "AudioOutputRouting" `Target`; "" when missing
    std::string outputLabel;   ///< the short label of that target (`outputLabel`)
    bool hasDevice = false;    ///< its "DeviceChain/DeviceChain/Devices" holds an element
    bool operator==(const ReturnInfo&) const = default;
};

/// One song track of a set: an audio or MIDI track inside a group.
struct SongTrack {
    std::string name;         ///< the effective name; "Track" when missing
    int64_t returnIndex = 0;  ///< the first return its sends feed; 0 when none is fed
    int64_t color = -1;       ///< Live palette index; -1 when missing or unreadable
    std::string kind;         ///< "AudioTrack" or "MidiTrack"
    bool operator==(const SongTrack&) const = default;
};

/// The track's "TrackGroupId" `Value`; "-1" when missing.
std::string trackGroupId(pugi::xml_node track);

/// The `Target` `Value` of the first "AudioOutputRouting" below the track; "" when missing.
std::string outputTarget(pugi::xml_node track);

/// The label Live shows for a routing target: "Main", "Sends Only", "Group", "Ext. Out 1/2"
/// for the stereo pair 0, "Ext. Out 3" for the mono output 2; the target itself otherwise.
std::string outputLabel(std::string_view target);

/// The Id of the track a target routes into ("AudioOut/Track.12/TrackIn" and a chain input of
/// track 12 give "12"); absent for every other target.
std::optional<std::string> routedTrackId(std::string_view target);

/// The set's return tracks, in order, each output labelled by `outputLabel` of its target.
std::vector<ReturnInfo> returnInfos(pugi::xml_node root);

/// The name of the track the set's return at `returnIndex` is routed into: that track's name
/// now, else the name Live stored with the routing, else "Another track"; absent when the
/// return is not routed into a track (or there is no such return).
std::optional<std::string> routedTrackName(pugi::xml_node root, size_t returnIndex);

/// One flag per return track, in order: true when some other track's send to it is not off.
std::vector<bool> returnsInUse(pugi::xml_node root);

/// The grouped audio and MIDI tracks, in order, click and guide tracks left out.
std::vector<SongTrack> songTracks(pugi::xml_node root);

}  // namespace selvy::ALSMerger
