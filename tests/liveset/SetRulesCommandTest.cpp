/*
 * Runs the command line tool as a user would and judges it by exit code, JSON output, error text
 * and the files it leaves. A check reports which rules a set breaks for a chosen version, and
 * conform writes a changed copy that a second check must then pass. Exit code 0 means done, 1 a
 * fatal finding or a failed job, and 2 wrong arguments. Tests that need a real set are skipped
 * without the corpus; the others write their own sets into a temporary folder.
 */
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace {

using test::kestrova;

using test::q;

// Keeps the report's order, so comparing the result checks the order of the rules as well. A
// missing key throws from at() and fails the test.
std::vector<std::string> rulesIn(const std::string& json)
{
    std::vector<std::string> rules;
    const auto report = nlohmann::json::parse(json);
    for (const auto& v : report.at("violations")) rules.push_back(v.at("rule").get<std::string>());
    return rules;
}

}  // namespace

TEST(SetRulesCommand, CheckExitsWithOneOnlyWhenARuleIsFatal)
{
    SKIP_WITHOUT_CORPUS();
    const auto live12 = test::corpusDir() / "als" / "live12-default.als";

    const auto forLive11 = kestrova("set check " + q(live12) + " --live 11");
    EXPECT_EQ(forLive11.exitCode, 1) << forLive11.err;
    const auto report = nlohmann::json::parse(forLive11.out);
    EXPECT_EQ(report.at("live"), "live11");
    EXPECT_EQ(report.at("fatal"), 7);
    // Taken by position, so a new rule reported before this one moves it and breaks the test, as
    // it does the count of 7 above.
    const auto& main = report.at("violations").at(4);
    EXPECT_EQ(main.at("rule"), "renamed.MainTrack");
    EXPECT_EQ(main.at("fatal"), true);

    // The option stands before the file here and after it above; both orders must work. Three
    // rules are still reported, yet the exit code is 0, since none of them is fatal.
    const auto forLive12 = kestrova("set check --live 12 " + q(live12));
    EXPECT_EQ(forLive12.exitCode, 0) << forLive12.err;
    EXPECT_EQ(rulesIn(forLive12.out), (std::vector<std::string>{"header.MinorVersion", "header.SchemaChangeCount", "header.Creator"}));
}

TEST(SetRulesCommand, ConformWritesASetThatPassesTheCheck)
{
    SKIP_WITHOUT_CORPUS();
    test::TempDir dir;
    // The spaces in the name show that a quoted path reaches the command in one piece.
    const auto out = dir / "for live 11.als";
    const auto conformed = kestrova("set conform " + q(test::corpusDir() / "als" / "live12-default.als") + " " + q(out) + " --live 11");
    ASSERT_EQ(conformed.exitCode, 0) << conformed.err;
    const auto summary = nlohmann::json::parse(conformed.out).at("summary");
    EXPECT_EQ(summary.at(0), "header restamped 12.0_12117 -> 11.0_11300");
    EXPECT_EQ(summary.at(4), "transplanted <MainTrack> into a native Live 11 <MasterTrack>");

    // The written set is checked for the same version it was made for, and not even a harmless
    // rule may be left over.
    const auto checked = kestrova("set check " + q(out) + " --live 11");
    EXPECT_EQ(checked.exitCode, 0) << checked.out;
    EXPECT_TRUE(rulesIn(checked.out).empty()) << checked.out;
}

