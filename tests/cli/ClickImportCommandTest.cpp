// `kestrova click import`: a stem-folder song's tempo from its click recording, written into
// its draft (only the click's fields), bar 1 on a chosen hit or restored, and the refusals that
// leave the draft as it was.
#include "fixtures/AudioFixtures.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Stands as the id of both the meter change and the tempo point below, so a whole draft can be
// compared without ids that differ from run to run.
constexpr const char* kClickDraftUuid = "0B7E5A2C-9D31-4F6A-8C2E-5A1B3D7F9E04";

/// A stem-folder song at 100 bpm in 4/4 with one section and one meter change.
json clickDraftJSON(const fs::path& folder, bool manual = true)
{
    // Lists of objects go through json::array, because nlohmann reads a bare brace list of
    // string-keyed pairs as one object. The bpm of 100 differs from the 120 of the recorded clicks
    // on purpose of the checks: an import that wrote no tempo would still read 100. In 4/4 the
    // meter change at beat 16 falls after four whole bars.
    return {{"sourceFolder", test::fileURL(folder, true)},
            {"alsURL", test::fileURL(folder / "none.als")},
            {"meta", {{"title", "Evening"}, {"artist", ""}, {"key", ""}, {"bpm", 100.0}, {"timeSig", "4:4"}}},
            {"loaded", true}, {"isManual", manual}, {"stems", json::array({"Bass"})}, {"noShift", json::array()},
            {"trackRenames", json::object()}, {"returns", json::array()}, {"trackReturns", json::object()}, {"osc", ""},
            {"textTracks", json::array()}, {"sectionNames", {"VERSE"}}, {"sectionBeats", {8.0}},
            {"sectionNotes", {""}}, {"sectionColors", {""}}, {"sectionCueOn", {true}},
            {"perfCues", json::array()}, {"loopGuideCues", json::array()}, {"jumpGuideCues", json::array()},
            {"countInSectionsDuringPlayback", true}, {"countInOn", false}, {"countInBars", 1}, {"countInBeforeSong", true},
            {"meterChanges", json::array({{{"id", kClickDraftUuid}, {"beat", 16.0}, {"num", 3}, {"den", 4}}})},
            {"tempoPoints", json::array({{{"id", kClickDraftUuid}, {"beat", 0.0}, {"bpm", 100.0}}})},
            {"warpMarkers", json::array()}, {"warpModes", json::object()}, {"guideCues", json::array()},
            {"guideCuesLoaded", false}, {"clickMutes", json::object()}, {"customLanes", json::array()}, {"guideVoice", ""}};
}

class ClickImportCommand : public ::testing::Test {
protected:
    // Builds the state every test starts from: a valid recording and a draft at 100 bpm. The draft
    // lies beside the stems folder, not in it, and a test may replace either file before it calls
    // import.
    void SetUp() override
    {
        // Twelve clicks at 120 bpm from 0 s: hits 1 and 2 are the count-off.
        click = dir / "stems" / "Click.wav";
        fixtures::writeAudio(click, fixtures::clicks(6, TempoMap::constant(120)));
        draft = dir / "job.json";
        test::writeBytes(draft, clickDraftJSON(dir / "stems").dump());
    }
    // Reads the click and draft members at the time of the call, so a test can point click at
    // another file first. The options go in unquoted, which lets one string carry several of them,
    // and HOME is set to the test's own temporary folder.
    test::RunResult import(const std::string& options)
    {
        return test::kestrova("click import " + test::q(click) + " --job " + test::q(draft) + " " + options,
                              "HOME=" + test::q(dir.path()) + " ");
    }
    json readDraft() const { return json::parse(test::readBytes(draft)); }

    test::TempDir dir;
    fs::path click;
    fs::path draft;
};

}  // namespace

TEST_F(ClickImportCommand, PutsBarOneOnTheChosenHitAndWritesOnlyTheClickFields)
{
    // Taken before the import, because the command rewrites the same file and the last check needs
    // the old fields.
    const json before = readDraft();
    const test::RunResult result = import("--bar1-hit 3 --nudge 0.0195");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json out = json::parse(result.out);
    EXPECT_EQ(out["hits"], 12);
    EXPECT_DOUBLE_EQ(out["bpm"].get<double>(), 120);
    // At 120 bpm the hits are 0.5 s apart, so hit 3 lies at 1.0 s and the nudge of 0.0195 moves
    // bar 1 to 1.0195 s. The tolerance of 2 ms is well below the nudge, so a lost nudge fails.
    EXPECT_NEAR(out["audioStartSec"].get<double>(), 1.0195, 0.002);
    ASSERT_EQ(out["tempoPoints"].size(), 1u);
    EXPECT_DOUBLE_EQ(out["tempoPoints"][0]["bpm"].get<double>(), 120);
    EXPECT_TRUE(out["warpMarkers"].empty());

    json after = readDraft();
    EXPECT_EQ(after["clickImportURL"], test::fileURL(click));
    EXPECT_NEAR(after["audioStartSec"].get<double>(), 1.0195, 0.002);
    EXPECT_DOUBLE_EQ(after["meta"]["bpm"].get<double>(), 120);
    // Every other field is as it was.
    for (const char* key : {"clickImportURL", "audioStartSec", "tempoPoints", "warpMarkers"}) {
        after.erase(key);
    }
    // The song's tempo sits inside meta, so it is put back to 100 instead of erased; that way the
    // title, key and time signature beside it are still compared.
    after["meta"]["bpm"] = 100.0;
    json expected = before;
    // The starting draft has no clickImportURL or audioStartSec, so just the two lists it does
    // hold are taken out to match.
    expected.erase("tempoPoints");
    expected.erase("warpMarkers");
    EXPECT_EQ(after, expected);
}

