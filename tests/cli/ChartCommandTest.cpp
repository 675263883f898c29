// `kestrova chart read`: a chart file printed as JSON, with a sentence for a file that is none.
#include "support/TestSupport.h"

#include "fixtures/ChartPdfFixtures.h"
#include "support/CliRun.h"

#include "TestPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace selvy {

namespace fs = std::filesystem;

namespace {

using test::kestrova;
using test::q;

}  // namespace

TEST(ChartCommand, PrintsATextChartAsJSON)
{
    test::TempDir dir;
    const fs::path chart = dir / "Hymn.txt";
    // The chart uses CRLF line ends and a blank line between its sections. In the expected `body`
    // the line ends are plain newlines, and both the blank line and the heading line are gone,
    // their facts moved to fields such as title, key and bpm.
    test::writeBytes(chart, "Amazing Grace | John Newton | Key: G | 72 bpm | 3/4\r\n{Verse 1}\r\n[G]Amazing [C]grace\r\n"
                            "\r\n{Chorus}\r\nSing\r\n");
    const auto read = kestrova("chart read " + q(chart));
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // The whole object is compared, so an extra field fails the test too; this also shows that
    // `diagnostics` is absent unless the option asks for it.
    EXPECT_EQ(nlohmann::json::parse(read.out), nlohmann::json::parse(R"({
        "format": "standard", "title": "Amazing Grace", "artist": "John Newton", "key": "G", "bpm": 72.0,
        "timeSig": "3/4", "arrangement": ["Verse 1", "Chorus"],
        "sections": [{"name": "Verse 1", "lines": ["[G]Amazing [C]grace"], "cues": []},
                     {"name": "Chorus", "lines": ["Sing"], "cues": []}],
        "notes": [], "warnings": [], "body": "{Verse 1}\n[G]Amazing [C]grace\n{Chorus}\nSing"})"));

    const auto diagnosed = kestrova("chart read --diagnostics " + q(chart));
    ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.err;
    // A chart without defects gets one line, with the file's name and not its path, so the text
    // does not depend on the temporary directory.
    EXPECT_EQ(nlohmann::json::parse(diagnosed.out)["diagnostics"], "OK  Hymn.txt\n");
}

TEST(ChartCommand, PrintsAPdfChartWithItsDiagnostics)
{
    test::TempDir dir;
    const fs::path chart = dir / "Hymn.pdf";
    // "Chorus" is written without braces on purpose: it stays in the body as an ordinary line, and
    // the diagnostics count it as the one defect, a HEADER-LEAK.
    test::writeFixturePdf(chart, {test::PdfFixturePage{test::linesContent({"{Verse 1}", "Amazing grace", "Chorus"})}});
    const auto read = kestrova("chart read " + q(chart) + " --diagnostics");
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const auto json = nlohmann::json::parse(read.out);
    EXPECT_EQ(json["format"], "standard");
    EXPECT_EQ(json["body"], "{Verse 1}\nAmazing grace\nChorus");
    const std::string diagnostics = json["diagnostics"];
    // The opening of the report is fixed to the letter, positions included. The width of 54.0 is
    // nine characters of 6.0 each, half the type size of 12.0 shown in the runs below.
    EXPECT_TRUE(diagnostics.starts_with("DEFECTS(1)  Hymn.pdf\n    HEADER-LEAK: Chorus\nPAGE 1: 0 marks  (♯ 0, ♭ 0)\n"
                                        "---- LINES OF PAGE 1 ----\n  y=740.0 x=72.0 w=54.0  '{Verse 1}'\n"))
        << diagnostics;
    // The later parts are searched for one by one, which leaves the text between them, such as the
    // details after the font's name, free to change.
    EXPECT_NE(diagnostics.find("---- RUNS OF PAGE 1 ----\n  y=740.0 x=72.0 w=54.0 sz=12.0  '{Verse 1}'\n"), std::string::npos)
        << diagnostics;
    EXPECT_NE(diagnostics.find("==== PAGE 1 ====\n  font /F1: "), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("  UNMAPPED CIDs: 0\n"), std::string::npos) << diagnostics;
}

TEST(ChartCommand, APdfDrawnAsOutlinesHasNoTextToReadButImportsAsAnEmptyChartBesideItsPdf)
{
    // pango's paps draws every glyph as a filled outline and writes no text at all: the shapes
    // are no sharps and flats, and there is no chart text to read.
    const fs::path outlines = fs::path(KESTROVA_SOURCE_DIR) / "tests/charts/data/hymn-paps-outlines.pdf";
    // A plain read treats a page without text as an error: exit code 1, nothing on stdout, and a
    // sentence that also says how to export a usable chart.
    const auto read = kestrova("chart read " + q(outlines));
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_TRUE(read.out.empty()) << read.out;
    EXPECT_NE(read.err.find("\"" + outlines.string() + "\" has no text to read"), std::string::npos) << read.err;
    EXPECT_NE(read.err.find("export the chart with its text"), std::string::npos) << read.err;

    // A chart review opens it all the same: the page beside an empty chart the musician types.
    const auto imported = kestrova("chart read --import " + q(outlines));
    ASSERT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    const auto json = nlohmann::json::parse(imported.out);
    EXPECT_FALSE(json.contains("error")) << imported.out;
    EXPECT_EQ(json.value("pdf", ""), outlines.string()) << imported.out;
    // The fallback "?" makes a missing `body` fail; with an empty fallback, a missing field and an
    // empty chart would look the same.
    EXPECT_EQ(json.value("body", "?"), "") << imported.out;
    EXPECT_EQ(json["sections"], nlohmann::json::array()) << imported.out;
    EXPECT_EQ(json["title"], nullptr) << imported.out;

    // So is a PDF whose page draws nothing at all.
    test::TempDir dir;
    const fs::path blank = dir / "Blank.pdf";
    // One page with an empty content stream, so the file opens as a PDF but has neither letters
    // nor outlines.
    test::writeFixturePdf(blank, {test::PdfFixturePage{""}});
    const auto empty = kestrova("chart read --import " + q(blank));
    ASSERT_EQ(empty.exitCode, 0) << empty.err << empty.out;
    EXPECT_EQ(nlohmann::json::parse(empty.out).value("pdf", ""), blank.string()) << empty.out;
    EXPECT_EQ(nlohmann::json::parse(empty.out).value("body", "?"), "") << empty.out;

    // A file that does not open as a PDF is still the one sentence, with no chart.
    const fs::path damaged = dir / "Damaged.pdf";
    // It starts with the PDF signature but has no objects or pages behind it, so opening it fails.
    // With --import the sentence is printed as JSON under `error` on stdout, whereas a plain read
    // reports on stderr; the exit code is 1 in both.
    test::writeBytes(damaged, "%PDF-1.4 nothing more");
    const auto broken = kestrova("chart read --import " + q(damaged));
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(broken.out), (nlohmann::json{{"error", "Couldn\u2019t open \u201cDamaged.pdf\u201d as a PDF."}}));
}

