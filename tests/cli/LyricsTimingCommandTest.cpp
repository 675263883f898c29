// `kestrova lyrics timing`: a lane's rows as the timing sheet opens them, with beats, bars and
// pickups, the tempo and meter taken from a stem-folder song's job or a download's own set.
#include "fixtures/DownloadFixture.h"
#include "support/CliRun.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kUuid = "6F1A9C3E-2B4D-4E8F-9A1B-3C5D7E9F0A2B";

// `lineBeats` runs alongside the body's lines with the {Section} headers left out, so
// "{Verse}\na\nb" takes two entries. An empty line takes an entry too, and null stands for a line
// that has no place yet.
json laneJSON(const std::string& name, const std::string& body, const json& lineBeats, const json& stops = json::array())
{
    return {{"id", kUuid}, {"name", name}, {"body", body}, {"strip", false}, {"lineBeats", lineBeats}, {"stops", stops}};
}

/// A song's draft: a stem-folder song at `folder` (`manual`) or the download whose set is `set`,
/// 120 bpm in 4/4 with a Verse at 0 and a Chorus at 8.
json draftJSON(bool manual, const fs::path& folder, const fs::path& set, const json& lanes)
{
    // nlohmann::json reads a braced list made up of pairs led by a string as an object, and other
    // lists as arrays. The one-entry lists below are spelled json::array, which leaves no doubt
    // about their shape.
    return {{"sourceFolder", test::fileURL(folder, true)},
            {"alsURL", test::fileURL(set)},
            {"meta", {{"title", "Evening"}, {"artist", ""}, {"key", ""}, {"bpm", 120.0}, {"timeSig", "4:4"}}},
            {"loaded", true}, {"isManual", manual}, {"stems", json::array()}, {"noShift", json::array()},
            {"trackRenames", json::object()}, {"returns", json::array()}, {"trackReturns", json::object()}, {"osc", ""},
            {"textTracks", lanes}, {"sectionNames", {"Verse", "Chorus"}}, {"sectionBeats", {0.0, 8.0}},
            {"sectionNotes", {"", ""}}, {"sectionColors", {"", ""}}, {"sectionCueOn", {true, true}},
            {"perfCues", json::array()}, {"loopGuideCues", json::array()}, {"jumpGuideCues", json::array()},
            {"countInSectionsDuringPlayback", true}, {"countInOn", false}, {"countInBars", 1}, {"countInBeforeSong", true},
            {"meterChanges", json::array({{{"id", kUuid}, {"beat", 4.0}, {"num", 3}, {"den", 4}}})},
            {"tempoPoints", json::array({{{"id", kUuid}, {"beat", 0.0}, {"bpm", 120.0}}})},
            {"warpMarkers", json::array()}, {"warpModes", json::object()}, {"guideCues", json::array()},
            {"guideCuesLoaded", false}, {"clickMutes", json::object()}, {"customLanes", json::array()}, {"guideVoice", ""}};
}

// `beat` and `bar` are json rather than a number and a string, so that a line without a place can
// be expected as null in both.
json row(const std::string& section, const std::string& text, bool blank, const json& beat, const json& bar, bool pickup = false)
{
    return {{"section", section}, {"text", text}, {"blank", blank}, {"beat", beat}, {"bar", bar}, {"pickup", pickup}};
}

class LyricsTimingCommand : public ::testing::Test {
protected:
    // Each call overwrites the same job.json, so a test with several drafts has to run the command
    // on one before it writes the next.
    fs::path writeDraft(const json& draft)
    {
        const fs::path file = dir / "job.json";
        test::writeBytes(file, draft.dump());
        return file;
    }
    test::RunResult timing(const std::string& arguments) { return test::kestrova("lyrics timing " + arguments, "HOME=" + test::q(dir.path()) + " "); }

    test::TempDir dir;
};

}  // namespace

TEST_F(LyricsTimingCommand, PrintsTheNamedLanesRowsAsTheSheetOpensThemAndWritesNothing)
{
    const fs::path stems = dir / "Evening stems";
    // One real recording keeps the folder from being reported as holding no audio, which would
    // break the empty stderr expected below.
    test::writeTone(stems / "Bass.wav");
    // An old-form lane: its empty line holds the beat of a stop. The job's own meter turns 3/4 at beat 4.
    const json lanes = json::array({laneJSON("Numbers +LYRICS [tiny]", "{Verse}\n1", json::array({0.0})),
                                    laneJSON("Lyrics +LYRICS [top+2] [small]", "{Verse}\na\n\nb\n{Chorus}\n[>] c\nd",
                                             json::array({0.0, 4.0, 5.0, 7.75, nullptr}))});
    // The set named here is never made. With `manual` true that must not bring a warning, unlike
    // for the download with a missing set further down.
    const fs::path draft = writeDraft(draftJSON(true, stems, dir / "none.als", lanes));
    const std::string before = test::readBytes(draft);

    // `--lane` gets the name without its +LYRICS and bracketed tags and must find the second lane,
    // so simply taking the first would fail.
    const test::RunResult result = timing(test::q(draft) + " --lane Lyrics");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Bar 1 is 4/4 and covers beats 0 to 4; from there bars are three beats long, so bar 2 starts
    // at 4 and bar 3 at 7. Beat 5 is therefore 2.2, and 7.75 lies 0.75 into the first beat of bar
    // 3, written 3.1.75. The "[>]" leaves the text and becomes `pickup`.
    const json expected{{"lane", "Lyrics +LYRICS [top+2] [small]"},
                        {"rows", json::array({row("Verse", "a", false, 0.0, "1.1"), row("Verse", "", true, 4.0, "2.1"),
                                              row("Verse", "b", false, 5.0, "2.2"), row("Chorus", "c", false, 7.75, "3.1.75", true),
                                              row("Chorus", "d", false, nullptr, nullptr)})}};
    EXPECT_EQ(json::parse(result.out), expected);
    EXPECT_EQ(test::readBytes(draft), before);
}