TEST_F(ClickImportCommand, NormalisesToOneTempoWithWarpMarkersAndRestoresBarOneLater)
{
    const test::RunResult first = import("--bar1-hit 3 --nudge 0.0195 --normalize 121.5 --subdivision eighth");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const json out = json::parse(first.out);
    EXPECT_DOUBLE_EQ(out["bpm"].get<double>(), 121.5);
    EXPECT_TRUE(out["tempoPoints"].empty());
    // Of the 12 hits, the two before bar 1 get no marker, which leaves 10. Read as eighths,
    // neighbouring hits are half a beat apart, so the second marker is at beat 0.5; read as
    // quarters it would be at beat 1.
    ASSERT_EQ(out["warpMarkers"].size(), 10u);
    EXPECT_DOUBLE_EQ(out["warpMarkers"][1]["beat"].get<double>(), 0.5);
    EXPECT_TRUE(readDraft()["tempoPoints"].empty());

    // Imported again without a hit: bar 1 stays where it was applied.
    const test::RunResult again = import("");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NEAR(json::parse(again.out)["audioStartSec"].get<double>(), 1.0195, 0.002);
}

TEST_F(ClickImportCommand, RefusalsLeaveTheDraftAsItWas)
{
    // Kept as raw bytes and not as parsed JSON, so a refusal that rewrote the draft with the same
    // values in another layout would fail too.
    const std::string before = test::readBytes(draft);
    struct Refusal {
        std::string label;
        std::string options;
        int exitCode;
        std::string says;
    };
    const fs::path silent = dir / "silent.wav";
    fixtures::writeAudio(silent, fixtures::silence(2));
    const fs::path stereoSix = dir / "six.wav";
    fixtures::writeAudio(stereoSix, fixtures::silence(0.2, 8000, 6));
    const fs::path text = dir / "text.wav";
    test::writeBytes(text, "no audio");
    // The limits are tried from just outside: hit 13 of 12, and 401 against a top of 400. Hit 12
    // does exist but leaves a single click from bar 1 on, too few for a tempo, and that exits with
    // 1 where the option values themselves are refused with 2.
    for (const Refusal& refusal : std::vector<Refusal>{
             {"a hit past the last", "--bar1-hit 13", 2, "past the last hit"},
             {"a steady tempo out of range", "--normalize 401", 2, "20 to 400"},
             {"bar 1 on the last hit", "--bar1-hit 12", 1, "fewer than two clicks"},
             {"a nudge of a second", "--nudge 1", 2, "--nudge"},
         }) {
        const test::RunResult result = import(refusal.options);
        EXPECT_EQ(result.exitCode, refusal.exitCode) << refusal.label << ": " << result.err;
        EXPECT_NE(result.err.find(refusal.says), std::string::npos) << refusal.label << ": " << result.err;
        EXPECT_EQ(test::readBytes(draft), before) << refusal.label;
    }
    for (const fs::path& bad : {silent, stereoSix, text}) {
        // import reads this member, so the assignment is what hands the bad recording to the
        // command. The message must then name that path.
        click = bad;
        const test::RunResult result = import("");
        EXPECT_EQ(result.exitCode, 1) << bad << ": " << result.err;
        EXPECT_NE(result.err.find(bad.string()), std::string::npos) << result.err;
        EXPECT_EQ(test::readBytes(draft), before) << bad;
    }
}

TEST_F(ClickImportCommand, ADownloadedSongsDraftIsRefused)
{
    // The recording stays the good one from SetUp and isManual alone changes, so the refusal can
    // come from nothing but the draft; the message has to name the draft's path.
    test::writeBytes(draft, clickDraftJSON(dir / "stems", false).dump());
    const std::string before = test::readBytes(draft);
    const test::RunResult result = import("");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(draft.string()), std::string::npos) << result.err;
    EXPECT_EQ(test::readBytes(draft), before);
}

}  // namespace selvy