// Every refusal is run under a memory measurement, because the right sentence is not enough: an
// oversized file must be turned down without first growing the process to its size.
TEST(ChartCommand, RefusesFilesThatAreNoChartsWithinBoundedMemory)
{
    test::TempDir dir;
    struct Case {
        const char* label;
        fs::path file;
        // A part of the message to look for on stderr, not the whole text; some cases leave out
        // the path or the wording around it.
        std::string sentence;
    };
    const fs::path binary = dir / "noise.bin";
    // The length is given because the data ends in two zero bytes: eight bytes of PNG signature
    // plus two make 10. Without it the string would stop at the first zero.
    test::writeBytes(binary, std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    const fs::path bomb = dir / "bomb.pdf";
    // 64 MiB of blanks, which is valid page content that draws nothing, so the size alone is the
    // reason to refuse it.
    test::writeFixturePdf(bomb, {test::PdfFixturePage{std::string(size_t{64} << 20, ' ')}});
    const fs::path pages = dir / "pages.pdf";
    test::writeFixturePdf(pages, std::vector<test::PdfFixturePage>(5000, test::PdfFixturePage{"", {}}));
    const fs::path empty = dir / "empty.txt";
    test::writeBytes(empty, "");
    const fs::path longText = dir / "long.txt";
    // Two MiB of letters after a proper header: a well-formed text chart that is simply past the
    // limit of 1 MB.
    test::writeBytes(longText, "{Verse}\n" + std::string(size_t{2} << 20, 'a'));
    const std::vector<Case> cases = {
        {"binary file", binary, "\"" + binary.string() + "\" is neither a PDF nor a text chart"},
        {"empty file", empty, "The chart \"" + empty.string() + "\" is empty"},
        {"text past its bound", longText, "The chart \"" + longText.string() + "\" is larger than 1 MB"},
        {"missing file", dir / "missing.txt", "does not exist"},
        {"content bomb", bomb, "MB of drawing"},
        {"5000 pages", pages, "has 5000 pages"},
    };
    for (const Case& c : cases) {
        // GNU time prints the command's peak resident size in kilobytes as the last line.
        const auto read = test::run("/usr/bin/time -f %M " + test::shellQuote(KESTROVA_CLI) + " chart read " + q(c.file));
        EXPECT_EQ(read.exitCode, 1) << c.label;
        EXPECT_TRUE(read.out.empty()) << c.label;
        EXPECT_NE(read.err.find(c.sentence), std::string::npos) << c.label << ": " << read.err;
        // The search starts at the second to last character to step over the final newline. For
        // "a\n512\n" it finds the newline at index 1, and the text from index 2 on converts to
        // 512. Taking the last line also skips the command's own message before it.
        const size_t lastLine = read.err.find_last_of('\n', read.err.size() - 2);
        const long peakKilobytes = std::stol(read.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1));
        // The limit is left out where `test::shadowMemory` is set; the exit code and the message
        // are still checked there. The limit itself is 200 MiB, counted in kilobytes.
        if (!test::shadowMemory) {
            EXPECT_LT(peakKilobytes, 200 * 1024) << c.label;
        }
    }

    // A page of forty thousand letters, each on a line of its own, is read in part, in bounds.
    const fs::path dense = dir / "dense.pdf";
    std::string content = "BT /F1 1 Tf\n";
    // Each step moves 4 units down from the line before, so 40,000 letters reach 160,000 units,
    // far beyond the page. The content is small in bytes but yields a great many lines.
    for (int i = 0; i < 40'000; ++i) content += "0 -4 Td <0041> Tj\n";
    test::writeFixturePdf(dense, {test::PdfFixturePage{content + "ET\n"}});
    const auto read = test::run("/usr/bin/time -f %M " + test::shellQuote(KESTROVA_CLI) + " chart read " + q(dense));
    // Unlike the cases above, this chart is accepted, so the bound has to hold while text is
    // really being read.
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const size_t lastLine = read.err.find_last_of('\n', read.err.size() - 2);
    if (!test::shadowMemory) {
        EXPECT_LT(std::stol(read.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1)), 200 * 1024);
    }

    // A missing file name and an unknown subcommand are usage errors, with 2 in place of the 1
    // given for files that are refused.
    EXPECT_EQ(kestrova("chart read").exitCode, 2);
    EXPECT_EQ(kestrova("chart write x").exitCode, 2);
}

}  // namespace selvy
