// `kestrova lyrics import`: a chart file into a job draft's lyric lanes from the command line.
#include "support/CliRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

// Runs the command-line tool as a separate process on a small song draft and checks its exit code,
// its two output streams and the bytes left on disk. Each test starts from a fresh fixture whose
// draft has two sections and one lane. A test writes a chart, passes it to the tool through the
// fixture, then parses either standard output or the draft file. The saved original bytes show
// whether a run touched the draft.
class LyricsImportCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(userLibrary);
        // The section names and beats here decide the expected results: Verse at 0 and Chorus at 8
        // set the song order, and there is no Bridge. Key and title are empty and the tempo is
        // 100, so an import that fills or replaces them is visible.
        json draft{{"sourceFolder", "file:///stems/"},
                   {"alsURL", "file:///stems/Song.als"},
                   {"meta", {{"title", ""}, {"artist", ""}, {"key", ""}, {"bpm", 100.0}, {"timeSig", "4:4"}}},
                   {"loaded", true}, {"isManual", true}, {"stems", json::array()}, {"noShift", json::array()},
                   {"trackRenames", json::object()}, {"returns", json::array()}, {"trackReturns", json::object()},
                   {"osc", ""},
                   {"textTracks", {{{"id", "6F1F1C1A-0000-4000-8000-000000000001"}, {"name", "Vocals"},
                                    {"body", "{Verse}\nold\n{Chorus}\nold"}, {"strip", true}, {"lineBeats", {0.0, 8.0}},
                                    {"stops", json::array()}}}},
                   {"sectionNames", {"Verse", "Chorus"}}, {"sectionBeats", {0.0, 8.0}}, {"sectionNotes", {"", ""}},
                   {"sectionColors", {"", ""}}, {"sectionCueOn", {true, true}}, {"perfCues", json::array()},
                   {"loopGuideCues", json::array()}, {"jumpGuideCues", json::array()},
                   {"countInSectionsDuringPlayback", true}, {"countInOn", false}, {"countInBars", 1},
                   {"countInBeforeSong", true}, {"meterChanges", json::array()}, {"tempoPoints", json::array()},
                   {"warpMarkers", json::array()}, {"warpModes", json::object()}, {"guideCues", json::array()},
                   {"guideCuesLoaded", false}, {"clickMutes", json::object()}, {"customLanes", json::array()},
                   {"guideVoice", ""}};
        test::writeBytes(job, draft.dump());
        // Read back from disk so that later comparisons are file bytes against file bytes.
        original = test::readBytes(job);
    }

    // The draft path always comes first, and the caller's text is pasted in unquoted, so paths
    // inside it must already have gone through test::q. HOME and the user library both point into
    // the temporary directory.
    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova("lyrics import " + test::q(job) + " " + arguments + " --user-library " + test::q(userLibrary),
                              "HOME=" + test::q(dir.path()) + " ");
    }

    fs::path chart(const std::string& name, const std::string& text)
    {
        test::writeBytes(dir / name, text);
        return dir / name;
    }

    // Must stay declared before the two paths below, whose initialisers use it.
    test::TempDir dir;
    fs::path userLibrary = dir / "User Library";
    fs::path job = dir / "job.json";
    std::string original;
};

// Chorus comes before Verse here, the reverse of the draft, and Bridge has no match there. The
// CRLF line ends must come out as plain newlines in the lane body.
const std::string kChart = "Shine | Some Band | Key: Em | 72 bpm | 6/8\r\n{Chorus}\r\n[G]Shine on\r\n{Verse}\r\n[C]Morning\r\n"
                           "{Bridge}\r\n[D]Higher";

}  // namespace

