// `kestrova preview cache --prune` over a support folder whose cache folders are links: what a
// link leads to is not the cache, however near it lies, so nothing there is listed or deleted.
#include "support/CliRun.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>
#include <string>

namespace selvy::test::previewcache {

namespace fs = std::filesystem;

namespace {

/// Where a link stands in the support folder and where it leads, both named from the scratch
/// folder: "data" is the support root, "Kestrova12" the app's folder in it.
struct LinkCase {
    std::string label;
    fs::path link;    ///< replaced by the link
    fs::path target;  ///< what it leads to
    fs::path kept;    ///< a file of the musician's that must stay, inside the target
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.label; }

class PreviewCacheThroughALink : public ::testing::TestWithParam<LinkCase> {};

}  // namespace

TEST_P(PreviewCacheThroughALink, ListsAndDeletesNothingThere)
{
    const LinkCase& c = GetParam();
    TempDir dir;
    writeBytes(dir / c.kept, "{\"draft\": \"the edits not yet applied\"}");
    fs::create_directories((dir / c.link).parent_path());
    fs::create_directory_symlink(dir / c.target, dir / c.link);
    // A budget of nothing: whatever the cache is taken to hold goes.
    writeBytes(dir / "config/Kestrova12/defaults.json", nlohmann::json{{"ks12.previewCacheBudgetMB", 0}}.dump());
    const std::string environment =
        "HOME=" + q(dir.path()) + " XDG_DATA_HOME=" + q(dir / "data") + " XDG_CONFIG_HOME=" + q(dir / "config") + " ";

    const RunResult result = kestrova("preview cache --prune", environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string report = result.out.substr(result.out.find('{'));
    EXPECT_EQ(nlohmann::json::parse(report)["files"], 0) << result.out;
    EXPECT_EQ(result.out.find("[preview cache]"), std::string::npos) << result.out;
    EXPECT_EQ(readBytes(dir / c.kept), "{\"draft\": \"the edits not yet applied\"}");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewCacheThroughALink,
    ::testing::Values(LinkCase{"the previews folder linked to the drafts beside it", "data/Kestrova12/Previews", "data/Kestrova12/Drafts",
                               "data/Kestrova12/Drafts/1700000000.json"},
                      LinkCase{"the app's folder linked to a folder of the user's", "data/Kestrova12", "Documents",
                               "Documents/Previews/Notes.json"}),
    LabelName{});

}  // namespace selvy::test::previewcache
