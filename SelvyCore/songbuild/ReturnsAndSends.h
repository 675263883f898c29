#pragma once

#include "songbuild/BuildOptions.h"

#include <cstdint>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Fitting a song's return tracks to the job's return buses and setting every track's sends.
namespace selvy::songbuild {

/// The send level of an open send (0 dB).
inline constexpr std::string_view kSendOn = "1";
/// The send level of a closed send: Live's lowest, -70 dB.
inline constexpr std::string_view kSendOff = "0.0003162277571";

/// One return bus of a job: the return track's name (with AbleSet's tags) and its output.
struct ReturnBus {
    std::string name;
    AudioOutput output;
    bool operator==(const ReturnBus&) const = default;
};

/// The output into the track with that Id: "AudioOut/Track.<id>/TrackIn", "", "Track In". Its
/// upper string, the track's name, is filled from the set by `resolvedOutput`. An Id below 0
/// counts as 0.
AudioOutput trackInOutput(int64_t id);

/// The output `track` gets in its set (`tracks`, the set's "Tracks" element). An output into
/// another track ("AudioOut/Track.<id>/TrackIn") needs that track: with a track of that Id in
/// the set, other than `track` itself, its upper string is that track's name, or the strings
/// `track` has now when it already routes there (Live leaves them as they were when the target
/// was renamed); without one it is the main output. Any other output is returned as given.
AudioOutput resolvedOutput(pugi::xml_node tracks, pugi::xml_node track, const AudioOutput& output);

/// Gives the set one return track per bus, in the buses' order: the first ones it has, then
/// copies of its last return (without that return's automation and devices, with fresh Ids)
/// for the buses beyond them, surplus returns removed. Names and routes them after the buses,
/// gives every track one send per return (new sends off, holders numbered 0, 1, …) and the
/// set's `SendsPre` one entry per return, then sets the sends: with one return the groups feed
/// it and every other track plays into its group; with several, each track the map names (by
/// its name without " [noshift]") plays only through its bus's send. A track mapped to a bus
/// the list does not have is left as it is. A click or guide recording (`isClickOrGuideName`)
/// counts as unnamed by the map: it keeps its output and all its sends are off. Returns how many
/// of the other tracks the map names; 0, with nothing changed, without buses or return tracks.
/// Outputs into other tracks are resolved with `resolvedOutput`. Never fails.
int setUpReturnsAndSends(pugi::xml_node root, const std::vector<ReturnBus>& buses, const std::map<std::string, int64_t>& returnMap);

}  // namespace selvy::songbuild
