// Chart PDFs whose lyric lines are shown whole: each chord must land on the word it stands
// over, which only the font's own widths tell. A chart typeset by groff and turned into PDF by
// ps2pdf (Courier, no character map, its chord rows spaced out by character spacing) is checked
// in beside its generator (data/make-groff-chart.sh); the others are written byte for byte.
#include "charts/ChartFile.h"
#include "charts/ChartPdf.h"
#include "charts/ChartPrinters.h"
#include "fixtures/ChartPdfFixtures.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

#include "TestPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy::charts {
namespace {

namespace fs = std::filesystem;
using test::PdfFixtureFont;
using test::PdfFixturePage;
using test::showTwoByte;

fs::path groffChart() { return fs::path(KESTROVA_SOURCE_DIR) / "tests/charts/data/groff-courier-chart.pdf"; }

TEST(ChartPdfWidths, AGroffChartInCourierPutsEachChordBeforeTheWordBelowIt)
{
    const auto chart = parsePDF(groffChart());
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->format, ChartFormat::chartPro);
    EXPECT_EQ(chart->body, "{Verse 1}\n[G]Amazing [C]grace how sweet\n[D]That [G]saved");
}

TEST(ChartPdfWidths, AStandardFontShowingWholeLinesPlacesChordsByItsMetrics)
{
    // Helvetica without widths of its own, each line one run: 's' of "sing" starts at 121.1
    // by Helvetica's metrics, where half the size per character would put "will".
    const std::string content = showTwoByte("Lanterns On The Water", 72, 760) +
                                showTwoByte("Key: D  Tempo: 118  Time: 4/4", 72, 740) + showTwoByte("VERSE 1", 72, 700) +
                                "BT /F2 12 Tf 72 676 Td (G) Tj ET BT /F2 12 Tf 121 676 Td (C) Tj ET "
                                "BT /F2 12 Tf 72 660 Td (Still I will sing) Tj ET";
    test::TempDir dir;
    const fs::path file = dir / "chart.pdf";
    test::writeFixturePdf(file, {PdfFixturePage{content, {PdfFixtureFont{}, {"/F2", PdfFixtureFont::Kind::helvetica, ""}}}});
    const auto chart = parsePDF(file);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->body, "{Verse 1}\n[G]Still I will [C]sing");
}

TEST(ChartPdfWidths, TheDiagnosticsShowTheLinesRunsAndFontEntriesTheReaderRead)
{
    const auto read = test::kestrova("chart read " + test::q(groffChart()) + " --diagnostics");
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const auto json = nlohmann::json::parse(read.out);
    EXPECT_EQ(json["body"], "{Verse 1}\n[G]Amazing [C]grace how sweet\n[D]That [G]saved");
    const std::string diagnostics = json["diagnostics"];
    EXPECT_NE(diagnostics.find("---- LINES OF PAGE 1 ----\n  y="), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("  'Amazing grace how sweet'\n"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find(" sz=10.0  'Amazing grace how sweet'\n"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("==== PAGE 1 ====\n  font /R7: "), std::string::npos) << diagnostics;
    EXPECT_EQ(diagnostics.find(": 0 entries"), std::string::npos) << diagnostics;
}

}  // namespace
}  // namespace selvy::charts
