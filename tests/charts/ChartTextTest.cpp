/*
 * Checks how chart text becomes a ParsedChart, from whole texts down to the single steps. The
 * table of ReadCase values runs parse on a full text and compares the whole chart, built up from a
 * blank one so that values the text does not give stay unset. The later tests call the steps by
 * themselves: telling the format, reading header lines, merging chord lines into lyrics, naming
 * sections and wording the warning about skipped notes.
 */
#include "charts/ChartText.h"

#include "charts/ChartPrinters.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy::charts {
namespace {

ParsedChart chart(ChartFormat format)
{
    ParsedChart c;
    c.format = format;
    return c;
}

// The label is printed when a case fails, and the name generator at the end of the suite is handed
// the whole case. GoogleTest needs the generated names to be unique within a suite, so a new case
// needs a label of its own.
struct ReadCase {
    const char* label;
    std::string text;
    ParsedChart expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class ReadsChartText : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsChartText, IntoTheExpectedChart) { EXPECT_EQ(parse(GetParam().text), GetParam().expected); }

// What the CRLF text of the first case must give: blanks at both ends of a lyric line are gone,
// blank lines are dropped and the body ends without a line break.
ParsedChart standardHymn()
{
    ParsedChart c = chart(ChartFormat::standard);
    c.title = "Amazing Grace";
    c.artist = "John Newton";
    c.key = "G";
    c.bpm = 72;
    c.timeSig = "3/4";
    c.arrangement = {"Verse 1", "Chorus"};
    c.body = "{Verse 1}\n[G]Amazing [G7]grace, how [C]sweet the [G]sound\nThat saved a wretch like me\n{Chorus}\n[D]Sing";
    return c;
}

ParsedChart songSelectHymn()
{
    ParsedChart c = chart(ChartFormat::songSelect);
    c.title = "Amazing Grace";
    c.artist = "Traditional";
    c.bpm = 72;
    c.timeSig = "3/4";
    c.key = "G";
    c.arrangement = {"Verse 1", "Chorus", "Verse 2"};
    // The first C stands at column 15, where "how" begins. The last G stands at column 28, the
    // blank before "sound", and so moves on to that word. The full stops after "sound" and "2" are
    // dropped, and the bare 2 is written as a chord. Nothing from the CCLI line on reaches the
    // body.
    c.body = "{Verse 1}\n[G]Amazing grace, [C]how sweet the [G]sound\nHoly, holy, holy, Lord of all\n"
             "Amazing Grace, how sweet\n{Chorus}\n[D] [G]\n{Verse 2}\n'Twas [D]grace that taught\n[2]";
    return c;
}

ParsedChart chartProSong()
{
    ParsedChart c = chart(ChartFormat::chartPro);
    c.title = "Lanterns On The Water";
    c.artist = "The Harbour Choir";
    c.key = "D";
    c.bpm = 118;
    c.timeSig = "4/4";
    // Comes from the line of short names, I V1 C V2 C B O, and not from the headings: the text has
    // no heading for Verse 2 or Outro, yet both are listed.
    c.arrangement = {"Intro", "Verse 1", "Chorus", "Verse 2", "Chorus", "Bridge", "Outro"};
    // Chords go in front of the lyric as a group here, not by column: the A in the chord line
    // stands over "will", yet [Asus4] comes before "We". A fragment on a line of its own still
    // joins its chord, as G and sus4 do.
    c.body = "{Intro}\n[D] [A/C#]\n{Verse 1}\n[D][Gsus4]Lanterns on the water\n[Bm7]Let the light in\n"
             "{Chorus}\n[G][Asus4]We will sing until the morning comes\n{Bridge}\nThe harbour knows our names tonight";
    c.warnings = {"Skipped 2 performance note(s): Drums in, Build with energy", std::string(kLetterChordWarning)};
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    ChartText, ReadsChartText,
    testing::Values(
        ReadCase{"standard chart with a header line and CRLF line ends",
                 "Amazing Grace | John Newton | Key: G | 72 bpm | 3/4\r\n\r\n{Verse 1}\r\n"
                 "  [G]Amazing [G7]grace, how [C]sweet the [G]sound  \r\nThat saved a wretch like me\r\n\r\n"
                 "{Chorus}\r\n[D]Sing\r\n",
                 standardHymn()},
        ReadCase{"a nameless standard heading keeps the lines after it in the section before",
                 "{Verse}\nOne\n{ }\nTwo\n{Chorus}\nThree",
                 [] {
                     // The nameless heading vanishes and "Two" stays with Verse.
                     // LyricsChart::split treats such a heading the other way and drops the lines
                     // under it.
                     ParsedChart c = chart(ChartFormat::standard);
                     c.arrangement = {"Verse", "Chorus"};
                     c.body = "{Verse}\nOne\nTwo\n{Chorus}\nThree";
                     return c;
                 }()},
        ReadCase{"a standard chart wins over signs of other layouts",
                 "CCLI 1\nmtID: 2\n{A}\nx",
                 [] {
                     ParsedChart c = chart(ChartFormat::standard);
                     c.title = "CCLI 1";
                     c.arrangement = {"A"};
                     c.body = "{A}\nx";
                     return c;
                 }()},
        ReadCase{"songselect chart with a bracket header, column chords and a footer",
                 "Amazing Grace [72 bpm, 3/4]\n[Traditional]\nVerse 1, Chorus, Verse 2\nKey of G\n\nVerse 1\n"
                 "G              C            G\nAmazing grace, how sweet the sound.\n"
                 "Holy, holy, holy, Lord of all\nAmazing Grace, how sweet\n\nChorus\nD    G\n\nVerse 2\n"
                 "      D\n'Twas grace that taught\n2.\nCCLI Song # 0000000\n© Words: Public Domain\n"
                 "Someone, Someone Else, Another, And More\nAmazing Grace, page 2\n3\n",
                 songSelectHymn()},
        ReadCase{"songselect lines that start with a section word are lyrics unless they look like a heading",
                 "Break Free\n[Invented]\n\nVerse\nBreak every chain tonight\nTag along with me\nChorus x2\nBridge (softly)\nsing\nCCLI Song # 0000000",
                 [] {
                     // "Chorus x2" loses its repeat mark, while "Bridge (softly)" keeps its note;
                     // chartProHeading cuts such a note off. Chorus has no lines of its own and
                     // still gets its heading in the body.
                     ParsedChart c = chart(ChartFormat::songSelect);
                     c.title = "Break Free";
                     c.artist = "Invented";
                     c.arrangement = {"Verse", "Chorus", "Bridge (softly)"};
                     c.body = "{Verse}\nBreak every chain tonight\nTag along with me\n{Chorus}\n{Bridge (softly)}\nsing";
                     return c;
                 }()},
        ReadCase{"chart pro chart with labels, boilerplate, notes and split chords",
                 "Lanterns On The Water\nThe Harbour Choir\nKey: D   Tempo: 118   Time: 4/4\nI V1 C V2 C B O\n"
                 "INTRO\nD  A/C#\nVERSE 1\nDrums in\nD  G\nsus4\nLanterns on the water\nBm7\nLet the light in\n"
                 "CHORUS x2\nG  A sus4\nWe will sing until the morning comes\nBuild with energy\nPage 1/2\nmtID: 12345\n"
                 "multitracks.com\nWriters: Nobody Real\nBRIDGE\nThe harbour knows our names tonight\n",
                 chartProSong()},
        ReadCase{"spanish chart pro labels",
                 "Canción\nGrupo\nTono: Bb  Tiempo: 96  Compás: 6/8\nCORO 2\nBb\nCantaremos al alba otra vez\nPágina: 1/1",
                 [] {
                     ParsedChart c = chart(ChartFormat::chartPro);
                     c.title = "Canción";
                     c.artist = "Grupo";
                     c.key = "Bb";
                     c.bpm = 96;
                     c.timeSig = "6/8";
                     c.arrangement = {"Chorus 2"};
                     c.body = "{Chorus 2}\n[Bb]Cantaremos al alba otra vez";
                     return c;
                 }()},
        ReadCase{"a chord line before the first section is no arrangement",
                 "Song\nBand\nG C D\nVERSE\nG\nwords of the song go here\nmtID: 1",
                 [] {
                     // "G C D" must not pass for an arrangement, although C is also the short name
                     // of a chorus. As it stands before the first heading, it has no section to
                     // belong to and leaves no trace in the chart.
                     ParsedChart c = chart(ChartFormat::chartPro);
                     c.title = "Song";
                     c.artist = "Band";
                     c.arrangement = {"Verse"};
                     c.body = "{Verse}\n[G]words of the song go here";
                     return c;
                 }()},
        ReadCase{"text of no known layout is read best effort",
                 "",
                 chart(ChartFormat::unknown)}),
    test::LabelName{});

TEST(ChartText, DetectsTheFormatInOrder)
{
    // Key and tempo labels do not decide the format by themselves, but a page mark beside them
    // does. Case counts where the page mark has a colon: "Page: 1/2" tells chart pro and "page:
    // 1/2" tells nothing. Dots count in lines with a name before them and a number after, not
    // alone.
    const std::vector<std::pair<std::vector<std::string>, ChartFormat>> cases = {
        {{"{}"}, ChartFormat::unknown},
        {{"  \t{Verse 1}\t"}, ChartFormat::standard},
        {{"Key: G", "Tempo: 72"}, ChartFormat::unknown},
        {{"Key: G   Tempo: 72"}, ChartFormat::unknown},
        {{"Tono: Re Tempo:"}, ChartFormat::unknown},
        {{"Song", "mtID: 12345"}, ChartFormat::chartPro},
        {{"Writers: Nobody Real"}, ChartFormat::chartPro},
        {{"As recorded by: The Harbour Choir"}, ChartFormat::chartPro},
        {{"Página: 2 / 4"}, ChartFormat::chartPro},
        {{"Seite 1/2"}, ChartFormat::chartPro},
        {{"Key: G   Tempo: 72", "Page 1/2"}, ChartFormat::chartPro},
        {{"page: 1/2"}, ChartFormat::unknown},
        {{"Page: 1/2"}, ChartFormat::chartPro},
        {{"see loopcommunity.com"}, ChartFormat::chartPro},
        {{"[Chords]"}, ChartFormat::songSelect},
        {{"Verse 1 .......... 2", "Chorus ..... 3", "Bridge ... 4"}, ChartFormat::songSelect},
        {{"....", ". . . .", "...a"}, ChartFormat::unknown},
        {{}, ChartFormat::unknown},
        {{""}, ChartFormat::unknown},
    };
    for (const auto& [lines, format] : cases)
        EXPECT_EQ(detectFormat(lines), format) << (lines.empty() ? "(no lines)" : lines.front());
}

TEST(ChartText, ReadsHeaderLines)
{
    struct Case {
        std::vector<std::string> lines;
        ParsedChart expected;
    };
    const auto header = [](std::optional<std::string> title, std::optional<std::string> artist,
                           std::optional<std::string> key, std::optional<double> bpm, std::optional<std::string> time) {
        ParsedChart c;
        c.title = std::move(title);
        c.artist = std::move(artist);
        c.key = std::move(key);
        c.bpm = bpm;
        c.timeSig = std::move(time);
        return c;
    };
    // A tempo or key part does not use up a place: in "My Song | 72 bpm | The Band" the second
    // plain part is still the artist. "Key: F#m" is no title, but "key Bbmaj" without the colon
    // gives both title and key. 5 and 1200 are refused as tempos, and their text still becomes the
    // title.
    const std::vector<Case> cases = {
        {{"Song Title | Artist | Key: G | 72 bpm | 4/4"}, header("Song Title", "Artist", "G", 72, "4/4")},
        {{"My Song | 72 bpm | The Band"}, header("My Song", "The Band", {}, 72, {})},
        {{"My Song | Key: G"}, header("My Song", {}, "G", {}, {})},
        {{"Key: F#m"}, header({}, {}, "F#m", {}, {})},
        {{"key Bbmaj"}, header("key Bbmaj", {}, "Bbmaj", {}, {})},
        {{"Key: G minor"}, header({}, {}, "G", {}, {})},
        {{"120BPM"}, header("120BPM", {}, {}, 120, {})},
        {{"x | 120 Bpm"}, header("x", {}, {}, 120, {})},
        {{"5 bpm"}, header("5 bpm", {}, {}, {}, {})},
        {{"1200 bpm"}, header("1200 bpm", {}, {}, {}, {})},
        {{"First | A", "Second | B | Key: D | 90 bpm"}, header("First", "A", "D", 90, {})},
    };
    for (const Case& c : cases) {
        ParsedChart read;
        // One chart goes through all the lines of a case, so values add up: "Second | B" changes
        // neither the title nor the artist already read, but key D and tempo 90 fill fields that
        // were empty.
        for (const std::string& line : c.lines) parseHeaderLine(line, read);
        EXPECT_EQ(read, c.expected) << c.lines.back();
    }
}

TEST(ChartText, ReadsSharpAndFlatSignsOfTheKeyInEveryLayout)
{
    // A key read without its sign puts the band a half step off.
    struct Case {
        const char* label;
        std::string text;
        ChartFormat format;
        std::optional<std::string> key;
    };
    // Signs come out as plain b and #, even when a blank parts them from the letter: "E ♭" gives
    // Eb. A plain b after a blank may start a word, so "G bright" stays G. Some texts differ just
    // by the mtID line, which changes the format and must not change the key.
    const std::vector<Case> cases = {
        {"standard header with a flat sign", "Song | Key: E♭ | 72 bpm\n{Verse}\nx", ChartFormat::standard, "Eb"},
        {"standard header with a sharp sign and minor", "Song | Key: F♯m\n{Verse}\nx", ChartFormat::standard, "F#m"},
        {"standard header with b", "Song | Key: Eb\n{Verse}\nx", ChartFormat::standard, "Eb"},
        {"standard header with #", "Song | Key: C#\n{Verse}\nx", ChartFormat::standard, "C#"},
        {"songSelect key of", "Song [72 bpm]\nCCLI Song # 1\nKey of B♭\n\nVerse 1\nx", ChartFormat::songSelect, "Bb"},
        {"chart pro key line", "Song\nKey: A♭  Tempo: 72  Time: 4/4\nVERSE 1\nx\nmtID: 1", ChartFormat::chartPro, "Ab"},
        {"chart pro sign set apart", "Song\nKey: E ♭  Tempo: 72\nVERSE 1\nx\nmtID: 1", ChartFormat::chartPro, "Eb"},
        {"chart pro Spanish label", "Song\nTono: D♭ Tempo: 72\nVERSE 1\nx\nmtID: 1", ChartFormat::chartPro, "Db"},
        {"text chart key line", "Song\nKey: A♭  Tempo: 72  Time: 4/4\nVERSE 1\nx", ChartFormat::unknown, "Ab"},
        {"text chart key of", "Song\nKey of F♯m\nVerse 1\nx", ChartFormat::unknown, "F#m"},
        {"text chart Spanish label", "Song\nTono: D♭ Tempo: 72\nVERSE 1\nx", ChartFormat::unknown, "Db"},
        {"a word after the letter is no flat", "Song | Key: G bright\n{Verse}\nx", ChartFormat::standard, "G"},
    };
    for (const Case& c : cases) {
        const ParsedChart chart = parse(c.text);
        EXPECT_EQ(chart.format, c.format) << c.label;
        EXPECT_EQ(chart.key, c.key) << c.label;
    }
}

TEST(ChartText, MergesColumnChordsIntoLyricWords)
{
    // A chord goes to the start of the word its column falls in: column 10 lies inside "grace",
    // which begins at 8, and gives [A]grace. A column on a blank moves on to the next word, and
    // one past the end puts the chord after the lyric. Bars are dropped but keep their width, so
    // the G between two bars stands at 2, past the end of "a". Where two chord lines share a
    // column, the lower one comes first: G above C gives [C][G]word.
    const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
        {{"G              C"}, "Amazing grace, how sweet", "[G]Amazing grace, [C]how sweet"},
        {{"          A"}, "Amazing grace", "Amazing [A]grace"},
        {{"                         D"}, "short", "short[D]"},
        {{"       E"}, "Amazing grace", "Amazing [E]grace"},
        {{"G", "C"}, "word", "[C][G]word"},
        {{"G  C"}, "word", "[G][C]word"},
        {{}, "sound.  and   more", "sound and more"},
        {{"| G |"}, "a", "a[G]"},
        {{"G |"}, "a", "[G]a"},
        // Past the lyric's end, chords follow it in the order they stand.
        {{"      D E"}, "short", "short[D][E]"},
        {{"     D E"}, "short", "short[D][E]"},
        {{"G C D"}, "wonderful", "[G][C][D]wonderful"},
        {{"      C", "  G"}, "all   the way", "[G]all [C]the way"},
    };
    for (const auto& [chords, lyric, merged] : cases) EXPECT_EQ(mergeChordLines(chords, lyric), merged) << lyric;
}

