#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "TestPaths.h"

namespace selvy {

TEST(LibraryScanCommand, PrintsOneObjectPerSong)
{
    test::TempDir dir;
    const auto userLibrary = dir / "User Library";
    test::writeBytes(dir / "Library" / "Alpha - Band | Ebmaj | 120 BPM | 4:4" / "Alpha - BA.als", "set");
    const auto result = test::run(test::shellQuote(KESTROVA_CLI) + " library scan " +
                                  test::shellQuote((dir / "Library").string()) + " --user-library " +
                                  test::shellQuote(userLibrary.string()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto songs = nlohmann::json::parse(result.out);
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0]["title"], "Alpha");
    EXPECT_EQ(songs[0]["artist"], "Band");
    EXPECT_EQ(songs[0]["key"], "Ebmaj");
    EXPECT_EQ(songs[0]["bpm"], 120.0);
    EXPECT_EQ(songs[0]["timeSignature"], "4/4");
    EXPECT_TRUE(songs[0]["endKey"].is_null());

    EXPECT_EQ(test::run(test::shellQuote(KESTROVA_CLI) + " library scan").exitCode, 2);
    EXPECT_EQ(test::run(test::shellQuote(KESTROVA_CLI) + " library scan " + test::shellQuote((dir / "none").string())).exitCode, 1);
}

}  // namespace selvy