TEST(SetRulesCommand, AFailedTransplantWritesNothing)
{
    test::TempDir dir;
    const auto resources = dir / "resources";
    std::filesystem::create_directory(resources);
    // A skeleton without a <MasterTrack>, so the transplant has nothing to take. The set below
    // does have a <MainTrack>, which is what makes conform try.
    ALSDocument::parse("<Ableton><LiveSet /></Ableton>", "skeleton").write(resources / "Skeleton11.als");
    const auto in = dir / "in.als";
    ALSDocument::parse("<Ableton MinorVersion=\"12.0_12402\"><LiveSet><MainTrack /></LiveSet></Ableton>", "set").write(in);
    const auto out = dir / "out.als";

    // The second argument points SELVYCORE_RESOURCES at the folder made above, so the command
    // meets this skeleton.
    const auto result = kestrova("set conform " + q(in) + " " + q(out) + " --live 11", "SELVYCORE_RESOURCES=" + q(resources) + " ");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("master track NOT transplanted: Skeleton11 has no <MasterTrack> to transplant"), std::string::npos)
        << result.err;
    // A half-converted set must not be left behind, so the failure has to come before the output
    // is written.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(SetRulesCommand, CheckWarnsOfSamplesThatAreNotThereAndTheCardCountsThem)
{
    test::TempDir dir;
    const auto song = dir / "Song";
    // Nothing else here creates the Song folder, so the sample is written before the set. Four
    // bytes are enough: the file has to be there, not to be playable.
    test::writeBytes(song / "Samples" / "Quarter.wav", "RIFF");
    // Builds one drum pad whose sample has both a relative and an absolute path. ACCENT has no
    // relative path and its absolute one leads nowhere, so it is missing. QUARTER's absolute path
    // leads nowhere either, but its relative path leads from the set's folder to the file written
    // above, so it counts as present.
    const auto pad = [](const std::string& name, const std::string& relative, const std::string& path) {
        return "<DrumBranch><Name><EffectiveName Value=\"" + name + "\" /></Name><DeviceChain><OriginalSimpler><SampleRef><FileRef>"
               "<RelativePathType Value=\"1\" /><RelativePath Value=\"" + relative + "\" /><Path Value=\"" + path +
               "\" /></FileRef></SampleRef></OriginalSimpler></DeviceChain></DrumBranch>";
    };
    const auto set = song / "Song.als";
    ALSDocument::parse("<Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12402\" SchemaChangeCount=\"2\" Creator=\"Ableton Live 12.4.2\">"
                       "<LiveSet><Tracks><MidiTrack Id=\"1\"><Name><EffectiveName Value=\"CLICK\" /></Name><DeviceChain><DeviceChain>"
                       "<Devices><DrumGroupDevice><Branches>" + pad("ACCENT", "", "/gone/Accent.wav") +
                       pad("QUARTER", "Samples/Quarter.wav", "/elsewhere/Quarter.wav") +
                       "</Branches></DrumGroupDevice></Devices></DeviceChain></DeviceChain></MidiTrack></Tracks></LiveSet></Ableton>",
                       "set")
        .write(set);

    const auto checked = kestrova("set check " + q(set) + " --live 12");
    EXPECT_EQ(checked.exitCode, 0) << "a missing sample is no fatal rule: " << checked.out;
    const auto report = nlohmann::json::parse(checked.out);
    EXPECT_EQ(report.at("fatal"), 0);
    // Comparing the whole array also proves that QUARTER gives no warning. The same sentence goes
    // to the error stream, with "warning: " before it.
    EXPECT_EQ(report.at("warnings"),
              nlohmann::json::array({"missing sample: \"CLICK\" pad \"ACCENT\" plays \"/gone/Accent.wav\", which is missing"}));
    EXPECT_NE(checked.err.find("warning: missing sample: \"CLICK\" pad \"ACCENT\""), std::string::npos) << checked.err;

    // The user library named here is never created, and the card must still succeed. It has to
    // count the same one missing sample as the check did.
    const auto card = kestrova("card " + q(set) + " --user-library " + q(dir / "User Library"));
    ASSERT_EQ(card.exitCode, 0) << card.err;
    EXPECT_EQ(nlohmann::json::parse(card.out).at("missingMedia"), 1);
}

TEST(SetRulesCommand, MissingFilesAndBadArgumentsAreReported)
{
    test::TempDir dir;
    // A set that is not there is reported as a broken rule in the JSON output, so a caller can
    // read it like any other result.
    const auto missing = kestrova("set check " + q(dir / "none.als") + " --live 11");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(rulesIn(missing.out), (std::vector<std::string>{"missing"}));

    // In turn: no version, a version that is not supported, an option without its value, one file
    // too many, and conform without an output file. None of the files is created here, and the
    // answer is still the usage text with exit code 2, not a report of a missing set.
    for (const char* arguments : {"set check x.als", "set check x.als --live 10", "set check x.als --live",
                                         "set check a.als b.als --live 11", "set conform in.als --live 11"}) {
        const auto result = kestrova(std::string(arguments));
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << arguments;
    }

    // The arguments are complete this time, so the unreadable input is a failed job with exit code
    // 1, and no output file may appear.
    const auto unreadable = kestrova("set conform " + q(dir / "none.als") + " " + q(dir / "out.als") + " --live 12");
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.als"));
}

}  // namespace selvy