TEST(ChartText, ReadsChartProHeadingsAndArrangements)
{
    // x2 and 2x are repeat marks and are dropped, while a plain number belongs to the name. A
    // short name in front goes too, as in "V1 VERSE 1", and so does a note after the section word.
    // Ordinary words in front make the line a lyric.
    const std::vector<std::pair<std::string, std::optional<std::string>>> headings = {
        {"Chorus x2", "Chorus"}, {"Chorus 2x", "Chorus"},  {"Verse 2", "Verse 2"}, {"VERSE 1", "Verse 1"},
        {"V1 VERSE 1", "Verse 1"}, {"CORO 2", "Chorus 2"}, {"PRE-CHORUS", "Pre-Chorus"},
        {"CHORUS softly now", "Chorus"}, {"Chorus (softly)", "Chorus"},
        {"A chorus of angels", std::nullopt}, {"Amazing grace", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [line, name] : headings) EXPECT_EQ(chartProHeading(line), name) << line;

    using Names = std::vector<std::string>;
    // One unknown token refuses the whole line, so "G C D" fails on G although C is a short name.
    // "V1 C" is refused although both are names; three are enough, as "INT PC TG" shows.
    const std::vector<std::pair<std::string, std::optional<Names>>> arrangements = {
        {"I V1 C V2 C B O", Names{"Intro", "Verse 1", "Chorus", "Verse 2", "Chorus", "Bridge", "Outro"}},
        {"V1 C", std::nullopt},
        {"G C D", std::nullopt},
        {"INT PC TG", Names{"Interlude", "Pre-Chorus", "Tag"}},
        {"Amazing grace now", std::nullopt},
    };
    for (const auto& [line, names] : arrangements) EXPECT_EQ(chartProArrangement(line), names) << line;
}

TEST(ChartText, KeepsLyricsThatLookLikeNotesWhenChordsOrLengthSayTheyAreSung)
{
    // "Let the light in" has a G on the line above and is kept. "Tom groove" and "Open the door"
    // have no chord above them and are skipped as notes. The last line has no chord either and
    // opens with "Building", but its length keeps it in the body.
    const ParsedChart read = parse(
        "Title\nArtist\nmtID: 1\nVERSE\nAmazing grace how sweet the sound\nG\nLet the light in\nTom groove\n"
        "CHORUS\nOpen the door\nC\nand let us in\nBuilding a house on the rock tonight\n");
    EXPECT_EQ(read.body, "{Verse}\nAmazing grace how sweet the sound\n[G]Let the light in\n{Chorus}\n[C]and let us in\n"
                         "Building a house on the rock tonight");
    ASSERT_FALSE(read.warnings.empty());
    EXPECT_EQ(read.warnings.front(), "Skipped 2 performance note(s): Tom groove, Open the door");
}

TEST(ChartText, SkippedNotesWarningListsAtMostSix)
{
    EXPECT_EQ(skippedNotesWarning({}), "");
    EXPECT_EQ(skippedNotesWarning({"a", "b", "c", "d", "e", "f"}), "Skipped 6 performance note(s): a, b, c, d, e, f");
    // The count covers all seven notes while the list stops at six. The ellipsis shows that some
    // were left out, so exactly six notes end without it.
    EXPECT_EQ(skippedNotesWarning({"a", "b", "c", "d", "e", "f", "g"}),
              "Skipped 7 performance note(s): a, b, c, d, e, f…");
}

TEST(ChartText, SplitsLinesAtEveryLineEndForm)
{
    EXPECT_EQ(parse("{S}\r\nA\r\nB\rC").body, "{S}\nA\nB\nC");
}

}  // namespace
}  // namespace selvy::charts
