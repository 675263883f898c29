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

// Printing comes first and writing second, so that the absence of the card file can be checked in
// between; after the second command it could no longer show that printing leaves the disk alone.
TEST(CardCommand, PrintsTheCardAndWritesItOnlyWhenAsked)
{
    test::TempDir dir;
    const fs::path project = dir / "Song" / "Song Project";
    // The Ableton Project Info folder marks this as a Live project, which is why the card belongs
    // beside the set. The next test covers a set without one.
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
    // The value changes from run to run, so only its length is checked; twenty characters is what
    // a form such as YYYY-MM-DDThh:mm:ssZ takes.
    EXPECT_EQ(json["updated"].get<std::string>().size(), 20u);
    EXPECT_FALSE(fs::exists(card)) << "printing writes nothing";

    const auto written = kestrova("card --write " + options);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    ASSERT_TRUE(fs::is_regular_file(card));
    // Only the sections are compared with the printed card, since the two runs may carry different
    // `updated` values.
    EXPECT_EQ(nlohmann::json::parse(test::readBytes(card))["sections"], json["sections"]);
    EXPECT_NE(written.err.find("Song.selvycore.json"), std::string::npos) << written.err;
}

TEST(CardCommand, TheUserLibraryOfTheCommandLineWinsOverTheSettingsAndPlacesTheCard)
{
    // A set outside any project keeps its card in the User Library's Cards folder: the run's
    // one User Library decides where, for the card written and the path printed alike.
    test::TempDir dir;
    // XDG_CONFIG_HOME points here for both commands, so the settings they read are the ones
    // written below and not those of the account running the tests.
    const fs::path config = dir / "config";
    const fs::path settingsLibrary = dir / "Settings UL";
    fs::create_directories(settingsLibrary);
    test::writeBytes(config / "Kestrova12/defaults.json",
                     nlohmann::json{{"CorvantaUserLibraryPath", settingsLibrary.string()}}.dump());
    const fs::path set = dir / "Loose" / "Song.als";
    fs::create_directories(set.parent_path());
    test::parseSet(test::trackXML("MidiTrack", "SECTIONS +CC", test::clipXML("MidiClip", "0", "Intro"))).write(set);
    const std::string environment = "HOME=" + test::shellQuote(dir.path().string()) + " XDG_CONFIG_HOME=" + test::shellQuote(config.string()) + " ";
    // Lists what lies in a library's card folder; an empty list means that no card was written
    // there.
    const auto cardsIn = [](const fs::path& library) { return test::treeOf(library / "SelvyCore/Cards"); };

    // The run with the option goes first. The settings' library must still be empty afterwards,
    // which could not be checked once the second command had put its own card there.
    const auto chosen = test::run(environment + test::shellQuote(KESTROVA_CLI) + " card --write " + test::shellQuote(set.string()) +
                                  " --user-library " + test::shellQuote((dir / "UL").string()));
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    ASSERT_EQ(cardsIn(dir / "UL").size(), 1u);
    // The path reported on stderr has to name the same library the card was written to.
    EXPECT_NE(chosen.err.find((dir / "UL/SelvyCore/Cards").string()), std::string::npos) << chosen.err;
    EXPECT_TRUE(cardsIn(settingsLibrary).empty());

    const auto fromSettings = test::run(environment + test::shellQuote(KESTROVA_CLI) + " card --write " + test::shellQuote(set.string()));
    ASSERT_EQ(fromSettings.exitCode, 0) << fromSettings.err;
    EXPECT_EQ(cardsIn(settingsLibrary).size(), 1u) << "without --user-library the settings name it";
}

// Exit code 1 stands for a set that cannot be read and 2 for a command line that is wrong: no set,
// two sets, or an option without its value. The names a.als and b.als need not exist, because the
// arguments are refused before a set is opened.
TEST(CardCommand, UnreadableSetsAndBadArgumentsUseTheExitCodes)
{
    test::TempDir dir;
    test::writeBytes(dir / "plain.als", "not a set");
    const auto bad = kestrova("card " + test::shellQuote((dir / "plain.als").string()) + " --user-library " + test::shellQuote(dir.path().string()));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("plain.als"), std::string::npos) << bad.err;
    // Nothing goes to stdout on failure, so a caller that parses it as JSON never gets half a
    // card.
    EXPECT_TRUE(bad.out.empty());
    EXPECT_EQ(kestrova("card").exitCode, 2);
    EXPECT_EQ(kestrova("card a.als b.als").exitCode, 2);
    EXPECT_EQ(kestrova("card a.als --user-library").exitCode, 2);
}

}  // namespace selvy

namespace selvy {

// Three runs on one set follow the card's life: a check finds it missing, a check with --write
// creates it, and a further check finds that it matches. Each step relies on the state the one
// before left on disk.
TEST(CardCommand, CheckListsTheDifferencesAndRewritesOnlyAReadableSet)
{
    test::TempDir dir;
    const fs::path project = dir / "Song" / "Song Project";
    test::writeBytes(project / "Ableton Project Info/Project.cfg", "x");
    test::parseSet(test::trackXML("MidiTrack", "SECTIONS +CC", test::clipXML("MidiClip", "0", "Intro"))).write(project / "Song.als");
    const std::string library = " --user-library " + test::shellQuote((dir / "UL").string());
    const std::string set = test::shellQuote((project / "Song.als").string());
    const fs::path card = project / "Song.selvycore.json";

    const auto missing = kestrova("card " + set + " --check" + library);
    // Differences are a result and not a failure: the command exits with 0, and the caller has to
    // read `matches` to learn of them.
    ASSERT_EQ(missing.exitCode, 0) << missing.err;
    const auto rows = nlohmann::json::parse(missing.out);
    EXPECT_FALSE(rows["matches"].get<bool>());
    // A card that does not exist gives a single row for the card as a whole, not one for each
    // value it would have held.
    ASSERT_EQ(rows["mismatches"].size(), 1u);
    EXPECT_EQ(rows["mismatches"][0]["text"], "card: card says missing, file has -");
    EXPECT_FALSE(fs::exists(card)) << "a check alone writes nothing";

    const auto rewritten = kestrova("card " + set + " --check --write" + library);
    ASSERT_EQ(rewritten.exitCode, 0) << rewritten.err;
    EXPECT_TRUE(fs::is_regular_file(card));
    // This run has no --write, so the match comes from the file that the previous command stored.
    const auto again = nlohmann::json::parse(kestrova("card " + set + " --check" + library).out);
    EXPECT_TRUE(again["matches"].get<bool>()) << again.dump();

    // The same combination that wrote a card above, now on a file that is no set. It must fail
    // with 1, name the file, and leave no card next to it.
    const fs::path broken = dir / "Broken" / "Broken.als";
    test::writeBytes(broken, "not a set");
    const auto unreadable = kestrova("card " + test::shellQuote(broken.string()) + " --check --write" + library);
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.err.find(broken.string()), std::string::npos) << unreadable.err;
    EXPECT_FALSE(fs::exists(broken.parent_path() / "Broken.selvycore.json")) << "no card is made up for a set that cannot be read";
}

}  // namespace selvy
