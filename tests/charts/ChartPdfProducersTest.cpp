// One chord chart as the producers musicians print charts with set it: groff through ps2pdf (which
// spaces glyphs out with character and word spacing), every word its own run, every line one run,
// and cairo with its chords in a smaller bold face. The PDFs are checked in beside their generator
// (data/make-hymn-charts.py); each must read as the same chart.
#include "charts/ChartPdf.h"
#include "charts/ChartPrinters.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

namespace selvy::charts {
namespace {

namespace fs = std::filesystem;

TEST(ChartPdfProducers, EveryProducersHymnPutsEachChordOnItsWordUnderItsSections)
{
    // "I [G]once" and "now I [G]see": a one-letter word stays apart from the next; "a [Em]wretch"
    // and "[D]a love": chords over and after a one-letter word; "di[G]vine" inside a word.
    const std::string body = "{Verse 1}\n"
                             "[G]Amazing grace how [C]sweet the [G]sound\n"
                             "That saved a [Em]wretch like [D]me\n"
                             "I [G]once was lost but [C]now am [G]found\n"
                             "Was blind but [D]now I [G]see\n"
                             "{Chorus}\n"
                             "[C]Grace, so [G]free\n"
                             "[Em]I am found in [D]a love di[G]vine";
    const std::vector<ChartSectionCue> cues = {{"Verse 1", ""}, {"Chorus", ""}};
    for (const char* name : {"hymn-groff-times.pdf", "hymn-groff-helvetica.pdf", "hymn-groff-courier.pdf", "hymn-word-runs.pdf",
                             "hymn-line-runs.pdf", "hymn-cairo.pdf"}) {
        const auto chart = parsePDF(fs::path(KESTROVA_SOURCE_DIR) / "tests/charts/data" / name);
        ASSERT_TRUE(chart) << name;
        EXPECT_EQ(chart->format, ChartFormat::chartPro) << name;
        EXPECT_EQ(chart->title, std::optional<std::string>("Amazing Grace")) << name;
        EXPECT_EQ(chart->artist, std::optional<std::string>("North Choir")) << name << ": a blank drawn away is none";
        EXPECT_EQ(chart->key, std::optional<std::string>("G")) << name;
        EXPECT_EQ(chart->body, body) << name;
        EXPECT_EQ(chart->sectionCues, cues) << name;
        EXPECT_TRUE(chart->warnings.empty()) << name << ": " << testing::PrintToString(chart->warnings);
    }
}

}  // namespace
}  // namespace selvy::charts
