// `kestrova packs install`: the stock guide voices and clicks put into a User Library.
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/StockPacks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "TestPaths.h"
#include "support/CliRun.h"

namespace selvy {

namespace fs = std::filesystem;

namespace {

using test::kestrova;

}  // namespace

TEST(PacksCommand, InstallsTheStockVoiceOnceAndLeavesItAloneAfter)
{
    test::TempDir dir;
    const std::string options = "packs install --user-library " + test::shellQuote((dir / "UL").string());

    const auto first = kestrova(options);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_FALSE(nlohmann::json::parse(first.out)["guides"].empty());
    // The index is built from the folder itself, so the check rests on what was put on disk and
    // not only on what the command reported.
    const std::optional<GuidePackIndex> pack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(dir / "UL"));
    ASSERT_TRUE(pack);
    EXPECT_FALSE(pack->cueList(GuidePack::stockFamily).empty());

    // Already there: nothing is copied again, and the answer says so.
    const auto second = kestrova(options);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(nlohmann::json::parse(second.out)["guides"].empty());

    EXPECT_EQ(kestrova("packs install --colour red").exitCode, 2);
}

namespace {

// Counts regular files at any depth and skips folders. Iterating a folder that does not exist
// throws, so an install that left nothing fails the test here.
size_t filesBelow(const fs::path& folder)
{
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) ++count;
    return count;
}

}  // namespace

TEST(PacksCommand, InstallsAtOnceIntoOneLibraryLeaveTheStockFamilyOnce)
{
    test::TempDir dir;
    ASSERT_EQ(kestrova("packs install --user-library " + test::shellQuote((dir / "Alone").string())).exitCode, 0);
    // A single install into a library of its own gives the number to compare with, so the test
    // need not know how many files the pack holds.
    const size_t once = filesBelow(GuidePack::guideSamplesFolderURL(dir / "Alone") / "Stock");

    const std::string install = test::shellQuote(KESTROVA_CLI) + " packs install --user-library " + test::shellQuote((dir / "UL").string()) +
                                " >/dev/null";
    // Unserialized, four installs at once left the family twice in about two rounds of five.
    for (int round = 0; round < 3; ++round) {
        // Every round has to start without a library, since an install that finds the family
        // already there copies nothing and the four would not compete.
        fs::remove_all(dir / "UL");
        // Each "&" puts an install in the background so that the four overlap, and `wait` holds
        // the shell until all have ended, so the count sees a finished tree.
        const auto result = test::run(install + " & " + install + " & " + install + " & " + install + " & wait");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(filesBelow(GuidePack::guideSamplesFolderURL(dir / "UL") / "Stock"), once) << "round " << round;
    }
}

TEST(PacksCommand, ARefusedPackOrAFullDiskSaysWhy)
{
    test::TempDir dir;
    // Both entries have the same path but different content, so keeping either one would be a
    // guess; the archive is refused as a whole and the message names the entry.
    test::writeRawZip(dir / "Resources" / "GuidePacks.zip",
                      {{"Stock/English/MAIN/BRIDGE 1.wav", "a recording"}, {"Stock/English/MAIN/BRIDGE 1.wav", "a text file"}});
    const auto refused = test::run("SELVYCORE_RESOURCES=" + test::shellQuote((dir / "Resources").string()) + " " + test::shellQuote(KESTROVA_CLI) +
                                   " packs install --user-library " + test::shellQuote((dir / "UL").string()));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("The stock guides could not be installed into"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("\"Stock/English/MAIN/BRIDGE 1.wav\" comes twice in the archive"), std::string::npos) << refused.err;

    // Files of at most 8 KiB, as on a full disk; SIGXFSZ ignored so the write fails instead.
    const auto full = test::run("trap '' XFSZ; ulimit -f 16; TMPDIR=" + test::shellQuote(dir.path().string()) + " " +
                                test::shellQuote(KESTROVA_CLI) + " packs install --user-library " + test::shellQuote((dir / "Full").string()));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("The stock guides could not be installed into"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("File too large"), std::string::npos) << full.err;
}

}  // namespace selvy