TEST_F(LyricsTimingCommand, TakesADownloadsTempoAndMeterFromItsOwnSet)
{
    // The download turns 6/8 at beat 8; the job's own 3/4 change is no download's.
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    const json lanes = json::array({laneJSON("Lyrics +LYRICS", "{Verse}\na\nb", json::array({8.0, 9.0}))});
    const test::RunResult result = timing(test::q(writeDraft(draftJSON(false, download.folder, download.set, lanes))));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const json rows = json::parse(result.out)["rows"];
    ASSERT_EQ(rows.size(), 2u);
    // Two 4/4 bars fill beats 0 to 8, so beat 8 opens bar 3. Under the draft's 3/4 change it would
    // be the second beat of the bar that starts at 7, and read 3.2.
    EXPECT_EQ(rows[0]["bar"], "3.1");
    // A beat is a quarter note and 6/8 counts eighths, so one beat further is two counts further.
    // If the set's change were missed, plain 4/4 would give 3.2.
    EXPECT_EQ(rows[1]["bar"], "3.3");
}

TEST_F(LyricsTimingCommand, NamesAMissingSetAndStemsFolderAndStillPrintsTheRows)
{
    const json lanes = json::array({laneJSON("Lyrics +LYRICS", "{Verse}\na", json::array({4.0}))});
    const fs::path set = dir / "Gone" / "MultiTrack.als";
    // The draft's source folder and the set's parent are the same missing folder, and the stems
    // are looked for in MultiTracks below it. Both problems are only warnings, so the exit code
    // stays 0.
    const test::RunResult result = timing(test::q(writeDraft(draftJSON(false, set.parent_path(), set, lanes))));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("\u201c" + set.string() + "\u201d cannot be read"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("The stems folder \u201c" + (set.parent_path() / "MultiTracks").string() + "\u201d is missing."),
              std::string::npos)
        << result.err;
    // Beat 4 opens bar 2 in plain 4/4 and also with the draft's change at beat 4, so this row
    // holds whichever meter is used.
    EXPECT_EQ(json::parse(result.out)["rows"], json::array({row("Verse", "a", false, 4.0, "2.1")}));
}

TEST_F(LyricsTimingCommand, SaysWhenAStemsFolderHoldsNoAudio)
{
    const fs::path stems = dir / "Stems";
    test::writeBytes(stems / "notes.txt", "no audio");
    test::writeTone(stems / "Click.wav");  // the preview's skip words leave the click out
    const json lanes = json::array({laneJSON("Lyrics +LYRICS", "{Verse}\na", json::array())});
    const test::RunResult result = timing(test::q(writeDraft(draftJSON(true, stems, dir / "none.als", lanes))));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // All of stderr is compared, so neither the text file nor the absent set may add a line of its
    // own.
    EXPECT_EQ(result.err, "The stems folder \u201c" + stems.string() + "\u201d holds no audio to play.\n");
}

TEST_F(LyricsTimingCommand, FailsOnAnUnknownLaneASongWithoutLanesAndAnUnreadableDraft)
{
    const fs::path stems = dir / "Stems";
    test::writeTone(stems / "Bass.wav");
    const json lanes = json::array({laneJSON("Lyrics +LYRICS", "{Verse}\na", json::array())});
    const test::RunResult unknown = timing(test::q(writeDraft(draftJSON(true, stems, dir / "none.als", lanes))) + " --lane Chords");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "The song has no lyric lane \u201cChords\u201d. Its lanes: \u201cLyrics +LYRICS\u201d\n");
    // A wrong lane name must not fall back on another lane, so no rows are printed for a caller to
    // mistake for the ones it asked for.
    EXPECT_EQ(unknown.out, "");

    const test::RunResult laneless = timing(test::q(writeDraft(draftJSON(true, stems, dir / "none.als", json::array()))));
    EXPECT_EQ(laneless.exitCode, 1);
    EXPECT_EQ(laneless.err, "The song has no lyric lanes to time.\n");

    test::writeBytes(dir / "job.json", "{");
    const test::RunResult unreadable = timing(test::q(dir / "job.json"));
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.err.find("is no job draft Kestrova can read"), std::string::npos) << unreadable.err;

    // Leaving out the draft is a mistake in the command line and gives 2, while a draft or lane
    // that cannot be used gives 1.
    EXPECT_EQ(timing("").exitCode, 2);
}

}  // namespace selvy
