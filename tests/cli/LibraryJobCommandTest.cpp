// `kestrova library job`: a finished song read back into the job the Song Editor opens, as the
// draft `kestrova apply` takes, so that applying it unchanged keeps the set.
#include "fixtures/SampleDownload.h"
#include "liveset/ALSDocument.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;

namespace {

class LibraryJobCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(userLibrary);
        const auto download = fixtures::writeDownload(dir / "Downloads", fixtures::sampleSongSpec());
        const auto built = cli("build " + test::q(download.folder) + " --library " + test::q(dir / "Library"));
        ASSERT_EQ(built.exitCode, 0) << built.err;
        set = fs::absolute(nlohmann::json::parse(built.out)["set"].get<std::string>());
    }

    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova(arguments + " --user-library " + test::q(userLibrary), "HOME=" + test::q(dir.path()) + " ");
    }

    /// Renames every element whose `Value` is `from` (clips, locators and tracks alike), as a
    /// user renaming them in Live would, and saves the set.
    void renameValues(const std::vector<std::pair<std::string, std::string>>& renames)
    {
        ALSDocument document = ALSDocument::load(set);
        for (pugi::xpath_node found : document.xml().select_nodes("//*[@Value]")) {
            pugi::xml_attribute value = found.node().attribute("Value");
            for (const auto& [from, to] : renames)
                if (from == value.value()) value.set_value(to.c_str());
        }
        document.write(set);
    }

    test::TempDir dir;
    fs::path userLibrary = dir / "User Library";
    fs::path set;
};

}  // namespace

TEST_F(LibraryJobCommand, ASongReadAndAppliedUnchangedKeepsItsSet)
{
    // Names as a user writes them: a section in mixed case, a no-shift tag in another case.
    renameValues({{"VERSE 1", "Verse 1"}, {"Drums [noshift]", "Drums [NoShift]"}});
    const fs::path before = dir / "before.als";
    fs::copy_file(set, before);

    const auto job = cli("library job " + test::q(set));
    ASSERT_EQ(job.exitCode, 0) << job.err;
    const nlohmann::json draft = nlohmann::json::parse(job.out);
    EXPECT_EQ(draft["sectionNames"], nlohmann::json({"INTRO", "Verse 1", "CHORUS", "BRIDGE"}));
    EXPECT_EQ(draft["noShift"], nlohmann::json({"Drums"}));
    EXPECT_EQ(draft["meta"]["title"], "Morning Light");
    EXPECT_EQ(draft["meta"]["timeSig"], "4:4");
    const fs::path jobFile = dir / "job.json";
    test::writeBytes(jobFile, job.out);

    const auto applied = cli("apply " + test::q(jobFile));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;

    const auto diff = test::kestrova("set diff " + test::q(before) + " " + test::q(set));
    ASSERT_EQ(diff.exitCode, 0) << diff.err;
    EXPECT_EQ(nlohmann::json::parse(diff.out), nlohmann::json::array());
    const auto infoBefore = test::kestrova("set info " + test::q(before));
    const auto infoAfter = test::kestrova("set info " + test::q(set));
    ASSERT_EQ(infoBefore.exitCode, 0) << infoBefore.err;
    EXPECT_EQ(nlohmann::json::parse(infoAfter.out), nlohmann::json::parse(infoBefore.out));
}

TEST_F(LibraryJobCommand, ASetThatCannotBeReadIsNamed)
{
    const fs::path garbage = dir / "Library" / "Broken | | 90 BPM | 4:4" / "Broken.als";
    test::writeBytes(garbage, "not a set");
    const auto job = cli("library job " + test::q(garbage));
    EXPECT_EQ(job.exitCode, 1);
    EXPECT_NE(job.err.find(garbage.string()), std::string::npos) << job.err;
    EXPECT_TRUE(job.out.empty());
}

}  // namespace selvy
