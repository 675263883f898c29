#include "fixtures/BuiltSongFixtures.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "TestPaths.h"

namespace selvy {

namespace fs = std::filesystem;

namespace {

class MergeCommand : public ::testing::Test {
protected:
    MergeCommand()
    {
        m_environment.userLibrary = m_dir / "User Library";
        m_environment.defaults = &m_defaults;
    }

    test::RunResult merge(const std::string& arguments) const
    {
        return test::run("HOME=" + test::shellQuote(m_dir.path().string()) + " " + test::shellQuote(KESTROVA_CLI) + " merge " + arguments +
                         " --user-library " + test::shellQuote(m_environment.userLibrary.string()));
    }

    fs::path song(const std::string& title)
    {
        fixtures::BuiltSongSpec spec;
        spec.title = title;
        spec.seconds = 4;
        return fixtures::buildSongSet(m_dir / title, spec, m_environment);
    }

    test::TempDir m_dir;
    InMemoryDefaults m_defaults;
    Environment m_environment;
};

}  // namespace

TEST_F(MergeCommand, MergesTheSongsAndPrintsTheReport)
{
    const fs::path a = song("Alpha");
    const fs::path b = song("Bravo");
    const fs::path out = m_dir / "Gig.als";
    const auto result = merge(test::shellQuote(a.string()) + " " + test::shellQuote(b.string()) + " --out " + test::shellQuote(out.string()) +
                              " --gap 2 --transpose 0,3");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);
    ASSERT_EQ(report["songs"].size(), 2u);
    EXPECT_EQ(report["songs"][1]["semitones"], 3);
    EXPECT_DOUBLE_EQ(report["songs"][1]["start"].get<double>(), report["songs"][0]["end"].get<double>() + 8);
    EXPECT_EQ(report["live"], "12");
    EXPECT_NO_THROW(ALSDocument::load(out));
}

TEST_F(MergeCommand, AnUnreadableSongFailsAndLeavesTheOutputAlone)
{
    const fs::path a = song("Alpha");
    test::writeBytes(m_dir / "bad.als", "no set");
    const fs::path out = m_dir / "Gig.als";
    test::writeBytes(out, "yesterday");
    const auto result = merge(test::shellQuote(a.string()) + " " + test::shellQuote((m_dir / "bad.als").string()) + " --out " +
                              test::shellQuote(out.string()));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("bad.als"), std::string::npos) << result.err;
    EXPECT_EQ(test::readBytes(out), "yesterday");
}

TEST_F(MergeCommand, ConflictingOrMissingArgumentsAreUsageErrors)
{
    for (const char* arguments : {"", "a.als", "a.als --out o.als --gap 1 --overlap 1", "a.als --out o.als --live 10",
                                  "a.als --out o.als --transpose 1,x", "a.als --preview", "a.als --out o.als --gap -1",
                                  "a.als --out o.als --crossfade"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(merge(arguments).exitCode, 2);
    }
}

}  // namespace selvy
