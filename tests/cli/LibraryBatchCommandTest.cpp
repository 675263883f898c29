// `kestrova library guide|consistency|make-consistent|restore` on songs built from stems: every
// set they write opens in Live, the first rewrite keeps the set's ".als.bak" and no later one
// touches it, and a run killed at any point leaves every set whole.
#include "support/CliRun.h"
#include "support/CorpusChecks.h"
#include "support/LiveAccepts.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace selvy {

namespace fs = std::filesystem;

namespace {

class LibraryBatchCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(userLibrary);
        for (const std::string title : {"Evening", "Morning"}) {
            test::writeTone(dir / "Stems" / title / "Bass.wav");
            const auto built = cli("build " + test::q(dir / "Stems" / title) + " --library " + test::q(library) + " --title " + title +
                                   " --bpm 100");
            ASSERT_EQ(built.exitCode, 0) << built.err;
            sets.push_back(nlohmann::json::parse(built.out)["set"].get<std::string>());
            originals.push_back(test::readBytes(sets.back()));
        }
    }

    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova(arguments + " --user-library " + test::q(userLibrary), "HOME=" + test::q(dir.path()) + " ");
    }

    /// The JSON lines of a run's stdout: one per song, then the summary.
    static std::vector<nlohmann::json> lines(const std::string& out)
    {
        std::vector<nlohmann::json> parsed;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) parsed.push_back(nlohmann::json::parse(line));
        return parsed;
    }

    static fs::path backupOf(const fs::path& set) { return fs::path(set.string() + ".bak"); }

    /// The set opens in Live as Live saved it, with no element missing (a plug-in's parameter
    /// list included), and `kestrova set invariants` finds nothing wrong with it or its files.
    static void expectWholeSet(const fs::path& set)
    {
        test::expectLiveAccepts(set);
        for (const std::string& missing : test::livecheckContexts(set, "live12-sets", "missing")) ADD_FAILURE() << "missing element: " << missing;
        const auto invariants = test::kestrova("set invariants " + test::q(set));
        EXPECT_EQ(invariants.exitCode, 0) << invariants.out << invariants.err;
    }

    test::TempDir dir;
    fs::path userLibrary = dir / "User Library";
    fs::path library = dir / "Library";
    std::vector<fs::path> sets;
    std::vector<std::string> originals;
};

TEST_F(LibraryBatchCommand, ConvertsToCuesAndBackKeepingTheFirstBackup)
{
    const auto toCues = cli("library guide " + test::q(library) + " --to cues");
    ASSERT_EQ(toCues.exitCode, 0) << toCues.err;
    EXPECT_NE(toCues.err.find("Convert 2 songs to AbleSet Cues?"), std::string::npos);
    EXPECT_NE(toCues.err.find("Converting to AbleSet Cues\u2026 1 of 2"), std::string::npos);
    EXPECT_NE(toCues.err.find("Converting to AbleSet Cues\u2026 2 of 2"), std::string::npos);
    const auto results = lines(toCues.out);
    ASSERT_EQ(results.size(), 3u) << toCues.out;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i]["status"], "done");
        EXPECT_EQ(results[i]["guide"], "ableSetCues");
    }
    EXPECT_EQ(results[2]["summary"], "Converted 2 songs to AbleSet Cues");
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(test::readBytes(backupOf(sets[i])), originals[i]) << "the backup is the set before its first rewrite";
        test::expectLiveAccepts(sets[i]);
    }

    // Nothing is left to convert to Cues; going back converts both and keeps the backups.
    const auto again = cli("library guide " + test::q(library) + " --to cues");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(lines(again.out).back()["summary"], "Converted 0 songs to AbleSet Cues");
    const auto back = cli("library guide " + test::q(library) + " --to drum-rack");
    ASSERT_EQ(back.exitCode, 0) << back.err;
    const auto backResults = lines(back.out);
    ASSERT_EQ(backResults.size(), 3u);
    EXPECT_EQ(backResults[0]["guide"], "drumRack");
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(test::readBytes(backupOf(sets[i])), originals[i]) << "a later rewrite leaves the backup alone";
        test::expectLiveAccepts(sets[i]);
    }
}

// Every kind of rewrite in a row: the backup stays the set as it was before the first, each
// set written is whole, and a restore makes the set that backup again.
TEST_F(LibraryBatchCommand, EveryRewriteKeepsTheFirstBackupAndRestoreBringsItBack)
{
    const std::pair<const char*, const char*> rewrites[] = {
        {"guide", " --to cues"}, {"make-consistent", ""}, {"guide", " --to drum-rack"}, {"make-consistent", ""}};
    for (const auto& [verb, options] : rewrites) {
        SCOPED_TRACE(std::string(verb) + options);
        const auto run = cli("library " + std::string(verb) + " " + test::q(library) + options);
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        for (size_t i = 0; i < sets.size(); ++i) {
            EXPECT_EQ(test::readBytes(backupOf(sets[i])), originals[i]);
            expectWholeSet(sets[i]);
        }
    }
    const auto restored = cli("library restore " + test::q(library));
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(test::readBytes(sets[i]), originals[i]);
        EXPECT_EQ(test::readBytes(backupOf(sets[i])), originals[i]) << "the backup is kept";
    }
}

