#pragma once

#include "liveset/LoopLyrics.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The text a lyrics lane ("… +LYRICS") carries: sections of lyric lines encoded into one
/// string, each section a bold "**HEADER**" and its lines joined by one backslash, sections
/// joined by two. Also the key under which two lane names count as the same lane.
/// Pure functions; no state.
namespace selvy::liveset {

/// A section of lyrics: its name as written (may be empty) and its lines in order.
struct LyricSection {
    std::string name;
    std::vector<std::string> lines;
    bool operator==(const LyricSection&) const = default;
};

/// "**" + the canonical section name + "**" ('Verse 2 {x2}' gives "**VERSE 2**"); the name
/// is cut before "{", " +" (AbleSet flags) and ">>>" (jump marker), loses its asterisks and
/// one leading ">". Absent when nothing is left.
std::optional<std::string> lyricSectionHeader(std::string_view sectionName);

/// Sections without lines are dropped; each other section is its header (when it has one)
/// and its lines joined by "\", sections joined by "\\". A backslash inside a header or a
/// line is written as "/", so that it cannot split the line or the section. "" for no
/// sections.
std::string encodeLyricSections(const std::vector<LyricSection>& sections);

/// Cuts a lyrics text into sections at "{Name}" header lines (text before the first header
/// forms an unnamed section), reduces each line to its lyrics, its chords ("[G]" groups) or
/// keeps it whole, drops empty lines and encodes the result with `encodeLyricSections`.
std::string encodeLyricsText(std::string_view text, LoopLyrics::ChartContent content);

/// The comparison key of a lyrics lane name: without "[...]" groups and "+LYRICS" (any
/// case), trimmed and lower-cased ('Lead Vocal +LYRICS [main]' gives "lead vocal").
std::string lyricLaneKey(std::string_view laneName);

}  // namespace selvy::liveset
