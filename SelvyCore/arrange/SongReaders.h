#pragma once

#include "arrange/RenderPlan.h"
#include "music/TimeSignature.h"
#include "racks/BarMap.h"
#include "songcard/ArrangementRecords.h"
#include "songcard/SongCard.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
struct Environment;
}

/// What arranging reads from a built song: where its set says the song ends, the song map its
/// section lane lays out, and its song card; and the names arranged sections and click loops
/// show. The set readers never fail: a set that cannot be read answers 0 or an empty map.
namespace selvy::arrange {

/// The latest locator named "SONG END" (compared upper-cased) of an open set; without one,
/// the latest locator time; without locators, 0.
double readSongEnd(pugi::xml_node root);
/// The same read from a set file; 0 when the file cannot be read.
double readSongEnd(const std::filesystem::path& setFile);

/// The song map of a set as its section lane lays it out, the set's bar map and its song end.
struct SongMapReading {
    std::vector<songcard::MapSection> map;
    BarMap barMap;
    double songEnd = 0;
    bool operator==(const SongMapReading&) const = default;
};

/// One section per clip of the first "SECTIONS +CC" track, in start order: from the clip's
/// start to the next clip's start (the song end for the last), with its bar and bar count in
/// the set's bar map and no colour. An open set.
SongMapReading readSongMap(pugi::xml_node root);
/// The same read from a set file; an empty map, the 4/4 bar map and 0 when it cannot be read.
SongMapReading readSongMap(const std::filesystem::path& setFile);

/// The name a map section shows under an arranged section's new name: the map name when the
/// new name is blank; else the new name trimmed, followed by a blank and the map name's part
/// from its first "{" (trimmed) when it has one.
std::string effectiveSectionName(std::string_view mapName, std::string_view renameTo);

/// The title suffix of a click loop: "{Click loop / Key: E / Tempo: 92.5 BPM / Time: 6/8}",
/// each part only when known (the tempo rounded to hundredths, only above 0).
std::string clickLoopTitleSuffix(std::string_view key, std::optional<double> tempo, std::optional<TimeSignature> meter);

/// The song card of a built song's set, read for arranging: found where the set's card is
/// kept. Throws `RenderError::missingCard` when there is none, `RenderError::unreadableCard`
/// when it cannot be read or decoded, and `RenderError::emptyMap` when it is older than
/// version 12 or has no song map.
songcard::SongCard readArrangeableCard(const std::filesystem::path& setFile, const Environment& environment);

/// The card version from which cards carry a song map.
inline constexpr int64_t kFirstCardWithMap = 12;

/// Why a song cannot be arranged, in the arrangement sheet's words: no card (none, or one that
/// does not decode), or a card older than version 12 or without a song map; none when it can.
std::optional<std::string> arrangeableCardProblem(const std::optional<songcard::SongCard>& card);

}  // namespace selvy::arrange
