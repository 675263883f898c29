// Chord charts typed as text, chord rows over their lyrics, read as the charts they are: no
// producer's marks, no producer's reading. Only a chart with Chart Pro's marks is read as one.
#include "charts/ChartText.h"

#include "charts/ChartPrinters.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy::charts {
namespace {

// One typed chart and everything the parser should make of it. The optional fields are compared as
// they are, so std::nullopt demands that the parser finds no value, rather than leaving the field
// unchecked.
struct TextChartCase {
    const char* label;
    std::string text;
    ChartFormat format;
    std::optional<std::string> key;
    std::optional<double> bpm;
    std::optional<std::string> timeSig;
    // Section names in the order they stand in the text, in the parser's spelling: "VERSE 1" is
    // expected as "Verse 1" and "CHORUS x2" as "Chorus", without its repeat count.
    std::vector<std::string> sections;
    // The song with each heading in braces on a line of its own and each chord in square brackets
    // before the word it falls on. Blank lines and header lines are gone, and there is no line
    // break at the end.
    std::string body;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextChartCase. A failing case is then named by its label instead of a dump of its bytes.
void PrintTo(const TextChartCase& c, std::ostream* os) { *os << c.label; }

class TextCharts : public testing::TestWithParam<TextChartCase> {};

// Title and artist are not compared here, though the texts hold them; the header test below checks
// those. EXPECT rather than ASSERT lets one run show every field that differs, which helps to tell
// a wrong layout from a wrong heading.
TEST_P(TextCharts, AreReadAsTheLayoutTheirMarksSay)
{
    const ParsedChart chart = parse(GetParam().text);
    // Checked first because the layout decides how chords are placed: the chartPro case expects
    // both chords of a row ahead of the whole lyric, "[D][G]Lanterns on the water", while the same
    // rows in an unknown layout give "[D]Lanterns on [G]the water".
    EXPECT_EQ(chart.format, GetParam().format);
    EXPECT_EQ(chart.key, GetParam().key);
    EXPECT_EQ(chart.bpm, GetParam().bpm);
    EXPECT_EQ(chart.timeSig, GetParam().timeSig);
    EXPECT_EQ(chart.arrangement, GetParam().sections);
    EXPECT_EQ(chart.body, GetParam().body);
}

// The spaces in the chord rows are test data, because a chord's column picks its word. In the
// first text C stands at column 17, where "breaking" starts. A column inside a word goes back to
// that word's start: G at column 11 falls on the comma after "out" and is expected before "out". A
// column on a blank goes on to the next word: G at column 11 of "Lanterns on the water" is
// expected before "the". Realigning a row or rewording a lyric can therefore change the expected
// body.
INSTANTIATE_TEST_SUITE_P(
    Charts, TextCharts,
    testing::Values(
        TextChartCase{"chords over lyrics with key and tempo lines and a final chorus",
                      "Morning Light\n"
                      "Harbor Choir\n"
                      "Key: G\n"
                      "Tempo: 72\n"
                      "Time: 4/4\n"
                      "\n"
                      "Intro\n"
                      "G    C    D    G\n"
                      "\n"
                      "Verse 1\n"
                      "G                C\n"
                      "Morning light is breaking\n"
                      "     D            G\n"
                      "Over the hills of gold.\n"
                      "\n"
                      "Chorus\n"
                      "C          G\n"
                      "Sing it out, sing it out\n"
                      "\n"
                      "Final Chorus\n"
                      "C          G         D\n"
                      "Sing it out, sing it out\n",
                      ChartFormat::unknown,
                      "G",
                      72,
                      "4/4",
                      {"Intro", "Verse 1", "Chorus", "Final Chorus"},
                      "{Intro}\n[G] [C] [D] [G]\n"
                      "{Verse 1}\n[G]Morning light is [C]breaking\nOver [D]the hills of [G]gold.\n"
                      "{Chorus}\n[C]Sing it [G]out, sing it out\n"
                      "{Final Chorus}\n[C]Sing it [G]out, sing it [D]out"},
        TextChartCase{"labels on one line, headings in capitals, with colons and with their chords",
                      "Lanterns On The Water\n"
                      "Key: D   Tempo: 118   Time: 6/8\n"
                      "Intro: | D | A/C# |\n"
                      "VERSE 1\n"
                      "D          G\n"
                      "Lanterns on the water\n"
                      "CHORUS x2\n"
                      "G        A\n"
                      "We will sing\n"
                      "Bridge:\n"
                      "| Bm | G | D | A |  (x2)\n",
                      ChartFormat::unknown,
                      "D",
                      118,
                      "6/8",
                      {"Intro", "Verse 1", "Chorus", "Bridge"},
                      "{Intro}\n[D] [A/C#]\n"
                      "{Verse 1}\n[D]Lanterns on [G]the water\n"
                      "{Chorus}\n[G]We will [A]sing\n"
                      "{Bridge}\n[Bm] [G] [D] [A] (x2)"},
        TextChartCase{"headings in brackets, a byline and a tempo in bpm",
                      "Harbour Hymn\n"
                      "by The Harbour Choir\n"
                      "Key of Bb - 96 bpm\n"
                      "[Verse]\n"
                      "Bb        F\n"
                      "Hold the line\n"
                      "[Chorus]\n"
                      "Eb\n"
                      "Home again\n",
                      ChartFormat::unknown,
                      "Bb",
                      96,
                      std::nullopt,
                      {"Verse", "Chorus"},
                      "{Verse}\n[Bb]Hold the [F]line\n{Chorus}\n[Eb]Home again"},
        // Chords standing past a short lyric's end follow it in the order they stand, and the
        // chords of stacked rows over one lyric meet at the words under them.
        TextChartCase{"chords past a short lyric's end and stacked chord rows",
                      "Short Song\n"
                      "Verse\n"
                      "G     D  E  A\n"
                      "Hey\n"
                      "Chorus\n"
                      "G        C\n"
                      "    Em\n"
                      "Lanterns on the water\n",
                      ChartFormat::unknown,
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      {"Verse", "Chorus"},
                      "{Verse}\n[G]Hey[D][E][A]\n{Chorus}\n[G][Em]Lanterns [C]on the water"},
        TextChartCase{"a Chart Pro text with its page marker, song id and credits",
                      "Lanterns On The Water\n"
                      "The Harbour Choir\n"
                      "Key: D   Tempo: 118   Time: 4/4\n"
                      "VERSE 1\n"
                      "D          G\n"
                      "Lanterns on the water\n"
                      "CHORUS\n"
                      "G        A\n"
                      "We will sing until the morning comes\n"
                      "Writers: Nobody Real\n"
                      "Page 1/1\n"
                      "mtID: 12345\n",
                      ChartFormat::chartPro,
                      "D",
                      118,
                      "4/4",
                      {"Verse 1", "Chorus"},
                      "{Verse 1}\n[D][G]Lanterns on the water\n{Chorus}\n[G][A]We will sing until the morning comes"}),
    test::LabelName{});

// Covers the header reader on its own, without headings or chord rows. A title and an artist may
// be labelled or told by their place alone, the first plain line and the one after it.
TEST(TextChartHeader, ReadsTitleArtistAndTheSongsLabels)
{
    struct Case {
        std::vector<std::string> lines;
        std::optional<std::string> title;
        std::optional<std::string> artist;
        std::optional<std::string> key;
        std::optional<double> bpm;
        std::optional<std::string> timeSig;
    };
    // Several cases guard against false matches. "Key Change" has no colon, so it is a title and
    // sets no key; the 150 of "Psalm 150" is no tempo; and "1200 bpm" is expected to give neither
    // a tempo nor an artist. The "Song | The Band" case puts all five values on one line, parted
    // by bars. An empty {} stands for a value that must be absent.
    const std::vector<Case> cases = {
        {{"Title: Morning Light", "Artist: Harbor Choir", "Key: Em", "BPM: 140"}, "Morning Light", "Harbor Choir", "Em", 140, {}},
        {{"Morning Light", "Harbor Choir", "Capo: 2", "Key: G   Tempo: 72   4/4"}, "Morning Light", "Harbor Choir", "G", 72, "4/4"},
        {{"Key Change", "Sung by nobody"}, "Key Change", "Sung by nobody", {}, {}, {}},
        {{"Song | The Band | Key: D | 90 bpm | 3/4"}, "Song", "The Band", "D", 90, "3/4"},
        {{"Psalm 150", "Time Signature: 6/8", "1200 bpm"}, "Psalm 150", {}, {}, {}, "6/8"},
    };
    for (const Case& c : cases) {
        // The reader fills in the chart it is given, so each case needs a fresh one, or values
        // from the case before could hide a missing one.
        ParsedChart chart;
        readTextChartHeader(c.lines, chart);
        // The first line serves as the case's label, so no case may have an empty list of lines.
        EXPECT_EQ(chart.title, c.title) << c.lines.front();
        EXPECT_EQ(chart.artist, c.artist) << c.lines.front();
        EXPECT_EQ(chart.key, c.key) << c.lines.front();
        EXPECT_EQ(chart.bpm, c.bpm) << c.lines.front();
        EXPECT_EQ(chart.timeSig, c.timeSig) << c.lines.front();
    }
}

TEST(TextChartHeading, TellsHeadingsFromLyricsAndChords)
{
    struct Case {
        const char* line;
        // The heading's name, then whatever follows it on the same line, as "G C D G" does after
        // "Intro:". std::nullopt means the line is no heading at all.
        std::optional<TextChartHeading> heading;
    };
    // A number that belongs to the name stays, as in "Verse 2:", while a repeat count goes, as in
    // "Chorus x2"; colons and brackets are dropped, and capitals become title case. A section word
    // is not enough by itself: "Chorus of angels sing" begins with one, but the words after it
    // make it a lyric. Chord rows and the empty line must be turned down as well.
    const std::vector<Case> cases = {
        {"Final Chorus", TextChartHeading{"Final Chorus", ""}},
        {"LAST CHORUS 2", TextChartHeading{"Last Chorus 2", ""}},
        {"Verse 2:", TextChartHeading{"Verse 2", ""}},
        {"[Pre-Chorus]", TextChartHeading{"Pre-Chorus", ""}},
        {"Chorus x2", TextChartHeading{"Chorus", ""}},
        {"Intro: G C D G", TextChartHeading{"Intro", "G C D G"}},
        {"Sing the chorus", std::nullopt},
        {"Chorus of angels sing", std::nullopt},
        {"Break every chain tonight", std::nullopt},
        {"G  C  D", std::nullopt},
        {"Am", std::nullopt},
        {"", std::nullopt},
    };
    // Compares whole optionals, so a heading with an empty name would not pass for std::nullopt.
    for (const Case& c : cases) EXPECT_EQ(textChartHeading(c.line), c.heading) << c.line;
}

}  // namespace
}  // namespace selvy::charts
