#pragma once

#include "charts/PageFragments.h"
#include "charts/ParsedChart.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Chart Pro pages rebuilt from their positioned fragments: chords set on their own row above
/// the lyric syllables they belong to, one or two columns per page, section headings with the
/// performance notes under them, and song maps (a grid of section abbreviations and notes
/// without lyrics). Also the clean-up of an assembled body and the warnings on doubtful chords.
/// Page space, y up; every sort is stable. Pure functions; any thread.
namespace selvy::charts {

/// A chord and the x it stands at.
using PlacedChord = std::pair<std::string, double>;
using FragRow = std::vector<Frag>;

/// The body ("{Section}" lines, lyric lines with "[chord]" tokens) and the notes per section.
struct AssembledChart {
    std::string body;
    std::vector<ChartSectionCue> cues;
    bool operator==(const AssembledChart&) const = default;
};

/// The fragments in rows, highest first: a fragment within `tolerance` of the last row's mean y
/// joins it.
std::vector<FragRow> groupRows(const std::vector<Frag>& fragments, double tolerance);
/// The row's texts in x order joined with one blank.
std::string rowText(const FragRow& row);
/// The x of the white band between two text columns; absent on a page of one column or one
/// narrower than 200 units.
std::optional<double> findGutter(const std::vector<Frag>& fragments);
/// One column, or the fragments left of the gutter and those right of it.
std::vector<std::vector<Frag>> splitColumns(const std::vector<Frag>& fragments);
/// True when every word of the row is a chord, a chord's tail or chords run together.
bool isChordRow(const FragRow& row);
/// The row's chords with their x; chords run together are spread over their fragment's width.
std::vector<PlacedChord> placedChords(const FragRow& row);
/// The lyric row's text with each chord in front of the letter below it ('[G]Amazing').
std::string mergeChordsIntoLyric(const FragRow& row, const std::vector<PlacedChord>& chords);
/// Writes the pending chords as one line "[G] [C]" and empties them.
void flushPlacedChords(std::vector<PlacedChord>& pending, std::vector<std::string>& output);
/// The chart of the pages' fragments (one list per page, in page order).
AssembledChart assembleLines(const std::vector<std::vector<Frag>>& pages);

/// The cells a song map names its sections by ("I", "V", "C", "PC", ...).
const std::set<std::string, std::less<>>& sectionAbbreviations();
/// The section a song map cell names ('V1' gives 'Verse 1'); absent for any other text.
std::optional<std::string> songMapLabel(std::string_view text);
/// The rows of a song map as section cues; absent when the pages are no song map.
std::optional<std::vector<ChartSectionCue>> readSongMap(const std::vector<std::vector<Frag>>& pages);

/// The body without bracketed tokens that are no chords, nor numbers in a letter chart; a
/// line that held nothing else goes too.
std::string cleanChordTokens(std::string_view body);
/// "Check chord [X]: “line”" once for each doubtful token ('[G1]', '[Xyz]').
std::vector<std::string> chordWarnings(std::string_view body);

}  // namespace selvy::charts
