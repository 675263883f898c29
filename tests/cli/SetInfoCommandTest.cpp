/*
 * Runs the `set info`, `set roundtrip` and `set diff` commands and checks each result's exit code
 * and, where it matters, its JSON output or error text. Two tests read sets from a corpus and are
 * skipped without it; the others write what they need into a temporary folder. The cases share one
 * convention: 0 for a finished command, 1 for a file that can't be used, 2 for a command line that
 * is incomplete or unknown.
 */
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace {
using test::kestrova;

}  // namespace

TEST(SetInfoCommand, ListsLocatorsAndMeterChangesOfARealSet)
{
    SKIP_WITHOUT_CORPUS();
    const auto result = kestrova("set info " + test::shellQuote((test::corpusDir() / "als/live11-locators.als").string()));
    // Fatal, because parsing the output of a failed run would throw and hide the error text
    // streamed here.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto info = nlohmann::json::parse(result.out);
    EXPECT_EQ(info["header"]["Creator"], "Ableton Live 11.0.12");
    // Fatal before the lookups below: `info` is const, and indexing a const JSON array past its
    // end is undefined behaviour.
    ASSERT_EQ(info["locators"].size(), 6u);
    EXPECT_EQ(info["locators"][0]["name"], "test_a");
    EXPECT_EQ(info["locators"][0]["time"], 4.0);
    EXPECT_EQ(info["timeSignatures"].size(), 6u);
    // Compares the whole object, so an extra or missing field fails as well as a wrong value.
    EXPECT_EQ(info["timeSignatures"][5], (nlohmann::json{{"time", 256.0}, {"numerator", 6}, {"denominator", 8}}));
    for (const auto& track : info["tracks"]) EXPECT_TRUE(track.contains("kind") && track.contains("name") && track.contains("groupId"));
}

TEST(SetInfoCommand, ReadsTempoAndMeterOfTheDefaultLive12Set)
{
    SKIP_WITHOUT_CORPUS();
    const auto result = kestrova("set info " + test::shellQuote((test::corpusDir() / "als/live12-default.als").string()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto info = nlohmann::json::parse(result.out);
    EXPECT_EQ(info["tempo"], nlohmann::json::parse(R"([{"time": 0.0, "bpm": 120.0}])"));
    EXPECT_EQ(info["timeSignatures"], nlohmann::json::parse(R"([{"time": 0.0, "numerator": 4, "denominator": 4}])"));
    EXPECT_EQ(info["tracks"].size(), 6u);
}

TEST(SetInfoCommand, RoundTripAndErrorsUseTheExitCodes)
{
    test::TempDir dir;
    // An unset variable gives a null pointer, which std::string must not be built from; the
    // fallback makes the path "/Skeleton.als".
    const auto skeleton = test::shellQuote(std::string(std::getenv("SELVYCORE_RESOURCES") ? std::getenv("SELVYCORE_RESOURCES") : "") + "/Skeleton.als");
    const auto out = dir / "copy.als";
    EXPECT_EQ(kestrova("set roundtrip " + skeleton + " " + test::shellQuote(out.string())).exitCode, 0);
    // Reading the copy back shows that the round trip wrote a set the tool itself can open.
    EXPECT_EQ(kestrova("set info " + test::shellQuote(out.string())).exitCode, 0);

    // The file exists and holds XML but isn't gzip-compressed, so the failure comes from its
    // content and not from a missing path.
    test::writeBytes(dir / "plain.als", "<Ableton/>");
    const auto bad = kestrova("set info " + test::shellQuote((dir / "plain.als").string()));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("plain.als"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());

    EXPECT_EQ(kestrova("set info").exitCode, 2);
    EXPECT_EQ(kestrova("set frobnicate x").exitCode, 2);
    EXPECT_EQ(kestrova("nothing").exitCode, 2);
}

TEST(SetDiffCommand, ListsWhatChangedBetweenTwoVersionsOfASet)
{
    test::TempDir dir;
    // Wraps the given clips in a set with one audio track, "Bass", writes it and returns its path
    // already quoted for the shell.
    const auto set = [&](const char* name, const char* clips) {
        const auto file = dir / name;
        ALSDocument::parse(std::string("<Ableton><LiveSet><Tracks><AudioTrack><Name><EffectiveName Value=\"Bass\"/></Name>"
                                           "<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>") +
                                   clips + "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>"
                                           "</Tracks></LiveSet></Ableton>",
                           name)
            .write(file);
        return test::shellQuote(file.string());
    };
    // The clips touch at beat 4 without sharing any time, which the diff below calls "clean".
    const auto before = set("before.als", "<AudioClip><CurrentStart Value=\"0\"/><CurrentEnd Value=\"4\"/></AudioClip>"
                                          "<AudioClip><CurrentStart Value=\"4\"/><CurrentEnd Value=\"8\"/></AudioClip>");
    // The same clips in reverse document order: the second starts at 0, before the first one's end
    // at 8, and both an order and an overlap entry are expected.
    const auto after = set("after.als", "<AudioClip><CurrentStart Value=\"4\"/><CurrentEnd Value=\"8\"/></AudioClip>"
                                        "<AudioClip><CurrentStart Value=\"0\"/><CurrentEnd Value=\"4\"/></AudioClip>");

    const auto same = kestrova("set diff " + before + " " + before);
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(nlohmann::json::parse(same.out), nlohmann::json::array());

    // Finding differences still exits with 0, so callers must read the array to tell changed sets
    // from equal ones.
    const auto changed = kestrova("set diff " + before + " " + after);
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(nlohmann::json::parse(changed.out), nlohmann::json::parse(R"([
        {"what": "lane \"Bass\" ORDER", "before": "ascending", "after": "OUT OF ORDER — Live will silently drop clips"},
        {"what": "lane \"Bass\" OVERLAP", "before": "clean", "after": "clips overlap — Live rejects or truncates"}])"));

    const auto missing = kestrova("set diff " + before + " " + test::shellQuote((dir / "gone.als").string()));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("gone.als"), std::string::npos) << missing.err;
    EXPECT_TRUE(missing.out.empty());
    EXPECT_EQ(kestrova("set diff " + before).exitCode, 2);
}

}  // namespace selvy
