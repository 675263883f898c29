#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How AbleSet's lyrics display shows a lyric lane: the lane's text size from its track name's
/// size tag, the lyric font that fills a line with that many glyphs, the lane's lines as
/// banners, lyric lines and gaps, and each lyric line cut into chords over words. The widget
/// that paints it measures the glyph; everything else is here. Pure functions; any thread.
namespace selvy::AbleSetPreview {

/// The text sizes a lane's size tag names.
enum class SizeClass { tiny, small, medium, large };

/// "tiny", "small", "medium", "large".
std::string_view rawValue(SizeClass sizeClass);
/// The size class of that raw value; absent for any other text.
std::optional<SizeClass> sizeClassFromRaw(std::string_view raw);

/// Reference glyphs (the letter "l") one line holds at zoom 1: 81, 75, 64, 53.
int charsPerLine(SizeClass sizeClass);

/// The size class the track name's tag sets: "[tiny]", then "[small]", then "[large]", in any
/// letter case; medium without one of them.
SizeClass sizeClass(std::string_view trackName);

/// The lyric font size (points) at which `charsPerLine` glyphs fill `width` points, for a glyph
/// `glyphWidthPerPoint` wide per point of font size (its width at 100 points divided by 100).
/// The glyphs' total width per point counts as at least 1.
double fitFontSize(double width, SizeClass sizeClass, double glyphWidthPerPoint);

/// One line of a lane as the display shows it.
struct Line {
    enum class Kind { section, lyric, blank };
    size_t offset = 0;  ///< the line's index in the lane's text
    Kind kind = Kind::blank;
    std::string text;   ///< the banner's name, or the lyric text to show
    bool operator==(const Line&) const = default;
};

/// The lane's lines, cut as every lane reader cuts them (a CR LF pair is one break) and trimmed
/// of blanks and tabs: an empty line is a gap; "{…}" a banner with the text between the braces
/// as it stands; any other line a lyric line without its timing markers and, when
/// `stripChords`, without its chords (it stays a lyric line when nothing is left).
std::vector<Line> lines(std::string_view text, bool stripChords);

}  // namespace selvy::AbleSetPreview

/// One lyric line of the preview laid out as words with the chords standing over them.
namespace selvy::ChartLineView {

/// A word (with its trailing blank) and the chord over its start, if any.
struct Segment {
    std::optional<std::string> chord;
    std::string word;
    bool operator==(const Segment&) const = default;
};

/// The qualities written at full size inside a chord: "maj", "min", "dim", "aug", "m".
const std::vector<std::string>& chordQualities();

/// The line's segments: the text before the first "[chord]" without a chord, then each chord
/// over the first word after it; words end after each blank (U+0020), so a chord inside a word
/// splits the word in two.
std::vector<Segment> segments(std::string_view line);

/// One piece of a chord's styled text: small pieces are set smaller and raised, with "b" and
/// "#" shown as "♭" and "♯" (already replaced in `text`).
struct ChordPiece {
    std::string text;
    bool small = false;
    bool operator==(const ChordPiece&) const = default;
};

/// The chord (trimmed of blanks and tabs) as pieces: root letter or degree at full size, its
/// accidentals small, a quality of `chordQualities` at full size, the rest small; a bass after
/// "/" styled the same way. A chord that starts with neither a letter A–G nor a degree is one
/// full-size piece. Nothing for an empty chord.
std::vector<ChordPiece> chordText(std::string_view chord);

}  // namespace selvy::ChartLineView
