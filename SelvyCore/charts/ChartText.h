#pragma once

#include "charts/ParsedChart.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Chord charts given as text: the entry that detects the layout, and one reader per layout.
/// Nothing here throws: text that fits no rule becomes lyrics or is left out, and doubts reach
/// the user as warnings. Pure functions; any thread.
namespace selvy::charts {

/// Reads chart text (CR LF, CR and LF line ends alike) in the layout it is detected as.
ParsedChart parse(std::string_view text);
/// The lines of chart text: CR LF and CR read as LF, nothing trimmed, a final line break
/// leaving a last empty line; an empty text is one empty line.
std::vector<std::string> chartLines(std::string_view text);
/// The reader of the detected format run over the lines: `standard`, `songSelect`, `chartPro`,
/// and the text chart reader for a chart of no known producer.
ParsedChart parseLines(const std::vector<std::string>& lines);

/// The system's own chart: an optional header line, then "{Section}" headings and lyric lines.
ParsedChart parseStandard(const std::vector<std::string>& lines);
/// Fills the fields of a header line ("Title | Artist | Key: G | 72 bpm | 4/4") the chart
/// does not have yet.
void parseHeaderLine(std::string_view line, ParsedChart& chart);

/// A SongSelect chart: plain headings, chord lines aligned by column over their lyrics.
ParsedChart parseSongSelect(const std::vector<std::string>& lines);
/// True for a SongSelect section heading ('Verse 2', 'Chorus x2', 'Bridge (softly)').
bool isSongSelectHeading(std::string_view text);
/// The lyric line with the chords of the chord lines above it placed before the words under them.
std::string mergeChordLines(const std::vector<std::string>& chordLines, std::string_view lyricLine);
/// The chords of a chord line with the column (in characters) each starts at.
std::vector<std::pair<size_t, std::string>> chordColumns(std::string_view chordLine);

/// A text chart of no known producer (format `unknown`): a title and artist line, label lines
/// ('Key: G', 'Tempo: 72', 'Time: 6/8') or a standard header line, then plain headings
/// (`textChartHeading`) with chord rows aligned by column over their lyric lines. Lines before
/// the first heading are the header; chord rows no lyric follows become '[G] [C] [D]' lines.
ParsedChart parseTextChart(const std::vector<std::string>& lines);
/// A text chart's heading line: the section's canonical name, and the chord row the line holds
/// after the name ('Intro: G C D G'), empty when none.
struct TextChartHeading {
    std::string name;
    std::string chords;
    bool operator==(const TextChartHeading&) const = default;
};
/// The heading of a text chart line: a SongSelect or Chart Pro heading, a section word after
/// one or two capitalised words ('Final Chorus'), in square brackets or ending in a colon, with
/// or without a row of chords after a colon or bar line. Absent for any other line and for a
/// line of chords.
std::optional<TextChartHeading> textChartHeading(std::string_view line);
/// Fills title, artist, key, tempo and meter from a text chart's header lines, first found wins.
void readTextChartHeader(const std::vector<std::string>& header, ParsedChart& chart);

/// A Chart Pro chart; also how a chart PDF of no known layout is read, before its pages are.
ParsedChart parseChartPro(const std::vector<std::string>& lines);
/// True for a mark only Chart Pro pages carry: the song id ("mtID:"), a vendor's web address, a
/// page marker ('Page 1/3', 'Página: 2 / 4') or a credit line ('Writers:', 'As recorded by:').
bool isChartProMarker(std::string_view trimmedLine);
/// True for the page furniture of a Chart Pro page: its marks and its key and tempo header.
bool isChartProBoilerplate(std::string_view trimmedLine);
/// The canonical section name of a Chart Pro heading line; absent for any other line.
std::optional<std::string> chartProHeading(std::string_view line);
/// The section names of an arrangement line of section abbreviations ('I V1 C V2 C B O').
std::optional<std::vector<std::string>> chartProArrangement(std::string_view line);
/// True for a line that is one of the known performance-note phrases ('Drums in', 'Softly').
bool isPerformanceNote(std::string_view line);
/// True when a chart line is a performance note rather than sung: a note phrase, or a short line
/// (four words at most) with no chords waiting for it that stands right under a heading or has
/// the shape of a note (ending " in", starting "build", holding "groove"). Longer lines and lines
/// under chords are lyrics ("Let the light in to every heart").
bool readsAsPerformanceNote(std::string_view line, bool afterHeading, bool chordsPending);

/// The warning that lists the performance notes a reader left out; empty without notes.
std::string skippedNotesWarning(const std::vector<std::string>& notes);
/// The warning for letter chords whose accidentals a layout may have dropped.
inline constexpr std::string_view kLetterChordWarning =
    "Letter chords from Chart Pro can drop sharps/flats: verify accidentals (the Numbers PDF avoids this).";

// Small text helpers the chart readers share.

/// True for "{...}" of at least three characters.
bool isBraceHeading(std::string_view trimmedLine);
/// The words between runs of blanks and tabs.
std::vector<std::string_view> splitAtBlanks(std::string_view text);
/// The text cut at every "\n"; a final "\n" leaves a last empty line.
std::vector<std::string_view> splitAtLineFeeds(std::string_view text);
/// The user-perceived characters of the text.
std::vector<std::string> graphemes(std::string_view text);
/// True when the text's first character is a digit.
bool startsWithDigit(std::string_view text);
/// The pattern of a key as charts write it, as one capture group: a letter A to G, its sharp or
/// flat ("#", "b", "♯" or "♭"; a sign may stand a blank apart, as a PDF sets it in a font of its
/// own) and "maj", "min" or "m". 'E♭' is E flat, never E.
const std::string& keyPatternText();
/// The key a match of `keyPatternText` captured, its signs written "#" and "b" and its blanks
/// dropped, as keys are written everywhere else: 'E ♭m' gives 'Ebm'.
std::string keyAsWritten(std::string_view captured);
/// A decimal number; absent when the text is not one.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace selvy::charts
