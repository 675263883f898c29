// A rename that the machine stops part way through `kestrova library rename`, and the command
// that runs next: `library list`, `library rename`, `library restore` or `apply` finishes it
// first, so the song is listed, plays its own stems and keeps its own backup and card.
#include "library/SongBackup.h"
#include "support/ApplyDrafts.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/StemLinks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// The song "Quiet Hymn" by Hollow Choir with three stems, edited once (so its backup holds the
/// set as built) and tagged "opener" and "slow"; the library as it then is can be put back
/// before each stop.
class StoppedRename : public test::BuiltEveningSong {
protected:
    void SetUp() override
    {
        test::BuiltEveningSong::SetUp();
        for (const char* part : {"Bass", "Keys", "Pad"}) test::writeTone(dir / "Stems" / "Quiet Hymn" / (std::string(part) + ".wav"));
        const auto result = cli("build " + test::q(dir / "Stems" / "Quiet Hymn") + " --library " + test::q(library()) +
                                " --title 'Quiet Hymn' --artist 'Hollow Choir' --bpm 72");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        hymn = nlohmann::json::parse(result.out)["set"].get<std::string>();
        built = test::gunzipFile(hymn);
        const nlohmann::json applied = applyEdited(hymn, [](nlohmann::json& draft) {
            draft["sectionNames"] = {"Intro", "Verse"};
            draft["sectionBeats"] = {0, 8};
            draft["sectionNotes"] = {"", ""};
            draft["sectionColors"] = {"", ""};
            draft["sectionCueOn"] = {true, true};
            draft["tags"] = {"opener", "slow"};
        });
        ASSERT_TRUE(applied.value("backupMade", false)) << applied;
        backup = test::readBytes(SongBackup::url(hymn));
    }

    fs::path library() const { return dir / "Library"; }

    /// Keeps the library as it is now, to be put back by `putBack`.
    void keep()
    {
        ASSERT_EQ(std::system(("cp -a " + test::q(library()) + " " + test::q(dir / "Kept")).c_str()), 0);
    }

    void putBack()
    {
        fs::remove_all(library());
        ASSERT_EQ(std::system(("cp -a " + test::q(dir / "Kept") + " " + test::q(library())).c_str()), 0);
    }

    /// The plan of the rename `options` of the song, as `--dry-run` prints it.
    nlohmann::json planOf(const std::string& options)
    {
        const auto dry = cli("library rename " + test::q(hymn) + " " + options + " --dry-run");
        EXPECT_EQ(dry.exitCode, 0) << dry.err;
        return nlohmann::json::parse(dry.out, nullptr, false);
    }

    /// `library rename` of the song with `options`, the machine stopping at file step `step`
    /// (0 is the first move). False when the rename ran to its end before that step.
    bool renameStoppingAt(const std::string& options, int step)
    {
        const auto run = test::kestrova("library rename " + test::q(hymn) + " " + options + " --user-library " + test::q(userLibrary),
                                        "HOME=" + test::q(dir.path()) + " SELVYCORE_STOP_RENAME_AT_STEP=" + std::to_string(step) + " ");
        if (run.exitCode == 0) return false;
        EXPECT_TRUE(run.exitCode == -1 || run.exitCode == 128 + 9) << "stopped as by a power cut: " << run.exitCode << run.err;
        return true;
    }

