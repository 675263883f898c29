#pragma once

#include "library/LibraryConverter.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

/// Measurements of a song's stem folder and the conversions between seconds, beats and bar
/// lines the builds lay a song out with, and the song's time-signature automation on the main
/// track. Probes read files one after another and block; nothing here throws.
namespace selvy::TemplateSongBuilder {

/// The lower-cased extensions of stems: "wav", "aif", "aiff", "m4a", "mp3".
const std::set<std::string>& stemAudioExtensions();

/// The longest playing time, in seconds, of the files that can be measured; 0 when none can.
double maxStemSeconds(const std::vector<std::filesystem::path>& stems);

/// `maxStemSeconds` over the folder's files whose lower-cased extension (without the dot) is
/// in `extensions` and whose name does not start "._"; 0 for a folder that cannot be listed.
double maxStemSeconds(const std::filesystem::path& stemsDir, const std::set<std::string>& extensions);

/// Where the sound of the folder's click stem ends: the first stem (names in Finder order, so
/// the answer does not depend on the file system) whose base name, lower-cased, contains
/// "click", measured as the start of its last 50 ms window louder than 12% of its peak.
/// Absent when there is no such file, or it is silent or unreadable.
std::optional<double> lastClickSeconds(const std::filesystem::path& stemsDir);

/// The base names (case kept) of the folder's stems whose normalised track name is one of
/// "drums", "aux drums", "percussion", "perc", "loop", "claps", "fx": the stems that keep
/// their timing by default. Empty for a folder that cannot be listed.
std::set<std::string> defaultNoShift(const std::filesystem::path& stemsDir);

/// The beat `seconds` after the song start under the tempo changes (to 1/1000 beat); for 0
/// or fewer seconds, or without changes, seconds × bpm ÷ 60 to 1/1000 beat (halves away from
/// zero), bpm being the first change's, else the naming data's.
double beatsForSeconds(const std::vector<TempoMap::Point>& changes, const LibraryConverter::Meta& meta, double seconds);

/// Seconds from beat 0 to `beat` over tempo changes in ascending beat order, the last tempo
/// continuing; time before the first change is not counted; 0 without changes.
double realTime(const std::vector<TempoMap::Point>& changes, double beat);

/// The bar line nearest `beat` (the earlier of two equally near), walking bars from beat 0
/// under the meter in force at each bar line (4/4 without changes); the walk ends at a bar
/// length that is not positive or 64 beats past the beat. A negative beat gives 0.
double nearestBarLine(const std::vector<TimeSignatureEvent>& changes, double beat);

/// The set's time-signature parameter: the first `TimeSignature` below `LiveSet` with both a
/// `Manual` and an `AutomationTarget` child (those inside clips have neither); empty otherwise.
pugi::xml_node timeSignatureParameter(pugi::xml_node root);

/// Rewrites the events of the envelope aimed at the time-signature parameter: one `EnumEvent`
/// per change (Id from 0), the first at -63072000 whatever its beat. Writes nothing when the
/// parameter, its target, the envelope or its events are missing, or without changes.
void writeTimeSignatureAutomation(pugi::xml_node root, const std::vector<TimeSignatureEvent>& changes);

}  // namespace selvy::TemplateSongBuilder