TEST_F(LibraryBatchCommand, RestorePutsTheBackupBackAndTheCardFollowsTheSet)
{
    ASSERT_EQ(cli("library guide " + test::q(library) + " --to cues --song " + test::q(sets[0])).exitCode, 0);
    const std::string backup = test::readBytes(backupOf(sets[0]));

    const auto restored = cli("library restore " + test::q(library));
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const auto results = lines(restored.out);
    ASSERT_EQ(results.size(), 3u);
    // Songs are listed by name: Evening (restored), then Morning (no backup).
    EXPECT_EQ(results[0]["status"], "done");
    EXPECT_EQ(results[0]["guide"], "drumRack") << "the card is read again, not the converted song's";
    EXPECT_EQ(results[1]["status"], "skipped");
    EXPECT_EQ(test::readBytes(sets[0]), backup);
    EXPECT_EQ(test::readBytes(backupOf(sets[0])), backup) << "the backup stays, byte for byte";

    const auto listed = cli("library list " + test::q(library));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(nlohmann::json::parse(listed.out)["songs"][0]["guide"], "drumRack");
}

TEST_F(LibraryBatchCommand, ConsistencyReadsOnlyAndMakeConsistentBacksUpFirst)
{
    const auto before = fs::last_write_time(sets[0]);
    const auto checked = cli("library consistency " + test::q(library));
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    const auto report = nlohmann::json::parse(checked.out);
    EXPECT_TRUE(report.contains("title"));
    EXPECT_TRUE(report.contains("issues"));
    EXPECT_EQ(fs::last_write_time(sets[0]), before);
    EXPECT_FALSE(fs::exists(backupOf(sets[0])));

    const auto made = cli("library make-consistent " + test::q(library) + " --song " + test::q(sets[1]));
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;
    const auto results = lines(made.out);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["status"], "done") << made.out;
    EXPECT_EQ(results[0]["cardVersion"], 18);
    EXPECT_EQ(test::readBytes(backupOf(sets[1])), originals[1]);
    test::expectLiveAccepts(sets[1]);
}

TEST_F(LibraryBatchCommand, LeavesASongSavedByAnotherLiveAloneAndRefusesSetsOutsideTheLibrary)
{
    const fs::path live11 = dir / "live11.als";
    ASSERT_EQ(test::kestrova("set conform " + test::q(sets[0]) + " " + test::q(live11) + " --live 11").exitCode, 0);
    fs::copy_file(live11, sets[0], fs::copy_options::overwrite_existing);
    const std::string lockedBytes = test::readBytes(sets[0]);
    const fs::path stray = dir / "Elsewhere | X" / "Stray.als";
    fs::create_directories(stray.parent_path());
    fs::copy_file(sets[1], stray);

    const auto run = cli("library guide " + test::q(library) + " --to cues --song " + test::q(sets[0]) + " --song " + test::q(stray));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto results = lines(run.out);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["status"], "skipped");
    EXPECT_NE(results[0]["message"].get<std::string>().find("was saved by Live 11"), std::string::npos);
    EXPECT_EQ(results[1]["status"], "skipped");
    EXPECT_EQ(test::readBytes(sets[0]), lockedBytes);
    EXPECT_FALSE(fs::exists(backupOf(sets[0])));
    EXPECT_FALSE(fs::exists(backupOf(stray)));
}

TEST_F(LibraryBatchCommand, ARunKilledAtAnyMomentLeavesEverySetWholeAndARerunFinishes)
{
    // Killed at a few moments of the first run: whatever was in hand, each set still reads
    // and is either the original or a whole converted set.
    for (const char* after : {"0.2", "0.5", "0.9"}) {
        test::run("HOME=" + test::q(dir.path()) + " timeout -s KILL " + after + " " + test::shellQuote(KESTROVA_CLI) +
                  " library guide " + test::q(library) + " --to cues --user-library " + test::q(userLibrary));
        for (const fs::path& set : sets) {
            const auto info = test::kestrova("set info " + test::q(set));
            EXPECT_EQ(info.exitCode, 0) << "killed after " << after << "s: " << info.err;
        }
    }
    const auto rerun = cli("library guide " + test::q(library) + " --to cues --all");
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(lines(rerun.out).back()["done"], 2);
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(test::readBytes(backupOf(sets[i])), originals[i]);
        test::expectLiveAccepts(sets[i]);
    }
}

TEST_F(LibraryBatchCommand, AMakeConsistentRunKilledLeavesEverySetWholeAndARerunFinishes)
{
    for (const char* after : {"0.2", "0.5", "0.9"}) {
        test::run("HOME=" + test::q(dir.path()) + " timeout -s KILL " + after + " " + test::shellQuote(KESTROVA_CLI) +
                  " library make-consistent " + test::q(library) + " --user-library " + test::q(userLibrary));
        for (size_t i = 0; i < sets.size(); ++i) {
            const auto info = test::kestrova("set info " + test::q(sets[i]));
            EXPECT_EQ(info.exitCode, 0) << "killed after " << after << "s: " << info.err;
            // A backup, once there, is the whole set as it was before.
            if (fs::exists(backupOf(sets[i]))) {
                EXPECT_EQ(test::readBytes(backupOf(sets[i])), originals[i]) << "killed after " << after << "s";
            }
        }
    }
    const auto rerun = cli("library make-consistent " + test::q(library));
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err << rerun.out;
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(test::readBytes(backupOf(sets[i])), originals[i]);
        expectWholeSet(sets[i]);
    }
}

}  // namespace
}  // namespace selvy
