#pragma once

#include "charts/ChartPdf.h"
#include "charts/DrawnAccidentals.h"

#include <string>
#include <vector>

/// One page's text runs, as a PDF happens to show them (whole lines, words or single letters,
/// raised chord extensions in smaller type, drawn sharps and flats), glued into fragments: the
/// pieces of one line that belong together. Page space, y up. Pure functions; any thread.
namespace selvy::charts {

/// A gap of this share of a blank or more, between the end of one glyph and the start of the
/// next, parts two words: the blank itself, narrowed a little as justified lines narrow it, but
/// wider than the letter spacing of a line set loosely.
inline constexpr double kWordGapOfBlank = 0.7;

/// The runs with one run "#" or "b" appended per mark, on the baseline and at the size of the
/// nearest run before it, so that fragment building glues the sign to its chord letter. Runs
/// that show no text take no marks: shapes on a page without text are no signs.
std::vector<TextRun> mergeAccidentals(std::vector<TextRun> runs, const std::vector<AccidentalMark>& marks);

/// Adds the runs, highest first, to the line within `tolerance` whose y is nearest (a new line
/// when none is); a line's y is the mean of its runs'.
void groupRunLines(const std::vector<TextRun>& runs, std::vector<std::vector<TextRun>>& lines, std::vector<double>& lineYs,
                   double tolerance);

/// The fragments of a page's runs, line after line, each line's in x order. After a run whose
/// font gives its widths, the next run starts a new word when it starts a word gap or more after
/// that run's end; after any other, when it starts well past that run's start.
std::vector<Frag> buildFragments(const std::vector<TextRun>& runs);

}  // namespace selvy::charts
