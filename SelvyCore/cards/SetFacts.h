#pragma once

#include "liveset/SetTracks.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "music/MusicalTime.h"
#include "racks/ClickRack.h"
#include "racks/SetReaders.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Facts of a built set that only the song card reads: the Live version that saved it, the
/// colours of its sections, its tempo points, its click family, its guide pads and its lane
/// kinds. Readers take the root element of an open set (the one whose child is `LiveSet`) or
/// a set file; they never throw and give their empty answer when elements are missing or do
/// not read. None of them changes the document it is given.
namespace selvy::cards {

/// The major Live version in the root's `Creator` ("Ableton Live 12.1.5" gives 12); absent
/// when the attribute is missing or names no "Live" followed by a number.
std::optional<int64_t> liveMajor(pugi::xml_node root);
/// The same of a `Creator` text, for a set whose header alone was read.
std::optional<int64_t> liveMajorOfCreator(std::string_view creator);

/// Start → colour of every "SECTIONS +CC" clip whose start and colour both read (a later clip
/// at the same start, to the tick, wins). Empty without the lane.
std::map<music::BeatPosition, int64_t> sectionColorsByBeat(pugi::xml_node root);

/// The set's tempo points, one per beat (the last event at a beat wins), by beat.
std::vector<TempoMap::Point> distinctTempoPoints(pugi::xml_node root);

/// The click family named by the first pad sample, in pad-name order, of the form
/// "New Click - FAMILY - Part"; "" when none is.
std::string clickFamilyFromPads(const std::map<std::string, std::string>& padSamples);

/// The click family a sample file's folder names, the way the click library reads its
/// folders: ".../Click Samples/Classic/accent.wav" gives "Classic". The file's base name must
/// name a click sound (`GuidePack::clickSoundName`) and its folder must lie below a "Click
/// Samples" folder and be neither that folder nor its "Click Tracks" base folder; "" otherwise.
std::string clickFamilyFromFolder(std::string_view file);

/// The click family of a pad → sample file map (`clickPadSampleFiles`): `clickFamilyFromPads`
/// of the files' base names when that names one, else the first family a file's folder names
/// (`clickFamilyFromFolder`), in pad-name order; "" when neither does.
std::string clickFamilyFromPadFiles(const std::map<std::string, std::string>& padFiles);

/// The upper-cased names (cut before "{", trimmed) of the "+GUIDE" rack's pads that receive a
/// note, each once, sorted; empty without a guide lane.
std::vector<std::string> guidePadNames(pugi::xml_node root);

/// The named clips of the "SECTIONS +CC" lane as (start, name), by start.
std::vector<liveset::TimedName> sectionClips(pugi::xml_node root);

/// True when naming the locators after the SECTIONS clips would rename one. The set is left
/// as it is, so a card can be read from the set about to be saved.
bool locatorsNeedNaming(pugi::xml_node root);

/// `guidePadNames` of a set file; empty when it cannot be read.
std::vector<std::string> readGuidePadNames(const std::filesystem::path& setFile);
/// The custom control lanes of a set file; empty when it cannot be read.
std::vector<racks::CustomControlLane> readSetCustomLanes(const std::filesystem::path& setFile);

/// How the set's guide sounds; absent when the file cannot be read.
std::optional<liveset::GuideLaneKind> guideLaneKindOfSet(const std::filesystem::path& setFile);
/// How the set's click sounds; absent when the file cannot be read.
std::optional<racks::ClickLaneKind> clickLaneKindOfSet(const std::filesystem::path& setFile);
/// How the set's click sounds (`detectClickLane`).
racks::ClickLaneKind clickLaneKind(pugi::xml_node root);

}  // namespace selvy::cards
