/*
 * Builds small PDFs and text files in temporary directories and checks what the chart reader makes
 * of them, from the bottom layer up. The scan tests write raw content streams and compare the
 * positioned runs that come back. The read tests pass whole files through parsePDF, which gives an
 * optional chart, or readChartFile, which throws ChartFileError with a sentence for the user. The
 * remaining tests hand character maps, chart bodies and chord tokens straight to the parsing and
 * report functions. Tests share helpers but no state, and the expected positions follow from
 * glyphs half the font size wide.
 */
#include "charts/ChartFile.h"
#include "charts/ChartPdf.h"
#include "charts/ChartPrinters.h"
#include "fixtures/ChartPdfFixtures.h"
#include "foundation/Limits.h"
#include "support/TestSupport.h"

#include <functional>

#include <gtest/gtest.h>

namespace selvy::charts {
namespace {

namespace fs = std::filesystem;
using test::PdfFixtureFont;
using test::PdfFixturePage;

// A file that does not open fails the test here but still returns a null pointer, since a function
// with a result cannot use ASSERT. Callers therefore check the pointer before they use it.
std::unique_ptr<ChartPdf> openFixture(const fs::path& file)
{
    OpenedPdf opened = ChartPdf::open(file);
    EXPECT_TRUE(opened.pdf) << file;
    // The pointer is a member of a local, not a local itself, so it is not moved implicitly, and a
    // unique_ptr cannot be copied.
    return std::move(opened.pdf);
}

// Writes the content as a one-page PDF and returns the runs of its scan in order. An empty list
// means a page that shows nothing, but also a failed open or scan; only the failed open is
// reported, by openFixture.
std::vector<TextRun> runsOf(const std::string& content, std::vector<PdfFixtureFont> fonts = {PdfFixtureFont{}})
{
    // Declared before the PDF so that it is destroyed after it: the file is closed before its
    // directory goes.
    test::TempDir dir;
    const fs::path file = dir / "runs.pdf";
    test::writeFixturePdf(file, {PdfFixturePage{content, std::move(fonts)}});
    const auto pdf = openFixture(file);
    if (!pdf) return {};
    // Pages count from 1, so this is the only page of the fixture.
    const auto scan = pdf->scanPage(1, false);
    return scan ? scan->runs : std::vector<TextRun>{};
}

// Drops position and size, for tests that care only which text came out and in what order.
std::vector<std::string> textsOf(const std::vector<TextRun>& runs)
{
    std::vector<std::string> texts;
    for (const TextRun& run : runs) texts.push_back(run.text);
    return texts;
}

TEST(ChartPdfScan, DecodesTwoByteTextThroughEveryCharacterMapForm)
{
    // Capitals come from bfchar, small letters from a bfrange start entry, blanks and digits
    // from a bfrange array.
    const auto runs = runsOf(test::showTwoByte("Amazing Grace 72", 72, 700));
    // An assertion, because the next line indexes the first run. It also shows that a change of
    // map form within the string does not split the run.
    ASSERT_EQ(runs.size(), 1u);
    // The fields are text, x, y, width and size, then glyph offsets and a width the font itself
    // supplies. Sixteen glyphs of 6 make 96; the final 6 is 500 thousandths of size 12. The
    // offsets stay empty because the glyphs are evenly spaced.
    EXPECT_EQ(runs[0], (TextRun{"Amazing Grace 72", 72, 700, 16 * 6.0, 12, {}, 6}));
}

TEST(ChartPdfScan, FollowsTheTextAndGraphicsOperators)
{
    // One content stream and the exact runs it must give, in drawing order. The label is printed
    // on failure, as the streams are hard to tell apart.
    struct Case {
        const char* label;
        std::string content;
        std::vector<TextRun> runs;
    };
    // A kerning number moves the pen by minus that many thousandths of the size. At size 10, -200
    // opens a gap of 2, past the limit of 1.5, so a blank run of width 2 stands between A and B.
    // With -100 the gap is 1: AB stays one run, B starts at 5 + 1 = 6 and the width is 11. With
    // 300 B moves back to 2 and the width is 7. Spacing after the last glyph moves the pen but is
    // not part of the width: with 1 Tc, "ab" is 11 wide and "c" starts at 12.
    const std::vector<Case> cases = {
        {"one-byte font advances half the size per character",
         "BT /F2 12 Tf 72 700 Td (Hi) Tj (!) Tj ET", {{"Hi", 72, 700, 12, 12}, {"!", 84, 700, 6, 12}}},
        {"the text matrix scales the size and the width", "BT /F2 1 Tf 12 0 0 12 72 700 Tm (Hi) Tj [(a) -250 (b)] TJ ET",
         {{"Hi", 72, 700, 12, 12}, {"a", 84, 700, 6, 12}, {" ", 90, 700, 3, 12}, {"b", 93, 700, 6, 12}}},
        {"kerning past 15 percent of the size is a blank between runs; less moves the glyphs after it",
         "BT /F2 10 Tf 0 0 Td [(A) -200 (B)] TJ 0 -20 Td [(A) -100 (B)] TJ 0 -20 Td [(A) 300 (B)] TJ ET",
         {{"A", 0, 0, 5, 10}, {" ", 5, 0, 2, 10}, {"B", 7, 0, 5, 10}, {"AB", 0, -20, 11, 10, {0, 6}}, {"AB", 0, -40, 7, 10, {0, 2}}}},
        {"a wide gap before the first string is a blank where the array starts",
         "BT /F2 10 Tf 0 0 Td [-500 (A)] TJ ET", {{" ", 0, 0, 5, 10}, {"A", 5, 0, 5, 10}}},
        {"q and cm move text, Q restores, an empty stack changes nothing",
         "q 2 0 0 2 10 10 cm BT /F2 10 Tf (A) Tj ET Q Q BT /F2 10 Tf (B) Tj ET",
         {{"A", 10, 10, 10, 20}, {"B", 0, 0, 5, 10}}},
        {"TD sets the leading that T* and quotes use",
         "BT /F2 10 Tf 5 100 TD 0 -14 TD (a) Tj T* (b) Tj (c) ' 1 2 (d) \" ET",
         {{"a", 5, 86, 5, 10}, {"b", 5, 72, 5, 10}, {"c", 5, 58, 5, 10}, {"d", 5, 44, 5, 10}}},
        {"character spacing widens a run between its glyphs", "BT /F2 10 Tf 1 Tc (ab) Tj (c) Tj ET",
         {{"ab", 0, 0, 11, 10, {0, 6}}, {"c", 12, 0, 5, 10}}},
        // Where the text state draws glyphs: /F2 gives no widths, so each glyph is half the size
        // wide and a quarter of the size is its blank (a gap of 1.75 at size 10 parts two words);
        // /F1's glyphs are 500 wide.
        {"word spacing widens the single-byte blank", "BT /F2 10 Tf 5 Tw (a b) Tj ET", {{"a b", 0, 0, 20, 10, {0, 5, 15}}}},
        {"word spacing leaves a two-byte blank as it is", "BT /F1 10 Tf 5 Tw <006100200062> Tj ET",
         {{"a b", 0, 0, 15, 10, {}, 5}}},
        {"horizontal scaling narrows glyphs, spacing and kerning",
         "BT /F2 10 Tf 50 Tz (ab) Tj (c) Tj 0 -20 Td [(a) -500 (b)] TJ ET",
         {{"ab", 0, 0, 5, 10}, {"c", 5, 0, 2.5, 10}, {"a", 0, -20, 2.5, 10}, {" ", 2.5, -20, 2.5, 10}, {"b", 5, -20, 2.5, 10}}},
        {"text rise lifts the glyphs", "BT /F2 10 Tf 100 700 Td 3 Ts (7) Tj ET", {{"7", 100, 703, 5, 10}}},
        {"character spacing of a word gap parts the glyphs", "BT /F2 10 Tf 2 Tc (GC) Tj ET",
         {{"G", 0, 0, 5, 10}, {" ", 5, 0, 2, 10}, {"C", 7, 0, 5, 10}}},
        {"a blank the spacing narrows below a word gap parts nothing", "BT /F2 10 Tf -4 Tw (Nor th) Tj ET",
         {{"North", 0, 0, 26, 10, {0, 5, 10, 16, 21}}}},
        {"the double quote sets the word and character spacing", "BT /F2 10 Tf 12 TL 5 0 (a b) \" (a b) ' ET",
         {{"a b", 0, -12, 20, 10, {0, 5, 15}}, {"a b", 0, -24, 20, 10, {0, 5, 15}}}},
        {"Q restores the text state q saved", "q BT /F2 10 Tf 1 Tc 5 Tw 50 Tz 3 Ts ET Q BT /F2 10 Tf (a b) Tj ET",
         {{"a b", 0, 0, 15, 10}}},
        {"an unknown font shows nothing and does not move", "BT /F9 10 Tf (ab) Tj /F2 10 Tf (c) Tj ET", {{"c", 0, 0, 5, 10}}},
        {"a three-byte two-byte string shows its first code", "BT /F1 10 Tf <004100> Tj ET", {{"A", 0, 0, 5, 10, {}, 5}}},
        {"a font without a character map shows nothing", "BT /F3 10 Tf (abc) Tj ET", {}},
        {"a content stream that stops parsing keeps the runs before",
         "BT /F2 10 Tf (ok) Tj ET\n( unterminated", {{"ok", 0, 0, 10, 10}}},
    };
    // The three fonts differ in what a string means to them: /F1 takes two bytes per code, /F2
    // one, and /F3 has no character map, so its text cannot be decoded by the scan. /F9 is left
    // out on purpose for the unknown-font case.
    const std::vector<PdfFixtureFont> fonts = {{"/F1", PdfFixtureFont::Kind::twoByte, ""},
                                               {"/F2", PdfFixtureFont::Kind::oneByte, ""},
                                               {"/F3", PdfFixtureFont::Kind::winAnsiOnly, ""}};
    for (const Case& c : cases) EXPECT_EQ(runsOf(c.content, fonts), c.runs) << c.label;
}

TEST(ChartPdfScan, ReadsOnlyThePagesOwnResourcesWhileTheDocumentTextInheritsThem)
{
    test::TempDir dir;
    const fs::path file = dir / "inherited.pdf";
    // The last field makes the page inherit its resources instead of holding them. The scan then
    // finds no font under the name the content uses and shows nothing, while the document text
    // still resolves it.
    PdfFixturePage page{test::showTwoByte("Amazing", 72, 700), {PdfFixtureFont{}}, true};
    test::writeFixturePdf(file, {page});
    const auto pdf = openFixture(file);
    ASSERT_TRUE(pdf);
    // Checked apart from the runs: the scan must succeed and be empty, which is not the same as
    // the missing scan that page 2 gives below.
    ASSERT_TRUE(pdf->scanPage(1, false));
    EXPECT_TRUE(pdf->scanPage(1, false)->runs.empty());
    EXPECT_NE(pdf->documentText().find("Amazing"), std::string::npos);
    EXPECT_FALSE(pdf->scanPage(2, false));
}

TEST(ChartPdfRead, ReadsChartsFromTheDocumentText)
{
    struct Case {
        const char* label;
        std::vector<PdfFixturePage> pages;
        ChartFormat format;
        std::string title;
        std::string body;
    };
    // The first line carries title, artist, key, tempo and time between bars; the body starts at
    // the first section. The two-page case cuts this list after its third line, and the pages must
    // join with a single line break and no blank line.
    const std::vector<std::string> standard = {"Amazing Grace | John Newton | Key: G | 72 bpm | 3/4", "{Verse 1}",
                                               "Amazing grace how sweet the sound", "{Chorus}", "Sing"};
    const std::string standardBody = "{Verse 1}\nAmazing grace how sweet the sound\n{Chorus}\nSing";
    std::string helvetica;
    // Lines go 16 points apart from y = 740 down to 676 for the fifth. They enter the PDF strings
    // unescaped, so a line added to the list must not hold a backslash or an unbalanced
    // parenthesis.
    for (size_t i = 0; i < standard.size(); ++i)
        helvetica += "BT /F1 12 Tf 72 " + std::to_string(740 - 16 * static_cast<int>(i)) + " Td (" +
                     (standard[i] == "{Verse 1}" ? std::string("{Verse 1}") : standard[i]) + ") Tj ET\n";
    // In the chart pro page the chord line "D  G" has G in column 3, which lies over the "t" of
    // "Lanterns", hence "[D]Lan[G]terns". The heading in capitals becomes a section in braces, and
    // the last two lines, an identifier and a page count, must stay out of the body.
    const std::vector<Case> cases = {
        {"standard chart in a two-byte font", {PdfFixturePage{test::linesContent(standard)}}, ChartFormat::standard,
         "Amazing Grace", standardBody},
        {"standard chart over two pages",
         {PdfFixturePage{test::linesContent({standard[0], standard[1], standard[2]})},
          PdfFixturePage{test::linesContent({standard[3], standard[4]})}},
         ChartFormat::standard, "Amazing Grace", standardBody},
        {"Helvetica without a character map reads through the document text",
         {PdfFixturePage{helvetica, {PdfFixtureFont{"/F1", PdfFixtureFont::Kind::winAnsiOnly, ""}}}},
         ChartFormat::standard, "Amazing Grace", standardBody},
        {"chart pro page",
         {PdfFixturePage{test::linesContent({"Lanterns", "Harbour Choir", "Key: D  Tempo: 118  Time: 4/4", "VERSE 1",
                                             "D  G", "Lanterns on the water", "mtID: 77", "Page 1/1"})}},
         ChartFormat::chartPro, "Lanterns", "{Verse 1}\n[D]Lan[G]terns on the water"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "chart.pdf";
        test::writeFixturePdf(file, c.pages);
        const auto chart = parsePDF(file);
        ASSERT_TRUE(chart) << c.label;
        EXPECT_EQ(chart->format, c.format) << c.label;
        EXPECT_EQ(chart->title, c.title) << c.label;
        EXPECT_EQ(chart->body, c.body) << c.label;
    }
}

TEST(ChartPdfRead, ShapesOnAPageWithoutTextAreNoSignsAndAPdfOfShapesAloneHoldsNoChart)
{
    // Filled outlines the size and shape of sharps (as a page of text drawn as outlines is made
    // of), and the same outline beside a chord letter, where it is a sharp.
    std::string outlines;
    // Each outline is a filled box 5 wide and 8 high, and the boxes start 9 apart: 72 to 77, 81 to
    // 86, up to 117 to 122.
    for (int i = 0; i < 6; ++i) {
        const std::string x = std::to_string(72 + 9 * i);
        outlines += "0 g " + x + " 700 m " + x + " 708 l " + std::to_string(77 + 9 * i) + " 708 l " +
                    std::to_string(77 + 9 * i) + " 700 l h f\n";
    }
    // With glyphs 6 wide, F spans 72 to 78 and the box from 79 to 84 on the same baseline touches
    // nothing but reads as its sharp. G at 126 is 54 past the margin, nine glyphs, so it falls on
    // the "o" of "on" after "Lanterns ".
    const std::string chartPage = test::linesContent({"Lanterns", "Harbour Choir", "Key: D  Tempo: 118  Time: 4/4", "VERSE 1"}) +
                                  test::showTwoByte("F", 72, 676) + test::showTwoByte("G", 126, 676) +
                                  test::showTwoByte("Lanterns on the water", 72, 660) + " 0 g 79 676 m 79 684 l 84 684 l 84 676 l h f";
    test::TempDir dir;
    const fs::path mixed = dir / "mixed.pdf";
    test::writeFixturePdf(mixed, {PdfFixturePage{chartPage}, PdfFixturePage{outlines}});
    const auto pdf = openFixture(mixed);
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(holdsText(*pdf));
    // The file as a whole holds text, yet its second page must give no fragments: the decision is
    // made page by page, or the boxes would turn into a row of sharps.
    EXPECT_TRUE(readPageFragments(*pdf, 2).empty());
    const auto chart = parsePDF(mixed);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->body, "{Verse 1}\n[F#]Lanterns [G]on the water");

    const fs::path drawn = dir / "drawn.pdf";
    test::writeFixturePdf(drawn, {PdfFixturePage{outlines}, PdfFixturePage{outlines}});
    const auto shapes = openFixture(drawn);
    ASSERT_TRUE(shapes);
    EXPECT_FALSE(holdsText(*shapes));
    try {
        readChartFile(drawn);
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "a PDF without text reads as no chart";
    } catch (const ChartFileError& e) {
        EXPECT_NE(std::string(e.what()).find("has no text to read"), std::string::npos) << e.what();
    }
}

TEST(ChartPdfRead, RefusesHostileFilesWithASentence)
{
    test::TempDir dir;
    const fs::path good = dir / "good.pdf";
    test::writeFixturePdf(good, {PdfFixturePage{test::linesContent({"{Verse}", "Amazing grace"})}});
    // Kept in memory so that the truncated case can cut a file that is known to be well formed
    // apart from the cut.
    const std::string bytes = test::readBytes(good);

    struct Case {
        const char* label;
        std::string fileName;
        std::function<void(const fs::path&)> write;
        std::string sentencePart;  ///< empty: the file reads, whatever it gives
    };
    // Each bound needs its own case because another would not catch it. Nine levels of forms break
    // the depth limit of 8; five levels pass it but fan out tenfold at each level, so the step
    // limit has to stop them. The binary file gives its length explicitly, since its first byte is
    // zero and would end a C string at once. The long text is its header line over the limit, and
    // a byte order mark followed by white space counts as empty.
    const std::vector<Case> cases = {
        {"truncated to half", "truncated.pdf", [&](const fs::path& f) { test::writeBytes(f, bytes.substr(0, bytes.size() / 2)); },
         "could not be opened"},
        {"only the header", "header.pdf", [&](const fs::path& f) { test::writeBytes(f, "%PDF-1.7\n"); }, "could not be opened"},
        {"encrypted with a password", "locked.pdf",
         [](const fs::path& f) {
             // The page has ordinary text, so the password is the only reason to refuse it.
             test::writeFixturePdf(f, {PdfFixturePage{test::linesContent({"{V}", "x"})}}, {"secret"});
         },
         "password-protected"},
        {"a content stream that inflates past its bound", "bomb.pdf",
         [](const fs::path& f) { test::writeFixturePdf(f, {PdfFixturePage{std::string(size_t{40} << 20, ' ')}}); },
         "MB of drawing"},
        {"deeply nested arrays", "nested.pdf",
         [](const fs::path& f) {
             // The nesting is balanced and the file opens. The scan has to come back from 200,000
             // levels and report a page without text, not run out of stack.
             test::writeFixturePdf(f, {PdfFixturePage{std::string(200'000, '[') + std::string(200'000, ']') + " TJ"}});
         },
         "has no text to read"},
        {"5000 pages", "pages.pdf",
         [](const fs::path& f) { test::writeFixturePdf(f, std::vector<PdfFixturePage>(5000, PdfFixturePage{"", {}})); },
         "5000 pages"},
        {"not a PDF at all", "binary.pdf", [](const fs::path& f) { test::writeBytes(f, std::string("\x00\x01\x02\xff", 4)); },
         "neither a PDF nor a text chart"},
        {"one content stream listed 40,000 times", "listed.pdf",
         [](const fs::path& f) {
             test::writeFixturePdf(f, {PdfFixturePage{.content = test::showTwoByte("A", 72, 700), .contentListings = 40'000}});
         },
         "drawn from more than 1000 content streams, more than any chart"},
        {"forms drawing ten forms each, nine levels deep", "forms9.pdf",
         [](const fs::path& f) {
             test::writeFixturePdf(f, {PdfFixturePage{.content = test::showTwoByte("A", 72, 700), .formLevels = 9, .formDraws = 10}});
         },
         "nests its drawings more than 8 deep, more than any chart"},
        {"forms drawing ten forms each, five levels deep", "forms5.pdf",
         [](const fs::path& f) {
             test::writeFixturePdf(f, {PdfFixturePage{.content = test::showTwoByte("A", 72, 700), .formLevels = 5, .formDraws = 10}});
         },
         "asks for more than 200000 drawing steps, more than any chart"},
        {"a form that draws itself", "itself.pdf",
         [](const fs::path& f) {
             // One level alone is far below the limit; only the form's call to itself makes the
             // depth grow, so the depth limit is also what ends a cycle.
             test::writeFixturePdf(f, {PdfFixturePage{.content = test::showTwoByte("A", 72, 700), .formLevels = 1, .formDrawsItself = true}});
         },
         "nests its drawings more than 8 deep"},
        {"forms three deep with a chart inside", "forms3.pdf",
         [](const fs::path& f) {
             // The counterpart to the refusals: three levels drawing two forms each stay within
             // depth and step limits, so nested forms as such must still read.
             test::writeFixturePdf(f, {PdfFixturePage{.content = test::linesContent({"{Verse}", "Amazing grace"}), .formLevels = 3, .formDraws = 2}});
         },
         ""},
        {"an empty file", "empty.txt", [](const fs::path& f) { test::writeBytes(f, ""); }, "is empty"},
        {"blank lines alone", "blank.txt", [](const fs::path& f) { test::writeBytes(f, "\xEF\xBB\xBF \r\n\t\n\n"); }, "is empty"},
        {"a text chart past its bound", "long.txt",
         [](const fs::path& f) { test::writeBytes(f, "{Verse}\n" + std::string(Limits::maxChartTextBytes, 'a')); },
         "is larger than 1 MB, far more than any text chart"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.fileName;
        c.write(file);
        try {
            const ParsedChart chart = readChartFile(file);
            // Reading without an exception is right only for a case that names no sentence.
            EXPECT_TRUE(c.sentencePart.empty()) << c.label << " read as " << testing::PrintToString(chart);
        } catch (const ChartFileError& e) {
            // Needed beside the next check: an empty string is found in any message, so that check
            // alone would pass when a readable file is refused.
            EXPECT_FALSE(c.sentencePart.empty()) << c.label << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.sentencePart), std::string::npos) << e.what();
            // The message must carry the full path, not just the reason.
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
}

TEST(CharacterMap, ReadsTheThreeEntryForms)
{
    // Wraps entries in a section that always announces one entry, whatever it holds. Cases with
    // two entries still expect both, so the parser must go by the begin and end words and not by
    // the count.
    const auto cmap = [](const std::string& kind, const std::string& entries) {
        return "1 begin" + kind + "\n" + entries + "\nend" + kind + "\n";
    };
    struct Case {
        const char* label;
        std::string text;
        CharacterMap expected;
    };
    // Counting up touches only the last code unit: 00E9 00E8 gives "éè" for 0x41 and, with E8 + 1
    // = E9, "éé" for 0x42. An array follows its own length, so three entries from 0x10 reach 0x12
    // though the range ends at 0x11. The code 100000000 is one more than 32 bits hold and is
    // dropped, while 00000000a, also nine digits, has the value 10 and is kept. A range wins over
    // a single code even when the single code comes later in the text.
    const std::vector<Case> cases = {
        {"bfchar with a surrogate pair", cmap("bfchar", "<01> <0041>\n<0002> <D83DDE00>"), {{1, "A"}, {2, "😀"}}},
        {"bfrange start entry", cmap("bfrange", "<0020> <0022> <0041>"), {{0x20, "A"}, {0x21, "B"}, {0x22, "C"}}},
        {"a start entry counts up the last code unit of a ligature",
         cmap("bfrange", "<0041> <0042> <00E900E8>"), {{0x41, "éè"}, {0x42, "éé"}}},
        {"a start entry counts up the low surrogate", cmap("bfrange", "<0001> <0002> <D83DDE00>"), {{1, "😀"}, {2, "😁"}}},
        {"array entries count from the low code and are not read again",
         cmap("bfrange", "<0010> <0011> [<0041> <0042> <0043>]"), {{0x10, "A"}, {0x11, "B"}, {0x12, "C"}}},
        {"a range of more than 5000 codes is skipped", cmap("bfrange", "<0000> <FFFF> <0041>"), {}},
        {"a range falling back is skipped", cmap("bfrange", "<0002> <0001> <0041>"), {}},
        {"a section without its end is ignored",
         cmap("bfchar", "<01> <0041>") + "1 beginbfchar\n<02> <0042>\n", {{1, "A"}}},
        {"a nine-digit code is skipped, lower-case hex is read", cmap("bfchar", "<100000000> <0041>\n<00000000a> <00e9>"),
         {{10, "é"}}},
        {"ranges win over single codes", cmap("bfrange", "<41> <41> <0061>") + cmap("bfchar", "<41> <0041>"), {{0x41, "a"}}},
        {"a lone surrogate is a replacement character", cmap("bfchar", "<01> <D83D>"), {{1, "\uFFFD"}}},
        {"no sections", "garbage", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseToUnicode(c.text), c.expected) << c.label;
    // Both ends count, so 0 to 0x1387 (4999) is exactly 5000 codes, the largest range that is
    // still read.
    const CharacterMap five = parseToUnicode(cmap("bfrange", "<0000> <1387> <0041>"));
    EXPECT_EQ(five.size(), 5000u);
    // A target of two digits is one character, not half of a four-digit code unit.
    EXPECT_EQ(hexToText("41"), "A");
}

TEST(ChartPdfRead, BoundsAHugeCharacterMap)
{
    std::string body = "100000 beginbfrange\n";
    // Each range holds exactly 5000 codes, so none is skipped for its length and only the limit on
    // the whole map can stop the 500 million codes asked for. The highest, 499,999,999, still fits
    // in an unsigned int and in eight hex digits.
    for (unsigned i = 0; i < 100'000; ++i) {
        char entry[48];
        std::snprintf(entry, sizeof entry, "<%08X> <%08X> <0000>\n", i * 5000, i * 5000 + 4999);
        body += entry;
    }
    body += "endbfrange\n";
    const CharacterMap map = parseToUnicode(body);
    // Equality, not an upper bound: the map fills to the limit and keeps what it has, instead of
    // being thrown away.
    EXPECT_EQ(map.size(), Limits::maxChartCharacterMapCodes);

    // Code 0x41 lies in the first range, which starts at target 0000, so it maps to U+0041.
    // Reading "A" shows that the early entries survive the limit and the font stays usable.
    const auto runs = runsOf(test::showTwoByte("A", 0, 0), {{"/F1", PdfFixtureFont::Kind::twoByte, body}});
    EXPECT_EQ(textsOf(runs), std::vector<std::string>{"A"});
}

TEST(ChartPdfDiagnostics, ReportsDefectsRunsAndUnmappedCodes)
{
    ParsedChart chart;
    // One line per kind of defect: a bracket that is no chord, a section name without braces, and
    // a number among letter chords. Cmaj7 must not be reported.
    chart.body = "{Verse}\n[G]Amazing [Cmaj7]grace\n[hello] there\nChorus\n[4]x";
    EXPECT_EQ(defectReport("Song.pdf", chart), "DEFECTS(3)  Song.pdf\n    NOT-CHORD: [hello]  in: [hello] there\n"
                                               "    HEADER-LEAK: Chorus\n    BARE-NUMBER: [4]  in: [4]x");
    // The same body is judged by the file name. With "Numbers" in it the letter is the defect and
    // [4] is right; with "numeral numbers" the 4 is reported and the letter is not.
    chart.body = "{Verse}\n[G]a\n[4]b";
    EXPECT_EQ(defectReport("Song Numbers.pdf", chart), "DEFECTS(1)  Song Numbers.pdf\n    LETTER-IN-NUMBERS: [G]  in: [G]a");
    EXPECT_EQ(defectReport("Song numeral numbers.pdf", chart), "DEFECTS(1)  Song numeral numbers.pdf\n    BARE-NUMBER: [4]  in: [4]b");
    chart.body = "{Verse}\n[G]Amazing [Cmaj7]grace";
    EXPECT_EQ(defectReport("Song.pdf", chart), "OK  Song.pdf");

    // Prefixes overlap here: Fadd9 and Faug begin with "Fa" but are F with a suffix, while Fa#m is
    // solfege and Dom7 is Do with m7, not D.
    const std::vector<std::pair<std::string, ChartNotation>> notations = {
        {"Sol", ChartNotation::solfege}, {"vi", ChartNotation::roman},  {"IV", ChartNotation::roman},
        {"Bb", ChartNotation::letter},   {"5", ChartNotation::number},  {"8", ChartNotation::other},
        {"", ChartNotation::other},      {"Fadd9", ChartNotation::letter}, {"Faug", ChartNotation::letter},
        {"Fa#m", ChartNotation::solfege}, {"Dom7", ChartNotation::solfege},
    };
    for (const auto& [token, notation] : notations) EXPECT_EQ(chordNotation(token), notation) << token;

    test::TempDir dir;
    const fs::path file = dir / "diag.pdf";
    // Of the three codes drawn below, 0041 has a letter, 0007 maps to a control character and 0009
    // has no entry.
    const std::string map = "1 beginbfchar\n<0041> <0041>\n<0007> <0007>\nendbfchar\n";
    test::writeFixturePdf(file, {PdfFixturePage{"BT /F1 12 Tf 10 20 Td <004100070009> Tj ET",
                                                {{"/F1", PdfFixtureFont::Kind::twoByte, map}}}});
    const auto pdf = openFixture(file);
    ASSERT_TRUE(pdf);
    // The code without text is drawn all the same: it widens the run.
    EXPECT_EQ(pageRunsReport(*pdf, 1), "  y=20.0 x=10.0 w=18.0 sz=12.0  'A\a'\n");
    // There is no second page; the report says so in its text and does not throw.
    EXPECT_EQ(pageRunsReport(*pdf, 2), "cannot open");
    // A control character counts as unmapped although the map has an entry for it, so 0007 appears
    // in both lists. Both codes are placed at x=10, the start of their run, not at 16 and 22 where
    // their glyphs are drawn.
    EXPECT_EQ(fontMapReport(*pdf), "==== PAGE 1 ====\n  font /F1: 2 entries; accidental-targets=[]; symbol-targets=[\"\a\"]\n"
                                   "      CID 0x0007 -> [U+0007]\n  UNMAPPED CIDs: 2\n"
                                   "    CID 0x0007 ×1  sizes=[12]  e.g. (x=10 y=20)\n"
                                   "    CID 0x0009 ×1  sizes=[12]  e.g. (x=10 y=20)\n");
    // The sharp sign takes three bytes in UTF-8 but must come out as one code.
    EXPECT_EQ(scalarCodes("A♯"), (std::vector<std::string>{"U+0041", "U+266F"}));
}

}  // namespace
}  // namespace selvy::charts