    /// The song cards in `folder`.
    static std::vector<std::string> cardsIn(const fs::path& folder)
    {
        std::vector<std::string> cards;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().ends_with(".selvycore.json")) cards.push_back(entry.path().filename().string());
        return cards;
    }

    /// Every entry below the library whose name is hidden ("." first), the backup records of the
    /// song folders apart.
    std::vector<std::string> hiddenEntries() const
    {
        std::vector<std::string> hidden;
        for (const std::string& path : test::treeOf(library())) {
            const std::string name = fs::path(path).filename().string();
            if (name.starts_with(".") && name != ".selvycore-backups") hidden.push_back(path);
        }
        return hidden;
    }

    /// The song as the library lists it, finished at `finalSet`: listed there alone, every clip
    /// playing one of its own stems, its own backup beside the set, and one card, its tags kept.
    void expectWholeAt(const fs::path& finalSet, bool checkWithLive = true)
    {
        ASSERT_TRUE(fs::is_regular_file(finalSet)) << test::treeListing(library()).size();
        const auto listed = cli("library list " + test::q(library()));
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::vector<std::string> sets;
        const nlohmann::json printed = nlohmann::json::parse(listed.out);
        for (const nlohmann::json& song : printed["songs"]) sets.push_back(song.value("set", ""));
        EXPECT_NE(std::find(sets.begin(), sets.end(), finalSet.string()), sets.end()) << listed.out;
        EXPECT_EQ(sets.size(), 2u) << "Evening and Quiet Hymn, each once: " << listed.out;
        EXPECT_EQ(test::clipsPlayingNothing(finalSet), std::vector<std::string>{});
        const std::string xml = test::gunzipFile(finalSet);
        EXPECT_EQ(xml.find((hymn.parent_path() / "_MultiTracks").string() + "/"), std::string::npos) << "no link into the old folder";
        EXPECT_TRUE(test::readBytes(SongBackup::url(finalSet)) == backup) << "the song's own backup, the set as built";
        EXPECT_EQ(cardsIn(finalSet.parent_path()), std::vector<std::string>{finalSet.stem().string() + ".selvycore.json"});
        const nlohmann::json card = nlohmann::json::parse(test::readBytes(finalSet.parent_path() / (finalSet.stem().string() + ".selvycore.json")));
        EXPECT_EQ(card.value("tags", nlohmann::json()), nlohmann::json({"opener", "slow"}));
        EXPECT_EQ(hiddenEntries(), std::vector<std::string>{}) << "no file left under a hidden name, no record left";
        if (checkWithLive) test::expectLive12Opens(finalSet);
    }

    fs::path hymn;
    std::string built;
    std::string backup;
};

/// A rename, and the command run after the machine stopped it.
struct StopCase {
    const char* label;
    const char* options;  ///< `library rename` options
    const char* command;  ///< "list", "rename", "restore" or "apply"
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

}  // namespace

class StoppedRenameThenCommand : public StoppedRename, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedRenameThenCommand, LeavesTheSongListedPlayingItsOwnStemsWithItsOwnBackupAndCard)
{
    const StopCase& c = GetParam();
    const nlohmann::json plan = planOf(c.options);
    ASSERT_TRUE(plan.is_object());
    const fs::path finalSet = plan["finalSet"].get<std::string>();
    ASSERT_NE(finalSet, hymn);
    // The draft the Song Editor had open before the rename.
    const auto job = cli("library job " + test::q(hymn));
    ASSERT_EQ(job.exitCode, 0) << job.err;
    nlohmann::json draft = nlohmann::json::parse(job.out);
    draft["sectionNames"] = {"Intro", "Bridge"};
    const fs::path draftFile = dir / "draft.json";
    test::writeBytes(draftFile, draft.dump());
    keep();

    int stops = 0;
    for (int step = 0;; ++step) {
        SCOPED_TRACE("stopped at file step " + std::to_string(step));
        putBack();
        if (!renameStoppingAt(c.options, step)) break;
        ++stops;
        for (const std::string& path : test::treeOf(library()))
            EXPECT_FALSE(fs::path(path).filename().string().starts_with(".rename-"))
                << path << ": a volume that tells letter case apart renames in one step";

        const std::string command = c.command;
        if (command == "list") {
            const auto listed = cli("library list " + test::q(library()));
            EXPECT_EQ(listed.exitCode, 0) << listed.err;
        } else if (command == "rename") {
            const auto again = cli("library rename " + test::q(hymn) + " " + c.options);
            EXPECT_EQ(again.exitCode, 0) << again.err << again.out;
        } else if (command == "restore") {
            const auto [restored, line] = restore(library(), hymn);
            EXPECT_EQ(restored, 0) << line;
            ASSERT_TRUE(fs::is_regular_file(finalSet));
            EXPECT_TRUE(test::gunzipFile(finalSet) == test::withStemsRenamed(built, hymn, finalSet)) << "the set as built, playing the renamed stems";
        } else {
            const auto applied = cli("apply " + test::q(draftFile));
            EXPECT_EQ(applied.exitCode, 0) << applied.err;
            const nlohmann::json printed = nlohmann::json::parse(applied.out, nullptr, false);
            EXPECT_EQ(printed.is_object() ? printed.value("set", "") : "", finalSet.string()) << "the edit went into the renamed set";
        }
        // The set the rewrite writes is the same at every step: Live's check runs on the first.
        expectWholeAt(finalSet, stops == 1);
        if (HasFailure()) break;
    }
    EXPECT_GE(stops, 6) << "every move of the stems, backup, set, card and folder";
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedRenameThenCommand,
    ::testing::Values(StopCase{"letter case then list", "--title 'quiet hymn'", "list"},
                      StopCase{"letter case then the same rename", "--title 'quiet hymn'", "rename"},
                      StopCase{"letter case then restore", "--title 'quiet hymn'", "restore"},
                      StopCase{"letter case then apply", "--title 'quiet hymn'", "apply"},
                      StopCase{"new title then list", "--title 'Quiet Psalm'", "list"},
                      StopCase{"new title then the same rename", "--title 'Quiet Psalm'", "rename"},
                      StopCase{"new title then restore", "--title 'Quiet Psalm'", "restore"},
                      StopCase{"new title then apply", "--title 'Quiet Psalm'", "apply"}),
    test::LabelName{});

