#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Track colours by what a track plays, so one instrument keeps one colour all through a set
/// merged from many songs. Colours are Live palette indices written as decimal text.
namespace selvy::ALSMerger {

/// Instrument keywords and their colours, in the order they are tried for an exact name.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 14> instrumentColors = {{
    {"aux drums", "14"},
    {"synth bass", "66"},
    {"click", "69"},
    {"guide", "69"},
    {"drums", "14"},
    {"perc", "0"},
    {"bass", "65"},
    {"ag", "21"},
    {"eg", "22"},
    {"organ", "4"},
    {"keys", "5"},
    {"piano", "19"},
    {"bgv", "17"},
    {"choir", "1"},
}};

/// The colours other names take in turn.
inline constexpr std::array<std::string_view, 15> fallbackColors = {"8", "9", "11", "16", "23", "26", "31", "40",
                                                                   "49", "52", "59", "7", "12", "15", "2"};

/// The name without parenthesised parts, stand-alone numbers and the words "group" and
/// "track", blanks joined to one space, trimmed and lower-cased: "Drums 2 (Group)" → "drums".
std::string normalizedTrackName(const std::optional<std::string>& name);

/// The colour of the instrument the name names: an exact keyword first, then a keyword of
/// several words all present, then a word of 3 or more characters that starts with a keyword
/// of 3 or more characters or is its start (longer keywords first). Absent for other names.
std::optional<std::string> keywordColor(const std::optional<std::string>& name);

/// Writes the colour into the element's first `Color` child (added when missing) and removes
/// its old `ColorIndex` children.
void setColor(pugi::xml_node element, std::string_view color);

/// The colours given so far in one merge, kept across its songs: a name that comes back gets
/// its colour again.
struct ColorMemory {
    std::map<std::string, std::string> assigned;  ///< normalised name → colour
    uint64_t next = 0;                            ///< position of the next rotating colour
};

/// Colours each track that is no group track, and every audio and MIDI clip below it, by its
/// instrument or else by a rotating colour remembered for its normalised name.
void colorTracksByName(const std::vector<pugi::xml_node>& tracks, ColorMemory& memory);

}  // namespace selvy::ALSMerger
