#pragma once

#include "liveset/TempoMap.h"
#include "merger/ALSMergerIdSource.h"

#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

/// Moving a song of a merged set to another key: its MIDI notes, its audio clips through Live's
/// clip transposition (warped first), and the key names in its locators. Click and guide
/// tracks, tracks tagged "[noshift]" and tracks the caller names keep their pitch.
namespace selvy::ALSMerger {

using TempoEvents = std::vector<std::pair<double, std::string>>;

/// True when the name's letters and digits, lower-cased, hold "noshift" (" [noshift]",
/// "(No Shift)", "Noshifter").
bool isNoShiftName(const std::optional<std::string>& name);

/// (0, starting tempo) then every later tempo change, from a song's tempo events; the starting
/// tempo is the initial event's (else 120), or the event at beat 0's. Never empty.
std::vector<TempoMap::Point> tempoPointsFromEvents(const TempoEvents& events);

/// "Loop/LoopEnd" minus "Loop/LoopStart" (the end alone without a start) when above 0.
std::optional<double> loopLength(pugi::xml_node clip);

/// Leaves an audio clip warped in mode "4"; an unwarped one is marked with its former LoopStart
/// and, when its markers cover less than half of it, warped to the tempo points.
void prepareClipForPitch(pugi::xml_node clip, const std::optional<std::vector<TempoMap::Point>>& tempo);

/// Replaces the clip's warp markers by markers that follow the tempo points from the song's
/// start up to the sample's length, and fits the clip's end and loop end to them. The points
/// convert as a `TempoMap` made of them does: in any order, unusable tempos left out.
void warpToTempoPoints(pugi::xml_node clip, const std::vector<TempoMap::Point>& tempo);

/// Moves the tracks by `semitones`: MIDI notes always; audio through `PitchCoarse` on warped
/// clips, or with `pitchDevice` through a pitch-shifter appended to each audio track (its Ids
/// from `ids`; no device without them or without the built-in device text).
void transposeSong(const std::vector<pugi::xml_node>& tracks, int semitones, const std::optional<TempoEvents>& tempoEvents, bool pitchDevice,
                   IdSource* ids, const std::set<std::string>& skipNames);

/// Rewrites "Key:" names in the locators for the new key.
void transposeLocatorKeys(const std::vector<pugi::xml_node>& locators, int semitones);

/// Moves the set's grouped tracks (all its audio and MIDI tracks when none is grouped) and its
/// locators' key names.
void transposeSet(pugi::xml_node root, int semitones, const std::optional<TempoEvents>& tempoEvents, bool pitchDevice, IdSource* ids,
                  const std::set<std::string>& skipNames);

}  // namespace selvy::ALSMerger
