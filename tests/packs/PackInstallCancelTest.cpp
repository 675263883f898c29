/*
 * Runs the stock guide install, a pack import and a bare zip extraction under cancellation, and
 * checks what each leaves on disk. The parameterised suites hand their CancelCase to a
 * ProgressRecorder and pass its progress into the call; a case that cancels must end in Cancelled,
 * and the others must return the normal result. Tree listings taken before and after the call show
 * that undoing the work spares files that were already there.
 */
#include "packs/StockPacks.h"

#include "packs/GuideFamilies.h"
#include "packs/PackImport.h"
#include "packs/PackFixtures.h"
#include "packs/ZipArchive.h"
#include "support/ParamNames.h"
#include "support/ProgressRecorder.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

namespace fs = std::filesystem;

// The install's reports: 1 on starting, 2 once unpacked, 3 after its one top-level folder.
class StockInstallCancel : public ::testing::TestWithParam<test::CancelCase> {};

TEST_P(StockInstallCancel, ACancelledInstallTakesBackWhatItAdded)
{
    // A missing archive makes stockGuidesInstall return a problem instead of unpacking, so the
    // checks below would fail for a reason that has nothing to do with cancelling.
    if (!GuidePack::bundledArchiveURL("GuidePacks")) GTEST_SKIP() << "the stock guide pack is not built";
    test::TemporaryLibrary lib;
    test::ProgressRecorder recorder(GetParam());
    if (GetParam().cancels()) {
        EXPECT_THROW(GuidePack::stockGuidesInstall(lib.library(), false, recorder.progress()), Cancelled);
        // A fresh library has no system folder, so the install had to create it, and taking back
        // only the Stock folder would not be enough.
        EXPECT_FALSE(fs::exists(lib.system())) << "nothing of the install is left";
        EXPECT_TRUE(GuidePack::installedFamilies(lib.library()).empty());
    } else {
        EXPECT_EQ(GuidePack::stockGuidesInstall(lib.library(), false, recorder.progress()).folders, std::vector<std::string>{"Stock"});
        EXPECT_EQ(GuidePack::installedFamilies(lib.library()), std::vector<std::string>{"Stock/English"});
    }
    recorder.expectOrderly(!GetParam().cancels());
}

class StockInstallCancelOverFiles : public ::testing::TestWithParam<test::CancelCase> {};

TEST_P(StockInstallCancelOverFiles, ACancelledInstallKeepsWhatWasThereBefore)
{
    if (!GuidePack::bundledArchiveURL("GuidePacks")) GTEST_SKIP() << "the stock guide pack is not built";
    test::TemporaryLibrary lib;
    test::writeBytes(lib.packs() / "Own/MAIN/Verse.wav", "mine");
    // This file sits inside Stock, the folder the install itself fills, so a rollback that removed
    // the whole folder would lose it.
    test::writeBytes(lib.packs() / "Stock/Notes.txt", "mine too");
    const std::vector<std::string> before = test::treeOf(lib.home());
    test::ProgressRecorder recorder(GetParam());
    EXPECT_THROW(GuidePack::stockGuidesInstall(lib.library(), false, recorder.progress()), Cancelled);
    std::vector<std::string> after = test::treeOf(lib.home());
    // The install's lock file may remain after a cancel; it is not library content, so it is
    // dropped before the two listings are compared.
    std::erase_if(after, [](const std::string& path) { return path.ends_with(".kestrova-install.lock"); });
    EXPECT_EQ(after, before);
}

// The 3 matches the three reports the install makes.
INSTANTIATE_TEST_SUITE_P(Cases, StockInstallCancel, ::testing::ValuesIn(test::cancelCases(3)), test::LabelName{});

/// The cancelling cases only: a run to the end adds the stock family, as it should.
std::vector<test::CancelCase> cancellingCases(size_t whileRunning)
{
    std::vector<test::CancelCase> cases = test::cancelCases(whileRunning);
    // A case that runs to the end would fail the suite's unconditional EXPECT_THROW.
    std::erase_if(cases, [](const test::CancelCase& c) { return !c.cancels(); });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, StockInstallCancelOverFiles, ::testing::ValuesIn(cancellingCases(3)), test::LabelName{});

// The import's reports: 1 on starting, 2 once unpacked (the last point it may stop), 3 done.
class PackImportCancel : public ::testing::TestWithParam<test::CancelCase> {};

TEST_P(PackImportCancel, ACancelledImportLeavesTheLibraryAsItWas)
{
    test::TemporaryLibrary lib;
    test::TempDir dir;
    for (const char* cue : {"Verse", "Chorus", "Bridge"}) test::writeBytes(dir / "Cues" / (std::string(cue) + ".wav"), cue);
    ZipArchive::write(dir / "Cues", dir / "My Cues.zip");
    test::writeBytes(lib.packs() / "Own/MAIN/Intro.wav", "mine");
    const std::vector<std::string> before = test::treeOf(lib.home());

    test::ProgressRecorder recorder(GetParam());
    if (GetParam().cancels()) {
        EXPECT_THROW(GuidePack::importPack(dir / "My Cues.zip", lib.library(), recorder.progress()), Cancelled);
        EXPECT_EQ(test::treeOf(lib.home()), before);
    } else {
        // The returned name comes from the archive, "My Cues.zip", and not from the folder "Cues"
        // that was zipped.
        EXPECT_EQ(GuidePack::importPack(dir / "My Cues.zip", lib.library(), recorder.progress()), std::vector<std::string>{"My Cues"});
    }
    recorder.expectOrderly(!GetParam().cancels());
}

// Only 2 here, although the import reports three times: after the second report it can no longer
// stop.
INSTANTIATE_TEST_SUITE_P(Cases, PackImportCancel, ::testing::ValuesIn(test::cancelCases(2)), test::LabelName{});

TEST(ZipExtractCancel, ACancelledTokenStopsTheUnpackingBeforeTheFirstEntry)
{
    if (!GuidePack::bundledArchiveURL("ClickPacks")) GTEST_SKIP() << "the stock click pack is not built";
    test::TempDir dir;
    Progress progress;
    // Cancelled before the call starts, so extract has to look at the token before it writes an
    // entry.
    progress.cancel.cancel();
    EXPECT_THROW(ZipArchive::extract(*GuidePack::bundledArchiveURL("ClickPacks"), dir / "out", {}, progress), Cancelled);
    EXPECT_TRUE(test::treeOf(dir / "out").empty());
}

}  // namespace
}  // namespace selvy
