/*
 * Checks how the page shown from a chart's PDF follows the caret in its text, and how chart files
 * are imported. A caret line becomes a search phrase, target adds how often that phrase occurs on
 * earlier lines, and pageFor turns both into a page. The Coordinator remembers its last search
 * key, so an unchanged caret line starts no new search. The import tests read real files from a
 * temporary directory and look at chart, PDF path and error together.
 */
#include "charts/ChartImporter.h"
#include "charts/ChartPdf.h"
#include "charts/OriginalPDFPane.h"
#include "fixtures/ChartPdfFixtures.h"
#include "foundation/Limits.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include "TestPaths.h"

#include <fstream>
#include <ostream>

#include <gtest/gtest.h>

namespace selvy::OriginalPDFPane {
namespace {

namespace fs = std::filesystem;

// nullopt and the empty phrase are different results: "{}" gives no phrase at all, while "{ }"
// gives a phrase that is empty.
struct PhraseCase {
    const char* label;
    std::string line;
    std::optional<std::string> phrase;
};

void PrintTo(const PhraseCase& c, std::ostream* os) { *os << c.label; }

class SearchPhrase : public testing::TestWithParam<PhraseCase> {};

TEST_P(SearchPhrase, OfOneChartLine) { EXPECT_EQ(searchable(GetParam().line), GetParam().phrase); }

// Hyphens become blanks once the chords are gone, so "[G]A-maz-ing" gives "A maz ing". A lyric
// needs at least three letters, counted as letters and not as bytes: "ah" fails and "été" passes.
// Headings are free of that rule, which lets "{1}" through.
INSTANTIATE_TEST_SUITE_P(
    OriginalPDFPane, SearchPhrase,
    testing::Values(
        PhraseCase{"chords dropped and hyphens become blanks", "[G]A-maz-ing [C]grace how [G]sweet the sound",
                   "A maz ing grace how sweet the sound"},
        PhraseCase{"a heading gives its trimmed name", "  {Verse 1}\t", "Verse 1"},
        PhraseCase{"a heading of one blank gives the empty phrase", "{ }", ""},
        PhraseCase{"braces alone give nothing", "{}", std::nullopt},
        PhraseCase{"a heading is not held to the letter count", "{1}", "1"},
        PhraseCase{"a repeat mark has too few letters", "x2", std::nullopt},
        PhraseCase{"a chord-only line has no letters left", "[G] [C] [D7]", std::nullopt},
        PhraseCase{"two letters are too few", "[Am]ah", std::nullopt},
        PhraseCase{"three letters of any script are enough", "[Am]\u00e9t\u00e9", "\u00e9t\u00e9"},
        PhraseCase{"runs of blanks left by the chords collapse", "[G]  Holy  [C] -  holy", "Holy holy"},
        PhraseCase{"a blank line has no phrase", "   ", std::nullopt}),
    test::LabelName{});

struct TargetCase {
    const char* label;
    int64_t caretLine;
    std::optional<Target> target;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.label; }

class CaretTarget : public testing::TestWithParam<TargetCase> {
protected:
    static constexpr const char* kText =
        "{Chorus}\nHoly holy holy\n{Verse}\nLight of the morning\n{Chorus}\nHoly holy holy\n[G]\n{Chorus}\nHoly holy holy";
};

TEST_P(CaretTarget, CountsTheSamePhraseOnEarlierLines)
{
    EXPECT_EQ(target(kText, GetParam().caretLine), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    OriginalPDFPane, CaretTarget,
    testing::Values(TargetCase{"line zero is always the first match", 0, Target{"Chorus", 0}},
                    TargetCase{"the second chorus line is the second match", 5, Target{"Holy holy holy", 1}},
                    TargetCase{"the third chorus heading is the third match", 7, Target{"Chorus", 2}},
                    TargetCase{"a chord-only line has no target", 6, std::nullopt},
                    TargetCase{"a line past the end has no target", 9, std::nullopt},
                    TargetCase{"a negative line has no target", -1, std::nullopt}),
    test::LabelName{});

TEST(SearchKey, JoinsTheOccurrenceAndTheTrimmedQuery)
{
    EXPECT_EQ(searchKey(2, " Amazing grace\t"), "2|Amazing grace");
}

// A three-page chart printed as the chart readers' fixtures are: the chorus on pages 1 and 3, a
// word that the text hyphenates printed whole on page 2.
class PdfFollowing : public testing::Test {
protected:
    // Runs before each test. If the file does not open, the fatal check here keeps GoogleTest from
    // running the test body, which uses m_pdf without asking.
    void SetUp() override
    {
        test::writeFixturePdf(m_file, {{test::linesContent({"CHORUS", "Shine on every shore", "VERSE 1", "Morning has come"})},
                                       {test::linesContent({"VERSE 2", "Boundless river runs", "Wide and deep"})},
                                       {test::linesContent({"CHORUS", "Shine on every shore", "OUTRO"})}});
        charts::OpenedPdf opened = charts::ChartPdf::open(m_file);
        ASSERT_TRUE(opened.pdf);
        m_pdf = std::move(opened.pdf);
    }

    std::optional<size_t> pageForCaret(std::string_view text, int64_t line)
    {
        const auto where = target(text, line);
        if (!where) return std::nullopt;
        return pageFor(*m_pdf, where->text, where->occ);
    }

    // The order of these members matters: m_file is built from m_dir, and m_pdf, declared last, is
    // destroyed before the directory it was read from.
    test::TempDir m_dir;
    fs::path m_file = m_dir / "Shine.pdf";
    std::unique_ptr<charts::ChartPdf> m_pdf;
};

TEST_F(PdfFollowing, FindsEveryMatchInDocumentOrderIgnoringCase)
{
    EXPECT_EQ(m_pdf->findFirstText({"shine ON every"}), (std::vector<size_t>{1, 3}));
    EXPECT_EQ(m_pdf->findFirstText({"wide"}), (std::vector<size_t>{2}));
    EXPECT_TRUE(m_pdf->findFirstText({"nowhere at all"}).empty());
    EXPECT_TRUE(m_pdf->findFirstText({""}).empty());
}

TEST_F(PdfFollowing, AListOfPhrasesGivesTheMatchesOfTheFirstFound)
{
    // The phrases are tried in order and the first one with a match decides alone. "wide" is on
    // page 2 as well, but its match is not added.
    EXPECT_EQ(m_pdf->findFirstText({"", "nowhere at all", "shine ON every", "wide"}), (std::vector<size_t>{1, 3}));
    EXPECT_EQ(m_pdf->findFirstText({"wide", "shine ON every"}), (std::vector<size_t>{2}));
    EXPECT_TRUE(m_pdf->findFirstText({"nowhere at all", ""}).empty());
    EXPECT_TRUE(m_pdf->findFirstText({}).empty());
}

TEST_F(PdfFollowing, TheCaretInALaterChorusShowsTheLaterPageAndBeyondTheLastMatchTheLast)
{
    const std::string text =
        "{Chorus}\n[G]Shine on every [C]shore\n{Verse 1}\nMorning has come\n{Chorus}\n[G]Shine on every [C]shore\n"
        "{Chorus}\n[G]Shine on every [C]shore";
    EXPECT_EQ(pageForCaret(text, 1), 1u);
    EXPECT_EQ(pageForCaret(text, 5), 3u);
    EXPECT_EQ(pageForCaret(text, 7), 3u);
}

TEST_F(PdfFollowing, AHyphenatedLineDropsWordsUntilItIsFound)
{
    // The phrase becomes "Bound less river runs", but the page prints "Boundless", so the full
    // phrase cannot match and a shorter one has to.
    EXPECT_EQ(pageForCaret("{Verse 2}\n[D]Bound-less [A]river runs", 1), 2u);
    EXPECT_EQ(pageFor(*m_pdf, "Nothing of this chart", 0), std::nullopt);
}

TEST_F(PdfFollowing, DrawsAPageAtTheWidthAskedWithinItsBounds)
{
    // 306 is half the width of a letter page of 612 by 792 points, hence the height of 396. Pages
    // count from 1, so below both 0 and 4 give no image, as does a width of 0.
    const auto page = m_pdf->renderPage(3, 306);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 306);
    EXPECT_NEAR(page->height, 396, 1) << "a letter page keeps its proportion";
    EXPECT_GE(page->pixels.size(), static_cast<size_t>(page->bytesPerRow) * 396);
    EXPECT_EQ(m_pdf->renderPage(3, 100'000)->width, Limits::maxChartRenderWidth);
    EXPECT_FALSE(m_pdf->renderPage(4, 306));
    EXPECT_FALSE(m_pdf->renderPage(0, 306));
    EXPECT_FALSE(m_pdf->renderPage(1, 0));
}

TEST_F(PdfFollowing, TheCoordinatorSearchesOnlyWhenTheKeyChanges)
{
    Coordinator pane;
    // Occurrence 1 is the second match, on page 3. The next call differs just in outer blanks,
    // which the key trims, so it returns nullopt, meaning that the pane stays where it is.
    EXPECT_EQ(pane.follow(*m_pdf, "Shine on every shore", 1), 3u);
    EXPECT_EQ(pane.follow(*m_pdf, " Shine on every shore ", 1), std::nullopt) << "the same key searches no more";
    EXPECT_EQ(pane.last, "1|Shine on every shore");
    EXPECT_EQ(pane.follow(*m_pdf, "   ", 0), std::nullopt);
    EXPECT_EQ(pane.last, "1|Shine on every shore") << "an empty query leaves the pane and its key alone";
    // A search without a match returns nullopt as well, but it does replace the key. That is why
    // the next call, with the earlier phrase, searches again and gives page 3.
    EXPECT_EQ(pane.follow(*m_pdf, "Nothing of this chart", 0), std::nullopt);
    EXPECT_EQ(pane.follow(*m_pdf, "Shine on every shore", 1), 3u) << "back to a line searches again";
}

TEST(ChartImporterRead, ChoosesByExtensionAndNamesTheFileItCannotRead)
{
    test::TempDir dir;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is handed to read.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    // The extension counts in upper case too, and the last one decides: "song.pdf.txt" below is
    // read as text.
    const auto damaged = ChartImporter::read(write("SONG.PDF", "%PDF-1.4 nothing more"));
    EXPECT_FALSE(damaged.chart);
    EXPECT_FALSE(damaged.pdf);
    EXPECT_EQ(damaged.error, "Couldn\u2019t open \u201cSONG.PDF\u201d as a PDF.");

    const auto text = ChartImporter::read(write("song.pdf.txt", "{Verse}\n[G]Hello"));
    ASSERT_TRUE(text.chart);
    EXPECT_EQ(text.chart->body, "{Verse}\n[G]Hello");
    EXPECT_FALSE(text.pdf);

    // The byte \xe9 is é in Latin-1 but is not valid UTF-8 here, so the file is refused rather
    // than read with a wrong letter.
    const auto latin1 = ChartImporter::read(write("Caf\u00e9.txt", "{Verse}\nCaf\xe9"));
    EXPECT_FALSE(latin1.chart);
    EXPECT_EQ(latin1.error, "Couldn\u2019t read \u201c" "Caf\u00e9.txt\u201d.");

    EXPECT_EQ(ChartImporter::read(dir / "missing.txt").error, "Couldn\u2019t read \u201cmissing.txt\u201d.");
    EXPECT_TRUE(ChartImporter::read(write("empty.txt", "")).chart) << "an empty text is a chart, not an error";
}

TEST(ChartImporterRead, APdfThatOpensGivesItsChartAndLocation)
{
    test::TempDir dir;
    const fs::path file = dir / "Shine.pdf";
    test::writeFixturePdf(file, {{test::linesContent({"{Verse}", "Shine on every shore"})}});
    const auto read = ChartImporter::read(file);
    ASSERT_TRUE(read.chart);
    EXPECT_EQ(read.pdf, file);
    EXPECT_FALSE(read.error);
}

TEST(ChartImporterRead, APdfThatOpensButHoldsNoTextGivesAnEmptyChartAndItsLocation)
{
    // A PDF that opens but has no text is a success with an empty body and no title. Its path
    // still comes back, and no error is set.
    test::TempDir dir;
    const fs::path blank = dir / "Blank.pdf";
    test::writeFixturePdf(blank, {{""}});
    // pango's paps draws every letter as a filled outline: shapes, never sharps or flats.
    const fs::path outlines = fs::path(KESTROVA_SOURCE_DIR) / "tests/charts/data/hymn-paps-outlines.pdf";
    for (const fs::path& file : {blank, outlines}) {
        SCOPED_TRACE(file.filename().string());
        const auto read = ChartImporter::read(file);
        ASSERT_TRUE(read.chart) << read.error.value_or("");
        EXPECT_EQ(read.pdf, file);
        EXPECT_FALSE(read.error);
        EXPECT_EQ(read.chart->body, "");
        EXPECT_FALSE(read.chart->title);
    }
}

TEST(ChartImporterLabels, NameEveryFormat)
{
    EXPECT_EQ(ChartImporter::formatLabel(charts::ChartFormat::songMap), "Detected: song map");
    EXPECT_EQ(ChartImporter::formatLabel(charts::ChartFormat::unknown), "Detected: unknown, best effort");
    EXPECT_EQ(ChartImporter::formatLabel(charts::ChartFormat::chartPro), "Detected: MultiTracks Chart Pro");
}

}  // namespace
}  // namespace selvy::OriginalPDFPane
