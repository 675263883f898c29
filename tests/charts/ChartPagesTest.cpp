// Chart Pro pages from positioned text: drawn sharps and flats, runs glued into fragments,
// chords placed over the syllables below them, notes under headings, song maps, and the clean-up
// and warnings of an assembled body.
#include "charts/ChartPrinters.h"
#include "charts/ChartProPages.h"
#include "charts/ChartText.h"
#include "charts/DrawnAccidentals.h"
#include "charts/PageFragments.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selvy::charts {

namespace {

using Points = std::vector<std::pair<double, double>>;

/// A fragment of full-size text, six units per character.
Frag frag(const std::string& text, double x, double y, double w = -1)
{
    // A negative width asks for the default: "D/F#" has four characters and gets 24. Graphemes are
    // counted, not bytes, because ♯ and ♭ take three bytes each in UTF-8 and would otherwise widen
    // the fragment and shift the chords placed by it.
    return {text, x, w < 0 ? 6.0 * static_cast<double>(graphemes(text).size()) : w, y};
}

// ---------------------------------------------------------------------------------------
// Drawn accidentals
// ---------------------------------------------------------------------------------------

TEST(DrawnAccidentals, TellsSharpsAndFlatsFromOtherShapes)
{
    struct Case {
        const char* label;
        Points points;
        // The mark holds the kind, the lower-left corner and the height. No value means that the
        // outline is not an accidental.
        std::optional<AccidentalMark> mark;
    };
    // Two strokes of the full height 8, one from x 0 to 1 and the other from 4 to 5.
    const Points sharp = {{0, 0}, {0, 8}, {1, 8}, {1, 0}, {4, 0}, {4, 8}, {5, 8}, {5, 0}};
    // The stem at the left spans the full height of 9, while the bowl at the right reaches only
    // 4.5, half as high. That difference between the sides sets a flat apart from a sharp.
    const Points flat = {{0, 0}, {0, 9}, {0.8, 9}, {0.8, 4}, {4, 4.5}, {4, 1}, {0.8, 0}};
    const auto moved = [](Points points, double dx, double dy) {
        // The points were passed by value, so shifting them through references leaves the shared
        // outline as it was.
        for (auto& [x, y] : points) x += dx, y += dy;
        return points;
    };
    // In the two "spans" cases the middle point at y 10 sets the height to 10. The left side then
    // covers 8 / 10 = 0.8 of it and the right side 0.69 or 0.7, which is too short for a sharp's
    // second stroke and too tall for a flat's bowl.
    const std::vector<Case> cases = {
        {"two full strokes are a sharp at the lower-left corner", moved(sharp, 107, 698),
         AccidentalMark{AccidentalKind::sharp, 107, 698, 8}},
        {"a full stem beside a low bowl is a flat", flat, AccidentalMark{AccidentalKind::flat, 0, 0, 9}},
        {"twelve units tall is larger than chord text", {{0, 0}, {0, 12}, {5, 12}, {5, 0}}, std::nullopt},
        {"half a unit wide is too thin", {{0, 0}, {0, 8}, {0.5, 8}, {0.5, 0}}, std::nullopt},
        {"a square is no sign", {{0, 0}, {0, 6}, {6, 6}, {6, 0}}, std::nullopt},
        {"spans 0.8 and 0.69 are neither", {{0, 0}, {0, 8}, {4, 0}, {4, 6.9}, {2, 10}}, std::nullopt},
        {"spans 0.8 and 0.7 are neither", {{0, 0}, {0, 8}, {4, 0}, {4, 7}, {2, 10}}, std::nullopt},
        {"two points are no outline", {{0, 0}, {5, 8}}, std::nullopt},
        {"points beyond any number are no sign", {{0, 0}, {NAN, 8}, {5, 8}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(accidentalOfPath(c.points), c.mark) << c.label;
}

// ---------------------------------------------------------------------------------------
// Fragments
// ---------------------------------------------------------------------------------------

struct FragmentCase {
    const char* label;
    // A run is text, x, y, width and size; 12 is full-size text and 8 the small raised kind. Where
    // a seventh value of 4 is given, a gap of 4 parts "I" from "once" (72 + 4 to 80), while a gap
    // of 1 keeps "Amaz" and "ing" together (72 + 30 to 103).
    std::vector<TextRun> runs;
    std::vector<AccidentalMark> marks;
    std::vector<std::string> texts;
};

void PrintTo(const FragmentCase& c, std::ostream* os) { *os << c.label; }

class BuildsFragments : public testing::TestWithParam<FragmentCase> {};

TEST_P(BuildsFragments, FromRunsAndDrawnSigns)
{
    const FragmentCase& c = GetParam();
    std::vector<std::string> texts;
    // The signs have to be merged first: mergeAccidentals puts them among the runs as text, and
    // only then can buildFragments glue "#" or "b" to its letter. Only the texts are compared
    // here; the positions have tests of their own further down.
    for (const Frag& fragment : buildFragments(mergeAccidentals(c.runs, c.marks))) texts.push_back(fragment.text);
    EXPECT_EQ(texts, c.texts);
}

// Distances decide most cases. "D/F" ends at 100 + 18 = 118, so a sharp at 119 joins it and one at
// 130 does not. "Amazing" ends at 114, so "grace" at 80 overlaps it and is glued, while at 150 it
// stands apart. Content can overrule distance: a blank run splits "G" and "C" although they are 2
// apart, and a raised 1 is dropped when alone after a chord but kept before another raised digit
// or after a slash.
INSTANTIATE_TEST_SUITE_P(
    ChartPages, BuildsFragments,
    testing::Values(
        FragmentCase{"a drawn sharp joins its letter", {{"C", 100, 700, 6, 12}}, {{AccidentalKind::sharp, 107, 699, 4}}, {"C#"}},
        FragmentCase{"a drawn flat joins its letter and the quality after it",
                     {{"B", 100, 700, 6, 12}, {"m7", 111, 700, 12, 12}}, {{AccidentalKind::flat, 107, 699, 9}}, {"Bbm7"}},
        FragmentCase{"a sign far from every run stands alone", {{"C", 100, 700, 6, 12}}, {{AccidentalKind::sharp, 300, 400, 4}},
                     {"C", "#"}},
        FragmentCase{"shapes on a page without text are no signs", {},
                     {{AccidentalKind::sharp, 100, 700, 8}, {AccidentalKind::flat, 110, 700, 9}}, {}},
        FragmentCase{"a raised small extension joins its chord", {{"G", 100, 700, 6, 12}, {"7", 107, 705, 4, 8}}, {}, {"G7"}},
        FragmentCase{"words far apart are two fragments", {{"Amazing", 72, 700, 42, 12}, {"grace", 150, 700, 30, 12}}, {},
                     {"Amazing", "grace"}},
        FragmentCase{"runs closer than the word gap are glued", {{"Amazing", 72, 700, 42, 12}, {"grace", 80, 700, 30, 12}}, {},
                     {"Amazinggrace"}},
        FragmentCase{"a one-letter word a blank before the next stays apart from it",
                     {{"I", 72, 700, 4, 12, {}, 4}, {"once", 80, 700, 26, 12, {}, 4}}, {}, {"I", "once"}},
        FragmentCase{"pieces of a word set a little apart stay one word",
                     {{"Amaz", 72, 700, 30, 12, {}, 4}, {"ing", 103, 700, 15, 12, {}, 4}}, {}, {"Amazing"}},
        FragmentCase{"single letters make a word", {{"A", 72, 700, 6, 12}, {"m", 78, 700, 6, 12}, {"a", 84, 700, 6, 12}}, {},
                     {"Ama"}},
        FragmentCase{"a lone raised 1 is dropped", {{"G", 100, 700, 6, 12}, {"1", 107, 705, 4, 8}}, {}, {"G"}},
        FragmentCase{"a raised 1 before more raised digits stays",
                     {{"G", 100, 700, 6, 12}, {"1", 107, 705, 4, 8}, {"3", 111, 705, 4, 8}, {"x", 300, 700, 6, 12},
                      {"y", 400, 700, 6, 12}},
                     {},
                     {"G13", "x", "y"}},
        FragmentCase{"text shown on from where the last run ended goes on the same words",
                     {{"D    F", 60, 700, 36, 12}, {"♯", 96, 700, 6, 12}, {"m   B", 102, 700, 30, 12}, {"grace", 150, 700, 30, 12}},
                     {},
                     {"D    F♯m   B", "grace"}},
        FragmentCase{"a sharp set as its own run where a slash chord ends joins it",
                     {{"D/F", 100, 700, 18, 12}, {"#", 119, 700, 6, 12}, {"G", 160, 700, 6, 12}}, {}, {"D/F#", "G"}},
        FragmentCase{"a drawn flat where a slash chord ends joins it",
                     {{"G/B", 100, 700, 18, 12}}, {{AccidentalKind::flat, 119, 699, 9}}, {"G/Bb"}},
        FragmentCase{"a sign run after a word that ends in no note stays apart",
                     {{"D/x", 100, 700, 18, 12}, {"#", 119, 700, 6, 12}}, {}, {"D/x", "#"}},
        FragmentCase{"a sign run well past the chord's end stays apart",
                     {{"D/F", 100, 700, 18, 12}, {"#", 130, 700, 6, 12}}, {}, {"D/F", "#"}},
        FragmentCase{"a raised 1 after a slash stays",
                     {{"C", 100, 700, 6, 12}, {"/", 106, 700, 6, 12}, {"1", 113, 705, 4, 8}}, {}, {"C/1"}},
        FragmentCase{"a blank run splits close runs", {{"G", 100, 700, 6, 12}, {" ", 104, 700, 6, 12}, {"C", 108, 700, 6, 12}},
                     {}, {"G", "C"}},
        FragmentCase{"lines come top down", {{"low", 72, 600, 18, 12}, {"high", 72, 700, 24, 12}, {"mid", 72, 650, 18, 12}}, {},
                     {"high", "mid", "low"}},
        FragmentCase{"runs a little off the line stay on it", {{"sing", 72, 700, 24, 12}, {"on", 110, 702, 12, 12}}, {},
                     {"sing", "on"}},
        FragmentCase{"runs at no number are left out", {{"ok", 72, 700, 12, 12}, {"bad", NAN, 700, 18, 12}}, {}, {"ok"}},
        FragmentCase{"no runs give no fragments", {}, {}, {}}),
    test::LabelName{});

TEST(PageFragments, KeepsALonelyRunsPlaceAndTheLinesMedianHeight)
{
    // The field order differs between the two types: a run is text, x, y, width, while a fragment
    // is text, x, width, y. Swapping the last two would still compile, so watch for it when adding
    // cases.
    EXPECT_EQ(buildFragments({{"Amazing", 72, 700, 42, 12}}), (std::vector<Frag>{{"Amazing", 72, 42, 700}}));
    // Three runs on one line at 699, 700 and 702: the fragment sits at the upper median.
    EXPECT_EQ(buildFragments({{"a", 72, 699, 6, 12}, {"b", 78, 702, 6, 12}, {"c", 84, 700, 6, 12}}),
              (std::vector<Frag>{{"abc", 72, 18, 700}}));
}

TEST(PageFragments, GroupsRunsIntoTheNearestLineWithinReach)
{
    std::vector<std::vector<TextRun>> lines;
    // ys runs parallel to lines: ys[i] is the mean height of the runs in lines[i], and it moves as
    // runs join. The two must be passed and cleared together.
    std::vector<double> ys;
    // 694 is 4.5 from the mean of 700 and 697: within a tolerance of 5, beyond one of 4.
    groupRunLines({{"a", 0, 700, 6, 12}, {"b", 0, 697, 6, 12}, {"c", 0, 680, 6, 12}, {"d", 0, 694, 6, 12}}, lines, ys, 5);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 3u);
    // The mean is 697 once 694 has joined; the run at 680 is far outside the tolerance and starts
    // the second line.
    EXPECT_DOUBLE_EQ(ys[0], (700 + 697 + 694) / 3.0);
    EXPECT_EQ(lines[1].front().text, "c");
    // groupRunLines adds to what the vectors already hold, so a fresh grouping needs both of them
    // emptied.
    lines.clear();
    ys.clear();
    groupRunLines({{"a", 0, 700, 6, 12}, {"b", 0, 697, 6, 12}, {"d", 0, 694, 6, 12}}, lines, ys, 4);
    EXPECT_EQ(lines.size(), 2u);
    // Runs added later join the lines already there, or start new ones after them.
    groupRunLines({{"e", 0, 693, 6, 12}, {"f", 0, 600, 6, 12}}, lines, ys, 4);
    // The run at 693 is 5.5 from the first line's mean of 698.5 but only 1 from the second line at
    // 694, so it joins the second. The one at 600 is near neither and opens a third.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].size(), 2u);
    EXPECT_EQ(lines[2].front().text, "f");
}

// ---------------------------------------------------------------------------------------
// Rows, columns and chords
// ---------------------------------------------------------------------------------------

TEST(ChartPages, FindsTheGutterOfTwoColumnsOnly)
{
    // The left column's widest text has 23 characters and ends at 72 + 138 = 210; the right column
    // starts at 320. Any gutter strictly between the two is accepted, so the test does not fix the
    // exact spot.
    const std::vector<Frag> twoColumns = {frag("Amazing grace how sweet", 72, 700), frag("We will sing", 320, 700),
                                          frag("the sound", 72, 684), frag("until the morning", 320, 684)};
    const auto gutter = findGutter(twoColumns);
    ASSERT_TRUE(gutter);
    EXPECT_GT(*gutter, 72 + 6 * 23);
    EXPECT_LT(*gutter, 320);
    const auto columns = splitColumns(twoColumns);
    ASSERT_EQ(columns.size(), 2u);
    // The fragments arrive row by row across both columns, and each column has to come back with
    // just its own, still top down.
    EXPECT_EQ(columns[0], (std::vector<Frag>{twoColumns[0], twoColumns[2]}));

    struct Case {
        const char* label;
        std::vector<Frag> fragments;
    };
    // The second case spans 72 to 260, only 188 units, so its wide gap does not count as a gutter.
    // The last two hold positions that no page has; a huge or NaN coordinate must end in one
    // column, not in a bogus split.
    const std::vector<Case> oneColumn = {
        {"no fragments", {}},
        {"narrower than 200 units", {frag("Amazing", 72, 700), frag("grace", 230, 700)}},
        {"text filling the middle band",
         {frag("Amazing grace how sweet the sound that saved", 72, 700), frag("a wretch like me I once was lost but now", 72, 684),
          frag("was blind but now I see and grace my fears", 72, 668), frag("We", 400, 652)}},
        {"a fragment beyond any page", {frag("far", 1e300, 700), frag("near", 0, 700)}},
        {"a fragment at no number", {frag("nan", NAN, 700), frag("near", 0, 700), frag("far", 100, 700)}},
    };
    for (const Case& c : oneColumn) {
        EXPECT_FALSE(findGutter(c.fragments)) << c.label;
        // One column is returned even when there are no fragments at all, so a caller can loop
        // over the result without a special case.
        EXPECT_EQ(splitColumns(c.fragments).size(), 1u) << c.label;
    }
}

TEST(ChartPages, GroupsRowsAndTellsChordRows)
{
    // The heights 702 and 698 differ by 4, within the tolerance of 6, while 716 is a row of its
    // own. The input is neither top down nor left to right; the rows come out as both.
    const auto rows = groupRows({frag("grace", 120, 698), frag("Amazing", 72, 702), frag("G", 72, 716)}, 6);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rowText(rows[0]), "G");
    EXPECT_EQ(rowText(rows[1]), "Amazing grace");

    struct Case {
        const char* label;
        std::vector<Frag> row;
        bool chordRow;
    };
    // Every word in the row has to read as a chord: a single lyric word such as "grace" rules the
    // row out, and so does having no words at all.
    const std::vector<Case> cases = {
        {"letter chords", {frag("G", 72, 0), frag("D/F#", 120, 0)}, true},
        {"chords with a tail set apart", {frag("G sus4", 72, 0)}, true},
        {"chords run together", {frag("GD/F#", 72, 0)}, true},
        {"Nashville numbers", {frag("1 4 5", 72, 0)}, true},
        {"a lyric", {frag("Amazing", 72, 0)}, false},
        {"a chord and a word", {frag("G", 72, 0), frag("grace", 90, 0)}, false},
        {"blanks only", {frag(" ", 72, 0)}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isChordRow(c.row), c.chordRow) << c.label;

    // Chords run together share their fragment's width by their number, not by their letters: two
    // chords in 30 units get 15 each, so D/F# lands at 72 + 15 = 87. Where blanks separate the
    // chords, as in the last check, the character column counts instead: F♯m is at index 5, so 60
    // + 5 * 6 = 90.
    EXPECT_EQ(placedChords({frag("GD/F#", 72, 0, 30), frag("C", 150, 0)}),
              (std::vector<PlacedChord>{{"G", 72}, {"D/F#", 87}, {"C", 150}}));
    // A tail such as sus4 is no chord by itself, so it is put back onto the letter before it and
    // takes that letter's place.
    EXPECT_EQ(placedChords({frag("G sus4", 72, 0)}), (std::vector<PlacedChord>{{"Gsus4", 72}}));
    // Words set apart by blanks in one fragment keep their columns.
    EXPECT_EQ(placedChords({frag("D    F♯m   B♭", 60, 0)}), (std::vector<PlacedChord>{{"D", 60}, {"F♯m", 90}, {"B♭", 126}}));
}

TEST(ChartPages, PlacesChordsBeforeTheLetterBelowThem)
{
    struct Case {
        const char* label;
        std::vector<Frag> row;
        std::vector<PlacedChord> chords;
        std::string line;
    };
    // A chord goes before the letter whose span it falls in. "Amazing grace" is 13 characters in
    // 78 units, 6 each, so the "g" at index 8 starts at 72 + 48 = 120, exactly under C. Over a
    // blank or a gap it moves on to the next word. Past the end it goes before the last letter,
    // and 12 units before the start it keeps a blank after it. The chords need not arrive sorted,
    // as the first case shows.
    const std::vector<Case> cases = {
        {"over the first letters of words", {frag("Amazing grace", 72, 0, 78)}, {{"C", 120}, {"G", 72}}, "[G]Amazing [C]grace"},
        {"far left of the first letter", {frag("Amazing grace", 72, 0, 78)}, {{"G", 60}}, "[G] Amazing grace"},
        {"over a drawn blank goes in front of the next word", {frag("ab cd", 0, 0, 30)}, {{"D", 12}}, "ab [D]cd"},
        {"over the gap between two words goes in front of the next", {frag("like", 0, 0, 24), frag("me", 30, 0, 12)},
         {{"D", 24}}, "like [D]me"},
        {"over the last letter of a word stays on it", {frag("like", 0, 0, 24), frag("me", 30, 0, 12)}, {{"D", 18}},
         "lik[D]e me"},
        {"after the last letter", {frag("Sing", 72, 0)}, {{"D", 200}}, "Sin[D]g"},
        {"fragments are joined with a blank", {frag("grace", 120, 0), frag("Amazing", 72, 0)}, {{"C", 120}}, "Amazing [C]grace"},
        {"no letters: the chords alone", {}, {{"C", 120}, {"G", 72}}, "[G] [C]"},
        {"no chords", {frag("Amazing", 72, 0)}, {}, "Amazing"},
    };
    for (const Case& c : cases) EXPECT_EQ(mergeChordsIntoLyric(c.row, c.chords), c.line) << c.label;

    std::vector<PlacedChord> pending = {{"G", 1}, {"C", 2}};
    std::vector<std::string> output;
    flushPlacedChords(pending, output);
    // The first flush writes the chords as one line and empties the list; the second finds nothing
    // and must not add a blank line.
    flushPlacedChords(pending, output);
    EXPECT_EQ(output, std::vector<std::string>{"[G] [C]"});
    EXPECT_TRUE(pending.empty());
}

// ---------------------------------------------------------------------------------------
// Line assembly
// ---------------------------------------------------------------------------------------

struct AssemblyCase {
    const char* label;
    // One list of fragments for each page. The page matters, since text above the first heading is
    // dropped on the first page but kept on the second.
    std::vector<std::vector<Frag>> pages;
    std::string body;
    // One cue per heading, in order, with its notes joined by "; ". A heading without notes still
    // has a cue, with an empty note.
    std::vector<ChartSectionCue> cues;
};

void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.label; }

class AssemblesChartProPages : public testing::TestWithParam<AssemblyCase> {};

TEST_P(AssemblesChartProPages, IntoSectionsChordsAndNotes)
{
    const AssemblyCase& c = GetParam();
    // Body and cues come from the same pass: a line taken as a note goes to its section's cue and
    // is left out of the body, so a wrong choice shows up in both.
    const AssembledChart chart = assembleLines(c.pages);
    EXPECT_EQ(chart.body, c.body);
    EXPECT_EQ(chart.cues, c.cues);
}

/// The rows of a column top down from y 700, 16 units apart, each row's fragments at x 72 (or
/// at the x given after a "@" in the text: "C@120").
std::vector<Frag> column(const std::vector<std::vector<std::string>>& rows, double x0 = 72, double top = 700)
{
    std::vector<Frag> fragments;
    double y = top;
    for (const auto& row : rows) {
        for (const std::string& cell : row) {
            const size_t at = cell.find('@');
            // Only cells without "@" use x0. Several of them in one row would lie on top of each
            // other, so rows with more than one cell give each its x. "C@120" becomes the text "C"
            // at x 120.
            if (at == std::string::npos)
                fragments.push_back(frag(cell, x0, y));
            else
                fragments.push_back(frag(cell.substr(0, at), std::stod(cell.substr(at + 1)), y));
        }
        // Heights grow upwards on the page, so each row is lower than the one before: the third
        // row sits at 700 - 32 = 668.
        y -= 16;
    }
    return fragments;
}

std::vector<Frag> joined(std::vector<Frag> a, const std::vector<Frag>& b)
{
    // Puts two columns on one page as a single flat list, which leaves it to the code under test
    // to find the gutter between them.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Short text under a heading is taken as a note and long text as sung, so "Amazing grace" becomes
// a cue while "Let the light in to every heart" stays in the body. Pending chords wait across a
// note for their lyric, but not across a column's end, where they become a line of their own. In
// "GD/F#" the second chord sits at 87, within the "a" that spans 84 to 90, hence "Am[D/F#]azing".
// Without a heading a note has no section to go to and disappears.
INSTANTIATE_TEST_SUITE_P(
    ChartPages, AssemblesChartProPages,
    testing::Values(
        AssemblyCase{"chords over syllables and a note under the heading",
                     {column({{"VERSE 1"}, {"Drums in"}, {"G@72", "C@120"}, {"Amazing grace"}})},
                     "{Verse 1}\n[G]Amazing [C]grace",
                     {{"Verse 1", "Drums in"}}},
        AssemblyCase{"a chord over the gap before the line stays apart",
                     {column({{"VERSE 1"}, {"G@60"}, {"Amazing grace"}})},
                     "{Verse 1}\n[G] Amazing grace",
                     {{"Verse 1", ""}}},
        AssemblyCase{"a chord row without a lyric row is a line of its own",
                     {column({{"CHORUS"}, {"G@72", "C@120"}, {"D@72"}, {"Amazing grace"}})},
                     "{Chorus}\n[G] [C]\n[D]Amazing grace",
                     {{"Chorus", ""}}},
        AssemblyCase{"two notes under one heading and a note phrase anywhere",
                     {column({{"VERSE 1"}, {"Softly"}, {"Piano line"}, {"G@72"}, {"Amazing grace"}, {"Build with energy"},
                              {"C@72"}, {"how sweet the sound"}})},
                     "{Verse 1}\n[G]Amazing grace\n[C]how sweet the sound",
                     {{"Verse 1", "Softly; Piano line; Build with energy"}}},
        AssemblyCase{"a note between chords and their lyric leaves them together",
                     {column({{"VERSE 1"}, {"G@72"}, {"Drums in"}, {"Amazing grace"}})},
                     "{Verse 1}\n[G]Amazing grace",
                     {{"Verse 1", "Drums in"}}},
        AssemblyCase{"a short lyric right under a heading is a note",
                     {column({{"VERSE 1"}, {"Amazing grace"}, {"G@72"}, {"how sweet the sound"}})},
                     "{Verse 1}\n[G]how sweet the sound",
                     {{"Verse 1", "Amazing grace"}}},
        AssemblyCase{"a long lyric right under a heading is sung",
                     {column({{"VERSE 1"}, {"Let the light in to every heart"}, {"Let the light in"}})},
                     "{Verse 1}\nLet the light in to every heart",
                     {{"Verse 1", "Let the light in"}}},
        AssemblyCase{"title and key above the first heading of the first page go",
                     {column({{"Lanterns"}, {"The Harbour Choir"}, {"Key: D  Tempo: 118"}, {"VERSE 1"}, {"G@72"}, {"Lanterns glow"}}),
                      column({{"Carried on"}, {"CHORUS"}, {"D@72"}, {"Sing"}, {"mtID: 4242"}, {"Page 2/2"}})},
                     "{Verse 1}\n[G]Lanterns glow\nCarried on\n{Chorus}\n[D]Sing",
                     {{"Verse 1", ""}, {"Chorus", ""}}},
        AssemblyCase{"a chord row at the foot of the left column ends before the right column",
                     {joined(column({{"VERSE 1"}, {"G@72"}, {"Amazing grace how sweet"}, {"C@72", "D@110"}}),
                             column({{"CHORUS"}, {"E@340"}, {"We will sing until"}}, 340))},
                     "{Verse 1}\n[G]Amazing grace how sweet\n[C] [D]\n{Chorus}\n[E]We will sing until",
                     {{"Verse 1", ""}, {"Chorus", ""}}},
        AssemblyCase{"chords run together are spread over their fragment",
                     {column({{"VERSE 1"}, {"GD/F#@72"}, {"Amazing grace"}})},
                     "{Verse 1}\n[G]Am[D/F#]azing grace",
                     {{"Verse 1", ""}}},
        AssemblyCase{"without headings the body has no sections", {column({{"G@72"}, {"Amazing grace"}, {"Drums in"}})},
                     "[G]Amazing grace", {}},
        AssemblyCase{"no pages", {}, "", {}}),
    test::LabelName{});

// ---------------------------------------------------------------------------------------
// Song maps
// ---------------------------------------------------------------------------------------

TEST(ChartPages, ReadsSongMapCells)
{
    // Blanks around a cell and its case are ignored, and a number may follow the abbreviation.
    // Anything beyond that is refused, including the spelled-out "Verse", which would be a heading
    // in a chart.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"V1", "Verse 1"}, {"pc", "Pre-Chorus"}, {" I ", "Intro"}, {"C", "Chorus"}, {"INT", "Interlude"},
        {"X1", std::nullopt}, {"Verse", std::nullopt}, {"V1a", std::nullopt}, {"", std::nullopt}, {"G", std::nullopt},
    };
    for (const auto& [cell, label] : cases) EXPECT_EQ(songMapLabel(cell), label) << cell;
    // Adding or removing an abbreviation fails here on purpose of the count, so update it together
    // with the table.
    EXPECT_EQ(sectionAbbreviations().size(), 18u);
}

struct SongMapCase {
    const char* label;
    std::vector<std::vector<Frag>> pages;
    // No value means that the pages are not a song map, which is different from a map with an
    // empty list of cues.
    std::optional<std::vector<ChartSectionCue>> cues;
};

void PrintTo(const SongMapCase& c, std::ostream* os) { *os << c.label; }

class ReadsSongMaps : public testing::TestWithParam<SongMapCase> {};

TEST_P(ReadsSongMaps, OrRefusesPagesThatAreCharts)
{
    // The whole optional is compared, so a refusal has to be a real nullopt and an accepted map
    // has to match in order, with repeated sections such as the second Chorus kept.
    EXPECT_EQ(readSongMap(GetParam().pages), GetParam().cues);
}

/// Map rows 24 units apart: a cell at x 72 and its note at x 120.
std::vector<Frag> mapRows(const std::vector<std::pair<std::string, std::string>>& rows, double top = 700)
{
    std::vector<Frag> fragments;
    double y = top;
    for (const auto& [cell, note] : rows) {
        fragments.push_back(frag(cell, 72, y));
        // An empty note adds no fragment, just as a real page would have nothing there. The notes
        // start 48 units right of their cell, well beyond the 8 that separate a note from the
        // cell's own text.
        if (!note.empty()) fragments.push_back(frag(note, 120, y));
        y -= 24;
    }
    return fragments;
}

// The cases below pick rows by index, so the order matters: the first three are too few for a map,
// and a fourth cell is enough.
const std::vector<std::pair<std::string, std::string>> kMapRows = {
    {"I", "Piano line"}, {"V1", "Drums in"}, {"C", "Full groove"}, {"V2", ""}, {"C", ""}};

// In the close-text case "x" starts at 76, only 4 right of its cell at 72, so it is ignored and
// "Piano line" remains the note. Chord rows are the hard case, because "C" also abbreviates
// Chorus; the lyrics between them must give the chart away. Capitals decide the last pair:
// "Breakdown" beside a cell is a note, "BREAKDOWN" a heading that makes the pages a chart.
INSTANTIATE_TEST_SUITE_P(
    ChartPages, ReadsSongMaps,
    testing::Values(
        SongMapCase{"five cells with notes",
                    {mapRows(kMapRows)},
                    std::vector<ChartSectionCue>{{"Intro", "Piano line"},
                                                 {"Verse 1", "Drums in"},
                                                 {"Chorus", "Full groove"},
                                                 {"Verse 2", ""},
                                                 {"Chorus", ""}}},
        SongMapCase{"three cells are too few", {mapRows({kMapRows[0], kMapRows[1], kMapRows[2]})}, std::nullopt},
        SongMapCase{"a spelled-out heading makes a chart",
                    {mapRows(kMapRows), {frag("VERSE 2 x2", 72, 400)}}, std::nullopt},
        SongMapCase{"text starting within 8 units of the cell is no note",
                    {joined(mapRows({kMapRows[0], kMapRows[1], kMapRows[2], kMapRows[3]}), {frag("x", 76, 700)})},
                    std::vector<ChartSectionCue>{{"Intro", "Piano line"}, {"Verse 1", "Drums in"}, {"Chorus", "Full groove"},
                                                 {"Verse 2", ""}}},
        SongMapCase{"chord rows over lyrics are a chart, whatever their first chord",
                    {column({{"C@72", "G@120"}, {"Amazing grace"}, {"B@72", "E@120"}, {"how sweet the sound"}, {"C@72"},
                             {"that saved a wretch"}, {"E@72"}, {"like me"}})},
                    std::nullopt},
        SongMapCase{"a note that is a section word stays a note",
                    {mapRows({kMapRows[0], kMapRows[1], kMapRows[2], {"V2", "Breakdown"}})},
                    std::vector<ChartSectionCue>{{"Intro", "Piano line"}, {"Verse 1", "Drums in"}, {"Chorus", "Full groove"},
                                                 {"Verse 2", "Breakdown"}}},
        SongMapCase{"a heading in capitals beside a cell makes a chart",
                    {mapRows({kMapRows[0], kMapRows[1], kMapRows[2], {"V2", "BREAKDOWN"}})}, std::nullopt},
        SongMapCase{"no pages", {}, std::nullopt}),
    test::LabelName{});

// ---------------------------------------------------------------------------------------
// Clean-up and warnings
// ---------------------------------------------------------------------------------------

TEST(ChartPages, CleansTokensThatAreNoChords)
{
    struct Case {
        const char* label;
        std::string body;
        std::string cleaned;
    };
    // What counts as a chord depends on the whole body: numbers are dropped where letters rule,
    // yet a chart made mostly of numbers keeps both its numbers and its single [G]. A line left
    // with nothing after the clean-up goes altogether, while a line that was blank from the start
    // stays. In "[C] [2]" the blank between the tokens survives, so the result ends in a space.
    const std::vector<Case> cases = {
        {"numbers and stray words leave a letter chart", "{Verse}\n[G]Amazing [3]grace [hello]x\n[3]\n\n[C] [2]",
         "{Verse}\n[G]Amazing grace x\n\n[C] "},
        {"a numbers chart keeps its numbers", "{Verse}\n[1]a [4]b [5]c\n[1]d [6m]e [G]f\n[5]g",
         "{Verse}\n[1]a [4]b [5]c\n[1]d [6m]e [G]f\n[5]g"},
        {"headings are never touched", "{[3] Verse}\n[ ]", "{[3] Verse}"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanChordTokens(c.body), c.cleaned) << c.label;
}

TEST(ChartPages, WarnsOnceAboutEachDoubtfulChord)
{
    // The name gives the length reached once four digits are appended below: 40 + 4 = 44, the
    // longest line quoted in full.
    const std::string line44 = "[G1]Amazing grace how sweet the sound th";  // 40 characters
    ASSERT_EQ(graphemes(line44).size(), 40u);
    // G1 appears on two lines but is reported once, with the first line it is on. G11, C/1 and a
    // plain 7 pass, while a single 1 straight after a chord, as in G1 or Am1, is doubtful.
    EXPECT_EQ(chordWarnings("{Verse}\n[G1]Amazing grace\n[G1]again [Xyz]x\n[G11]a [C/1]b [Am1]c [7]d"),
              (std::vector<std::string>{"Check chord [G1]: “[G1]Amazing grace”", "Check chord [Xyz]: “[G1]again [Xyz]x”",
                                        "Check chord [Am1]: “[G11]a [C/1]b [Am1]c [7]d”"}));
    // Exactly 44 characters: the line is quoted whole, without an ellipsis.
    EXPECT_EQ(chordWarnings(line44 + "1234"), (std::vector<std::string>{"Check chord [G1]: “" + line44 + "1234”"}));
    // One character more, and the quote stops after 44 with the "5" replaced by an ellipsis.
    EXPECT_EQ(chordWarnings(line44 + "12345"), (std::vector<std::string>{"Check chord [G1]: “" + line44 + "1234…”"}));
}

}  // namespace
}  // namespace selvy::charts
