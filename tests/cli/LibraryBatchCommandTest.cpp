// `kestrova library guide|consistency|make-consistent|restore` on songs built from stems: every
// set they write opens in Live, the first rewrite keeps the set's ".als.bak" and no later one
// touches it, and a run killed at any point leaves every set whole.
#include "support/CliRun.h"
#include "support/CorpusChecks.h"
#include "support/LiveAccepts.h"
#include "support/PackTestFiles.h"
#include "support/StemLinks.h"
#include "support/TestSupport.h"

#include "liveset/ALSDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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

    // Both songs were named, so the run was asked to change them: leaving them alone is right,
    // and the run says so by its exit and names them.
    const auto run = cli("library guide " + test::q(library) + " --to cues --song " + test::q(sets[0]) + " --song " + test::q(stray));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto results = lines(run.out);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["status"], "skipped");
    EXPECT_NE(results[0]["message"].get<std::string>().find("was saved by Live 11"), std::string::npos);
    EXPECT_NE(run.err.find(results[0]["message"].get<std::string>()), std::string::npos) << run.err;
    EXPECT_EQ(results[1]["status"], "skipped");
    EXPECT_NE(run.err.find("is not a song folder of the library"), std::string::npos) << run.err;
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
        // A copy a killed backup left half made is gone once the next run is over.
        for (const auto& entry : fs::directory_iterator(sets[i].parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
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

/// Bytes no program wrote as a set.
std::string randomBytes(size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>((i * 7919 + 13) % 251));
    return bytes;
}

TEST_F(LibraryBatchCommand, RestoreRefusesABackupThatIsNoSetOrALinkOutOfItsSongFolderAndLeavesTheSet)
{
    // Evening's backup is random bytes; Morning's a link to a good set outside its song folder.
    test::writeBytes(backupOf(sets[0]), randomBytes(4096));
    const fs::path outside = dir / "Elsewhere.als";
    fs::copy_file(sets[1], outside);
    test::writeBytes(sets[1], originals[0]);  // Morning's set changed since, as a rewrite would
    fs::create_symlink(outside, backupOf(sets[1]));

    const auto restored = cli("library restore " + test::q(library));
    EXPECT_EQ(restored.exitCode, 1) << restored.err << restored.out;
    const auto results = lines(restored.out);
    ASSERT_EQ(results.size(), 3u) << restored.out;
    EXPECT_EQ(results[0]["status"], "failed");
    const std::string evening = results[0]["message"].get<std::string>();
    EXPECT_NE(evening.find(results[0]["song"].get<std::string>()), std::string::npos) << evening;
    EXPECT_NE(evening.find("is not a readable Live set"), std::string::npos) << evening;
    EXPECT_EQ(results[1]["status"], "failed");
    EXPECT_NE(results[1]["message"].get<std::string>().find("outside the song folder"), std::string::npos) << results[1];
    EXPECT_EQ(results[2]["leftUnchanged"].size(), 2u);
    EXPECT_NE(restored.err.find(evening), std::string::npos) << "the song is named with why and what to do: " << restored.err;
    EXPECT_EQ(test::readBytes(sets[0]), originals[0]);
    EXPECT_EQ(test::readBytes(sets[1]), originals[0]) << "the set is as it was, not the outside file";

    // An empty backup is no set either.
    test::writeBytes(backupOf(sets[0]), "");
    const auto empty = cli("library restore " + test::q(library) + " --song " + test::q(sets[0]));
    EXPECT_EQ(empty.exitCode, 1) << empty.err;
    EXPECT_EQ(lines(empty.out)[0]["status"], "failed");
    EXPECT_EQ(test::readBytes(sets[0]), originals[0]);
}

TEST_F(LibraryBatchCommand, RestoreRefusesAnotherSongsSetButRestoresThisSongsOlderOne)
{
    // Evening's backup is Morning's set: a valid set, but of another song.
    fs::copy_file(sets[1], backupOf(sets[0]));
    const auto refused = cli("library restore " + test::q(library) + " --song " + test::q(sets[0]));
    EXPECT_EQ(refused.exitCode, 1) << refused.err << refused.out;
    const auto results = lines(refused.out);
    ASSERT_FALSE(results.empty()) << refused.out;
    EXPECT_EQ(results[0]["status"], "failed");
    const std::string message = results[0]["message"].get<std::string>();
    EXPECT_NE(message.find("is not a backup of this song"), std::string::npos) << message;
    EXPECT_NE(message.find(backupOf(sets[0]).string()), std::string::npos) << message;
    EXPECT_EQ(test::readBytes(sets[0]), originals[0]) << "Evening stays Evening";

    // Evening's own set from before an edit that renamed a locator is restored.
    fs::remove(backupOf(sets[0]));
    test::writeBytes(backupOf(sets[0]), originals[0]);
    ALSDocument edited = ALSDocument::load(sets[0]);
    const pugi::xml_node name = edited.xml().select_node("//Locator/Name").node();
    ASSERT_TRUE(name);
    name.attribute("Value").set_value("> EDITED");
    edited.write(sets[0]);
    const auto restored = cli("library restore " + test::q(library) + " --song " + test::q(sets[0]));
    ASSERT_EQ(restored.exitCode, 0) << restored.err << restored.out;
    EXPECT_EQ(test::readBytes(sets[0]), originals[0]);
}

TEST_F(LibraryBatchCommand, RestoreInALibraryMovedToAnotherDiskRefusesAnotherSongsSetAndRestoresARenamedSongsOwn)
{
    // Morning is renamed Daybreak, which backs its set up first and takes the backup along;
    // Evening's backup is Daybreak's set. Then the library moves, and every stem path its sets
    // store is stale.
    const auto renamed = cli("library rename " + test::q(sets[1]) + " --title Daybreak");
    ASSERT_EQ(renamed.exitCode, 0) << renamed.err << renamed.out;
    const fs::path daybreak = lines(renamed.out)[0]["renamedTo"].get<std::string>();
    fs::copy_file(daybreak, backupOf(sets[0]));
    const fs::path moved = dir / "Other Disk" / "Library";
    fs::create_directories(moved.parent_path());
    fs::rename(library, moved);
    const fs::path evening = moved / sets[0].lexically_relative(library);
    const fs::path daybreakMoved = moved / daybreak.lexically_relative(library);

    const auto restored = cli("library restore " + test::q(moved));
    EXPECT_EQ(restored.exitCode, 1) << restored.err << restored.out;
    const auto results = lines(restored.out);
    ASSERT_EQ(results.size(), 3u) << restored.out;
    EXPECT_EQ(results[0]["song"], "Daybreak |  | 100 BPM | 4:4");
    EXPECT_EQ(results[0]["status"], "done") << results[0];
    // Its set again, its stem links leading to the stems as the rename named them.
    EXPECT_TRUE(ALSDocument::load(daybreakMoved).xmlText() ==
                test::withStemsRenamed(ALSDocument::loadBytes(originals[1], "Morning").xmlText(), sets[1], daybreakMoved))
        << "the renamed song's own backup is its set again";
    EXPECT_EQ(test::clipsPlayingNothing(daybreakMoved), std::vector<std::string>{});
    EXPECT_EQ(results[1]["status"], "failed");
    const std::string message = results[1]["message"].get<std::string>();
    EXPECT_NE(message.find("is not a backup of this song"), std::string::npos) << message;
    EXPECT_NE(message.find("Bass | Daybreak.wav"), std::string::npos) << "the other song's stem is named: " << message;
    EXPECT_TRUE(test::readBytes(evening) == originals[0]) << "Evening stays Evening";

    // With Evening's set gone, its folder still says whose song it is.
    fs::remove(evening);
    const auto gone = cli("library restore " + test::q(moved) + " --song " + test::q(evening));
    EXPECT_EQ(gone.exitCode, 1) << gone.err << gone.out;
    EXPECT_NE(lines(gone.out)[0]["message"].get<std::string>().find("it was not put in the set's place"), std::string::npos) << gone.out;
    EXPECT_FALSE(fs::exists(evening));
}

TEST_F(LibraryBatchCommand, ASetThatIsNotGzipIsNamedByTheCheckAndFailsMakeConsistentUntouched)
{
    // Plain XML where the set was, its date put back so that its card still looks current.
    const auto written = fs::last_write_time(sets[0]);
    const std::string plain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><LiveSet/></Ableton>\n";
    test::writeBytes(sets[0], plain);
    fs::last_write_time(sets[0], written);

    const auto checked = cli("library consistency " + test::q(library));
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    const auto report = nlohmann::json::parse(checked.out);
    const auto row = std::find_if(report["issues"].begin(), report["issues"].end(),
                                  [&](const nlohmann::json& issue) { return issue["set"] == sets[0].string(); });
    ASSERT_NE(row, report["issues"].end()) << report.dump(2);
    EXPECT_EQ((*row)["issues"], nlohmann::json::array({"set cannot be read"}));
    EXPECT_NE((*row)["problem"].get<std::string>().find(sets[0].string()), std::string::npos) << report.dump(2);
    EXPECT_NE(checked.err.find((*row)["song"].get<std::string>()), std::string::npos) << checked.err;

    const auto made = cli("library make-consistent " + test::q(library));
    EXPECT_EQ(made.exitCode, 1) << made.err << made.out;
    const auto results = lines(made.out);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0]["set"], sets[0].string());
    EXPECT_EQ(results[0]["status"], "failed");
    EXPECT_NE(results[0]["message"].get<std::string>().find("its set cannot be read"), std::string::npos) << results[0];
    EXPECT_NE(results.back()["summary"].get<std::string>().find("1 failed"), std::string::npos) << results.back();
    EXPECT_EQ(test::readBytes(sets[0]), plain);
    EXPECT_FALSE(fs::exists(backupOf(sets[0]))) << "a set Live cannot open is not taken as its own backup";
}

