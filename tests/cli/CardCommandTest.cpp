// `kestrova card`: the song card rebuilt from a set, printed or written.
#include "support/TestSupport.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetFixtures.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;

namespace {

using test::kestrova;

}  // namespace

TEST(CardCommand, PrintsTheCardAndWritesItOnlyWhenAsked)
{
    test::TempDir dir;
    const fs::path project = dir / "Song" / "Song Project";
    test::writeBytes(project / "Ableton Project Info/Project.cfg", "x");
    const std::string sections = test::clipXML("MidiClip", "0", "Intro") + test::clipXML("MidiClip", "16", "Verse");
    test::parseSet(test::trackXML("MidiTrack", "SECTIONS +CC", sections)).write(project / "Song.als");
    const std::string options = test::shellQuote((project / "Song.als").string()) + " --user-library " + test::shellQuote((dir / "UL").string());
    const fs::path card = project / "Song.selvycore.json";

    const auto printed = kestrova("card " + options);
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    const auto json = nlohmann::json::parse(printed.out);
    EXPECT_EQ(json["version"], 18);
    EXPECT_EQ(json["sections"], nlohmann::json::parse(R"([{"beat": 0.0, "name": "Intro"}, {"beat": 16.0, "name": "Verse"}])"));
    EXPECT_EQ(json["updated"].get<std::string>().size(), 20u);
    EXPECT_FALSE(fs::exists(card)) << "printing writes nothing";

    const auto written = kestrova("card --write " + options);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    ASSERT_TRUE(fs::is_regular_file(card));
    EXPECT_EQ(nlohmann::json::parse(test::readBytes(card))["sections"], json["sections"]);
    EXPECT_NE(written.err.find("Song.selvycore.json"), std::string::npos) << written.err;
}

TEST(CardCommand, UnreadableSetsAndBadArgumentsUseTheExitCodes)
{
    test::TempDir dir;
    test::writeBytes(dir / "plain.als", "not a set");
    const auto bad = kestrova("card " + test::shellQuote((dir / "plain.als").string()) + " --user-library " + test::shellQuote(dir.path().string()));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("plain.als"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());
    EXPECT_EQ(kestrova("card").exitCode, 2);
    EXPECT_EQ(kestrova("card a.als b.als").exitCode, 2);
    EXPECT_EQ(kestrova("card a.als --user-library").exitCode, 2);
}

}  // namespace selvy
