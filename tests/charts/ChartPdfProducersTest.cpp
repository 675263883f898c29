// One chord chart as the producers musicians print charts with set it: groff through ps2pdf (which
// spaces glyphs out with character and word spacing), every word its own run, every line one run,
// cairo with its chords in a smaller bold face, and the word processors, TeX and plain-text tools
// of data/make-hymn-document-charts.py. The PDFs are checked in beside their generators
// (data/make-hymn-charts.py and that one); each must read as the same chart.
#include "charts/ChartPdf.h"
#include "charts/ChartPrinters.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

namespace selvy::charts {
namespace {

namespace fs = std::filesystem;

// "I [G]once" and "now I [G]see": a one-letter word stays apart from the next; "a [Em]wretch"
// and "[D]a love": chords over and after a one-letter word; "di[G]vine" inside a word.
const std::string kHymnBody = "{Verse 1}\n"
                              "[G]Amazing grace how [C]sweet the [G]sound\n"
                              "That saved a [Em]wretch like [D]me\n"
                              "I [G]once was lost but [C]now am [G]found\n"
                              "Was blind but [D]now I [G]see\n"
                              "{Chorus}\n"
                              "[C]Grace, so [G]free\n"
                              "[Em]I am found in [D]a love di[G]vine";
const std::vector<ChartSectionCue> kHymnCues = {{"Verse 1", ""}, {"Chorus", ""}};

fs::path hymn(const char* name) { return fs::path(KESTROVA_SOURCE_DIR) / "tests/charts/data" / name; }

TEST(ChartPdfProducers, EveryProducersHymnPutsEachChordOnItsWordUnderItsSections)
{
    for (const char* name : {"hymn-groff-times.pdf", "hymn-groff-helvetica.pdf", "hymn-groff-courier.pdf", "hymn-word-runs.pdf",
                             "hymn-line-runs.pdf", "hymn-cairo.pdf"}) {
        const auto chart = parsePDF(hymn(name));
        ASSERT_TRUE(chart) << name;
        EXPECT_EQ(chart->format, ChartFormat::chartPro) << name;
        EXPECT_EQ(chart->title, std::optional<std::string>("Amazing Grace")) << name;
        EXPECT_EQ(chart->artist, std::optional<std::string>("North Choir")) << name << ": a blank drawn away is none";
        EXPECT_EQ(chart->key, std::optional<std::string>("G")) << name;
        EXPECT_EQ(chart->body, kHymnBody) << name;
        EXPECT_EQ(chart->sectionCues, kHymnCues) << name;
        EXPECT_TRUE(chart->warnings.empty()) << name << ": " << testing::PrintToString(chart->warnings);
    }
}

TEST(ChartPdfProducers, WordProcessorTexAndPlainTextHymnsReadAsTheSameChart)
{
    // Writer's TrueType subsets give the blank a code of their own; pdfLaTeX sets each chord in
    // a raised box of no width between the words below it ("how [C]sweet"); the monospaced
    // producers leave every blank a gap, and their chord over "me" stands over the blank in
    // front of it.
    for (const char* name : {"hymn-writer.pdf", "hymn-pdflatex.pdf", "hymn-writer-plain-text.pdf", "hymn-latex-verbatim.pdf"}) {
        const auto chart = parsePDF(hymn(name));
        ASSERT_TRUE(chart) << name;
        EXPECT_EQ(chart->format, ChartFormat::chartPro) << name;
        EXPECT_EQ(chart->title, std::optional<std::string>("Amazing Grace")) << name;
        EXPECT_EQ(chart->artist, std::optional<std::string>("North Choir")) << name;
        EXPECT_EQ(chart->key, std::optional<std::string>("G")) << name;
        EXPECT_EQ(chart->bpm, std::optional<double>(72)) << name;
        EXPECT_EQ(chart->timeSig, std::optional<std::string>("3/4")) << name;
        EXPECT_EQ(chart->body, kHymnBody) << name;
        EXPECT_EQ(chart->sectionCues, kHymnCues) << name;
        EXPECT_TRUE(chart->warnings.empty()) << name << ": " << testing::PrintToString(chart->warnings);
    }
}

}  // namespace
}  // namespace selvy::charts