TEST_F(LibraryBatchCommand, TheCopyOfABackupWhoseWriterWasKilledIsRemovedByTheNextListingOrRun)
{
    const fs::path partial = sets[0].parent_path() / ("." + sets[0].filename().string() + ".bak.partial-0123456789ab");
    test::writeBytes(partial, originals[0].substr(0, originals[0].size() / 3));
    const auto listed = cli("library list " + test::q(library));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_FALSE(fs::exists(partial)) << "the listing swept it up";

    test::writeBytes(partial, originals[0].substr(0, originals[0].size() / 3));
    const auto run = cli("library guide " + test::q(library) + " --to cues --song " + test::q(sets[0]));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(test::readBytes(backupOf(sets[0])), originals[0]) << "the backup is the whole set, never the partial copy";
}

TEST_F(LibraryBatchCommand, ABatchThatLeavesAnAskedSongUnchangedExitsOneNamingItAndStillDoesTheOthers)
{
    // Evening cannot be backed up: a folder stands where its backup would go.
    fs::create_directory(backupOf(sets[0]));
    const auto run = cli("library guide " + test::q(library) + " --to cues");
    EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
    const auto results = lines(run.out);
    ASSERT_EQ(results.size(), 3u) << run.out;
    EXPECT_EQ(results[0]["status"], "failed");
    const std::string why = results[0]["message"].get<std::string>();
    EXPECT_NE(why.find("no backup could be made"), std::string::npos) << why;
    EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    EXPECT_EQ(results[1]["status"], "done") << "the other song is still converted";
    EXPECT_EQ(results[2]["summary"], "Converted 1 song to AbleSet Cues; 1 failed");
    EXPECT_EQ(results[2]["leftUnchanged"], nlohmann::json::array({sets[0].string()}));
    EXPECT_EQ(test::readBytes(sets[0]), originals[0]);

    // A run whose named song was only skipped did not do what it was asked either.
    fs::remove(backupOf(sets[0]));
    const auto restore = cli("library restore " + test::q(library) + " --song " + test::q(sets[0]));
    EXPECT_EQ(restore.exitCode, 1) << restore.err;
    EXPECT_EQ(lines(restore.out)[0]["status"], "skipped");
    EXPECT_NE(restore.err.find("has no backup"), std::string::npos) << restore.err;
    // Over the whole library, a song with nothing to restore is left alone as planned.
    const auto all = cli("library restore " + test::q(library));
    EXPECT_EQ(all.exitCode, 0) << all.err;
}

}  // namespace
}  // namespace selvy
