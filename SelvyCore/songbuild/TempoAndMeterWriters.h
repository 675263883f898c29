#pragma once

#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"
#include "music/MusicalTime.h"

#include <filesystem>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

/// Writers of the song-wide timing control tracks of a built set: the "SONG TITLE" clip, the
/// "TEMPO" clips with the tempo parameter and its automation, and the "TIME SIG" clips with
/// the time-signature parameter and its automation; and the readers of that automation from
/// a set file. `root` is the set's `Ableton` element. Tempo and meter points are the
/// automation's times, written as they are; the song's end is a place on the grid.
///
/// Writers throw `BuildError` when the template lacks a track or clip container they need;
/// the set then stays as far as the writer got, and the build that called it does not save.
namespace selvy::songbuild {

/// Replaces the arrangement clips of "SONG TITLE" with one clip named after the upper-cased
/// title from beat 0 to `end` (colour 69, 4/4, no notes).
/// Throws `trackNotFound("SONG TITLE")`, `clipContainerNotFound("SONG TITLE")` or `badClipXML`.
void writeSongTitleClip(pugi::xml_node root, std::string_view title, music::BeatPosition end);

/// Replaces the arrangement clips of "TEMPO" with one copy of its palette `AudioClip` per
/// tempo segment (when `writeClips`; segments of no length get none), then writes the tempo
/// parameter's value (`bpm`) and the tempo automation. An empty point list means (0, bpm).
/// Throws `trackNotFound("TEMPO")`, `clipContainerNotFound("TEMPO")` or, before anything
/// changed, `clipContainerNotFound("TEMPO palette clip")`.
void writeTempoTrack(pugi::xml_node root, const std::vector<TempoMap::Point>& points, bool writeClips, music::BeatPosition songEnd, double bpm);

/// The `Manual` value of the first `Tempo` below `LiveSet`; nothing when either is missing.
void setTempoManual(pugi::xml_node root, double bpm);

/// Rewrites the events of the envelope aimed at the tempo parameter as a step function: the
/// first tempo from -63072000, a pair of events at each later point (old tempo, new tempo)
/// and a closing event at `end` with the tempo in force there. Points are taken in beat
/// order and the events stay in time order, also when a point lies at or past `end`.
/// An empty point list means (0, bpm). Writes nothing when the parameter, its target, the
/// envelope or its events element is missing.
void writeTempoAutomation(pugi::xml_node root, const std::vector<TempoMap::Point>& points, music::BeatPosition end, double bpm);

/// Writes the time-signature automation (first meter from -63072000, then one event per later
/// meter) and the parameter's `Manual` value (the first meter's code), then replaces the
/// arrangement clips of "TIME SIG" with one copy of its palette `MidiClip` per meter segment
/// named "n/d" (when `writeClips`). An empty list means 4/4 from beat 0. A track without a
/// palette clip keeps its clips. Throws `trackNotFound("TIME SIG")` or
/// `clipContainerNotFound("TIME SIG")`, after the automation has been written.
void writeTimeSignatureClips(pugi::xml_node root, const std::vector<liveset::TimeSignatureEvent>& givenMeters, bool writeClips,
                             music::BeatPosition songEnd);

/// The set file's meter changes (`timeSignatureEvents`); empty when the file cannot be read.
std::vector<liveset::TimeSignatureEvent> readTimeSignatures(const std::filesystem::path& setFile);

/// The set file's tempo changes (`tempoEvents`); empty when the file cannot be read.
std::vector<TempoMap::Point> readTempoEvents(const std::filesystem::path& setFile);

}  // namespace selvy::songbuild
