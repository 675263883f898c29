#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Lyrics text in chart notation: "{Section}" heading lines, each followed by lines that may
/// carry bracketed chord or number tokens ("[G]Amazing [D]grace"). Pure functions; any thread.
namespace selvy::LyricsChart {

/// One line of a section, kept twice. A blank line has both fields empty.
struct Line {
    std::string numbered;  ///< the line as written, trimmed, tokens included
    std::string plain;     ///< the same line without its tokens (`plainLine`)
    bool operator==(const Line&) const = default;
};

/// A named section of lyric lines.
struct Section {
    std::string name;         ///< the heading's text, trimmed; never empty
    std::vector<Line> lines;  ///< in text order
    bool operator==(const Section&) const = default;
};

/// The text's sections in order. Every line break character (LF, CR, FF, VT, NEL, LS, PS)
/// ends a line, a CR LF pair ends one line. Lines before the first heading, and sections whose
/// heading is blank ("{}", "{ }"), are left out (lyric lanes hide lines that way); a text
/// without headings gives an empty list.
std::vector<Section> split(std::string_view text);

/// The text cut into lines as every lane reader cuts it: each line break character (LF, CR, FF,
/// VT, NEL, LS, PS) ends a line and a CR LF pair ends one line. A text without breaks is one
/// line; a final break leaves a last empty line.
std::vector<std::string> lines(std::string_view text);

/// The same as `split`.
inline std::vector<Section> sections(std::string_view text) { return split(text); }

/// The line without its bracketed tokens, runs of white space collapsed to one blank,
/// trimmed. A line of tokens only gives the empty text.
std::string plainLine(std::string_view line);

}  // namespace selvy::LyricsChart