TEST_F(LyricsImportCommand, PrintsTheDraftWithTheChartInTheTickedLaneInSongOrder)
{
    const auto result = cli(test::q(chart("Shine.txt", kChart)));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json draft = json::parse(result.out);
    ASSERT_EQ(draft["textTracks"].size(), 1u) << "no lane keeps chords, so the first lane is filled";
    EXPECT_EQ(draft["textTracks"][0]["body"], "{Verse}\n[C]Morning\n{Chorus}\n[G]Shine on");
    EXPECT_EQ(draft["textTracks"][0]["lineBeats"], json::array({0.0, 8.0})) << "two lines for two lines";
    EXPECT_EQ(draft["meta"]["title"], "Shine");
    EXPECT_EQ(draft["meta"]["bpm"], 72.0);
    EXPECT_EQ(draft["meta"]["timeSig"], "6:8");
    EXPECT_EQ(draft["meta"]["key"], "Emin");
    // An unmatched section is only a warning: the exit code is still 0, and its line "Higher" is
    // missing from the body expected above.
    EXPECT_NE(result.err.find("Bridge"), std::string::npos) << "the section the song lacks is named: " << result.err;
    EXPECT_EQ(test::readBytes(job), original) << "without --write the draft stays as it was";
}

TEST_F(LyricsImportCommand, WritesTheNamedLanesAtomicallyAndKeepsWhatItIsAskedTo)
{
    // Numbers is not in the draft, so it must be added after Vocals, at index 1, although it is
    // named first.
    const auto result = cli(test::q(chart("Shine.txt", kChart)) + " --lane Numbers --lane Vocals --keep-song-info --write");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With --write, standard output carries a report instead of the draft, so the draft is read
    // from the file.
    const json report = json::parse(result.out);
    EXPECT_EQ(report["written"], true);
    // The extra parentheses stop the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(report["selectedLane"], (json{{"index", 0}, {"name", "Vocals"}}));
    const json draft = json::parse(test::readBytes(job));
    ASSERT_EQ(draft["textTracks"].size(), 2u);
    EXPECT_EQ(draft["textTracks"][1]["name"], "Numbers");
    EXPECT_EQ(draft["textTracks"][1]["strip"], false);
    EXPECT_EQ(draft["textTracks"][1]["body"], draft["textTracks"][0]["body"]);
    EXPECT_EQ(draft["meta"]["bpm"], 100.0);
    EXPECT_EQ(draft["meta"]["title"], "Shine") << "an empty title is filled whatever is kept";
    EXPECT_TRUE(fs::is_regular_file(job));
}

TEST_F(LyricsImportCommand, AnUnusableChartSaysWhyAndLeavesTheDraftAlone)
{
    struct Case {
        const char* label;
        fs::path chart;
        std::string message;
    };
    // The first text ends in a lone E9 byte, which in UTF-8 opens a three-byte sequence and so is
    // invalid by itself.
    const std::vector<Case> cases = {
        {"a text that is not UTF-8", chart("Caf\u00e9.txt", "{Verse}\nCaf\xe9"),
         "Couldn\u2019t read that chart: Couldn\u2019t read \u201c" "Caf\u00e9.txt\u201d."},
        {"a damaged PDF", chart("Broken.PDF", "%PDF-1.4 nothing"),
         "Couldn\u2019t read that chart: Couldn\u2019t open \u201c" "Broken.PDF\u201d as a PDF."},
        {"a chart without words", chart("Blank.txt", " \n\n"),
         "Couldn\u2019t read that chart: No lyrics or chords were found in that chart. Scanned/image-only PDFs can\u2019t be "
         "imported."}};
    for (const Case& c : cases) {
        // Passing --write matters: without it an unchanged draft would prove nothing about the
        // refusal.
        const auto result = cli(test::q(c.chart) + " --write");
        EXPECT_EQ(result.exitCode, 1) << c.label;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.label << ": " << result.err;
        EXPECT_EQ(test::readBytes(job), original) << c.label;
    }
    // The chart is good this time, so the lane name alone causes the failure, and it gives exit
    // code 2 where an unusable chart gives 1.
    const auto unknownLane = cli(test::q(chart("Shine.txt", kChart)) + " --lane Bass --write");
    EXPECT_EQ(unknownLane.exitCode, 2) << unknownLane.err;
    EXPECT_EQ(test::readBytes(job), original);
}

}  // namespace selvy
