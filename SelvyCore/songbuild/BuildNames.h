#pragma once

#include "liveset/LoopLyrics.h"
#include "liveset/TimedName.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// Name operations of the builds and the views: count-ins, locators, lyric lanes, and the
/// splits that number-bearing names are read with. Pure functions.
namespace selvy::songbuild {

/// The key of a cue's clip template: trimmed, upper-cased, a trailing number (blanks and
/// digits at the end) dropped, the cue aliases applied ("Pre Chorus 2" gives "PRE-CHORUS").
std::string cueBaseName(std::string_view name);

/// For each section its name cut before the first "{", trimmed and upper-cased.
std::vector<std::string> sectionBaseNames(const std::vector<liveset::TimedName>& sections);

/// True when the name, upper-cased, with every "-" and " " removed, starts "COUNTIN"
/// ("Count-In", "COUNT IN 2", "countin"; not "COUNT OFF").
bool isCountInName(std::string_view name);

/// The locator or section name without its leading ">" marks and surrounding white space.
std::string plainLocatorName(std::string_view name);

/// The comparison key of a lyrics lane name (`lyricLaneKey`).
std::string lyricLaneMatchKey(std::string_view laneName);

/// The track name of a chart lane: its name trimmed; " +LYRICS" appended unless the trimmed
/// name, upper-cased, already contains "+LYRICS".
std::string chartLaneTrackName(const liveset::LoopLyrics::ChartLane& lane);

/// The names upper-cased, in set order.
std::vector<std::string> upperCasedNames(const std::set<std::string>& names);

/// The pieces that are whole decimal integers (optional sign), as integers, in order.
std::vector<int64_t> intsIn(const std::vector<std::string>& pieces);

/// How a split treats its pieces.
struct SplitOptions {
    size_t maxSplits = std::numeric_limits<size_t>::max();  ///< splits made at most; the rest stays whole
    bool omitEmpty = true;                                   ///< leave out empty pieces
};

/// The text split at every ":" or "/".
std::vector<std::string> splitAtColonOrSlash(std::string_view text, SplitOptions options = {});
/// The text split at every " ", "-" or "_".
std::vector<std::string> splitAtBlankDashUnderscore(std::string_view text, SplitOptions options = {});
/// The text split at every character that is not a decimal digit (any script).
std::vector<std::string> splitAtNonDigits(std::string_view text, SplitOptions options = {});

}  // namespace selvy::songbuild