// A copy of the backup made in a file manager ("… (copy).als.bak") beside the song's own, and a
// rename stopped after the backup moved but before the set did: the restore brings back the
// set as built from the song's own backup, the rename run again ends the rename, and the copy
// is kept as it was.
TEST_F(StoppedRename, AFileManagersCopyOfTheBackupNeverBlocksARenameNorPosesAsTheBackup)
{
    const fs::path copy = hymn.parent_path() / "Quiet Hymn - HC (copy).als.bak";
    fs::copy_file(SongBackup::url(hymn), copy);
    const nlohmann::json plan = planOf("--title 'Quiet Psalm'");
    const fs::path finalSet = plan["finalSet"].get<std::string>();
    const fs::path oldBackupMoved = hymn.parent_path() / (finalSet.stem().string() + ".als.bak");
    keep();

    bool reached = false;
    for (int step = 0; !reached; ++step) {
        putBack();
        ASSERT_TRUE(renameStoppingAt("--title 'Quiet Psalm'", step)) << "the backup moves before the set";
        reached = fs::exists(oldBackupMoved) && fs::exists(hymn);
    }
    const auto [restored, line] = restore(library(), hymn);
    EXPECT_EQ(restored, 0) << line;
    EXPECT_EQ(line.value("status", ""), "done") << line;
    ASSERT_TRUE(fs::is_regular_file(finalSet));
    EXPECT_TRUE(test::gunzipFile(finalSet) == test::withStemsRenamed(built, hymn, finalSet)) << "the set as built";

    const auto again = cli("library rename " + test::q(finalSet) + " --title 'Quiet Psalm'");
    EXPECT_EQ(again.exitCode, 0) << again.err << again.out;
    EXPECT_TRUE(test::readBytes(SongBackup::url(finalSet)) == backup);
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(finalSet.parent_path()))
        if (entry.path().filename().string().find("(copy)") != std::string::npos) {
            ++copies;
            EXPECT_TRUE(test::readBytes(entry.path()) == backup) << entry.path();
        }
    EXPECT_EQ(copies, 1) << "the musician's copy is kept";
}

// A rename stopped before the card moved, run again as given: it ends the first one, so the
// song keeps one card, with its tags.
TEST_F(StoppedRename, ARenameRunAgainAfterAStopBeforeTheCardMovedKeepsOneCardWithItsTags)
{
    const nlohmann::json plan = planOf("--title 'Quiet Psalm'");
    const fs::path finalSet = plan["finalSet"].get<std::string>();
    const fs::path movedSet = hymn.parent_path() / finalSet.filename();
    const fs::path card = hymn.parent_path() / (hymn.stem().string() + ".selvycore.json");
    ASSERT_TRUE(fs::is_regular_file(card));
    keep();

    bool reached = false;
    for (int step = 0; !reached; ++step) {
        putBack();
        ASSERT_TRUE(renameStoppingAt("--title 'Quiet Psalm'", step)) << "the card moves before the song folder";
        reached = fs::exists(card) && fs::exists(movedSet);
    }
    const auto again = cli("library rename " + test::q(movedSet) + " --title 'Quiet Psalm'");
    EXPECT_EQ(again.exitCode, 0) << again.err << again.out;
    expectWholeAt(finalSet);
}

}  // namespace selvy
