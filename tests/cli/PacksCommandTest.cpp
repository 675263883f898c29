// `kestrova packs install`: the stock guide voices and clicks put into a User Library.
#include "support/TestSupport.h"

#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/StockPacks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "TestPaths.h"

namespace selvy {

namespace fs = std::filesystem;

namespace {

test::RunResult kestrova(const std::string& args) { return test::run(test::shellQuote(KESTROVA_CLI) + " " + args); }

}  // namespace

TEST(PacksCommand, InstallsTheStockVoiceOnceAndLeavesItAloneAfter)
{
    test::TempDir dir;
    const std::string options = "packs install --user-library " + test::shellQuote((dir / "UL").string());

    const auto first = kestrova(options);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_FALSE(nlohmann::json::parse(first.out)["guides"].empty());
    const std::optional<GuidePackIndex> pack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(dir / "UL"));
    ASSERT_TRUE(pack);
    EXPECT_FALSE(pack->cueList(GuidePack::stockFamily).empty());

    // Already there: nothing is copied again, and the answer says so.
    const auto second = kestrova(options);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(nlohmann::json::parse(second.out)["guides"].empty());

    EXPECT_EQ(kestrova("packs install --colour red").exitCode, 2);
}

}  // namespace selvy
