/*
 * Checks which fingerprint files yield templates, that the JSON form round-trips, and that the
 * built-in set is one shared object with usable templates. The load cases go through real files in
 * a temporary folder, and a rejected or missing file shows up as an empty result, not as an error.
 */
#include "cues/PerfCueFingerprints.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {
namespace {

TEST(PerfCueFingerprints, LoadsOnlyWellFormedFilesOfVersionOne)
{
    struct FileCase {
        const char* what;
        const char* json;
        size_t templates;
    };
    const std::vector<FileCase> cases = {
        {"version 1", R"({"version":1,"templates":[{"name":"BUILD","mel":[1,2,3]},{"name":"HOLD","mel":[]}],"extra":true})", 2},
        {"version 2", R"({"version":2,"templates":[{"name":"BUILD","mel":[1,2,3]}]})", 0},
        {"fractional version", R"({"version":1.5,"templates":[{"name":"BUILD","mel":[1]}]})", 0},
        {"no templates", R"({"version":1,"templates":[]})", 0},
        {"no version", R"({"templates":[{"name":"BUILD","mel":[1]}]})", 0},
        {"template without mel", R"({"version":1,"templates":[{"name":"BUILD"}]})", 0},
        {"malformed", R"({"version":1,"templates":[)", 0},
        {"not an object", R"([1,2,3])", 0},
    };
    test::TempDir dir;
    // The cases reuse one path, so load must read the file afresh: a result kept by path would
    // still give the second case 2 templates instead of 0.
    for (const auto& c : cases) {
        const auto file = dir / "fingerprints.json";
        test::writeBytes(file, c.json);
        EXPECT_EQ(PerfCueFingerprints::load(file).size(), c.templates) << c.what;
    }
    EXPECT_TRUE(PerfCueFingerprints::load(dir / "missing.json").empty());

    test::writeBytes(dir / "one.json", cases[0].json);
    const auto loaded = PerfCueFingerprints::load(dir / "one.json");
    // Fatal, because loaded[0] below would be out of range on an empty result.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], (GuideCueMatcher::CueTemplate{"BUILD", {1, 2, 3}}));
}

TEST(PerfCueFingerprints, WritesTheTwoKeys)
{
    // 0.5 is exact in binary, so the float equals the parsed double; 0.1f would not equal a parsed
    // 0.1.
    const PerfCueFingerprints fingerprints{1, {{"HOLD", {0.5f}}}};
    const nlohmann::json json = fingerprints;
    EXPECT_EQ(json, nlohmann::json::parse(R"({"version":1,"templates":[{"name":"HOLD","mel":[0.5]}]})"));
    EXPECT_EQ(json.get<PerfCueFingerprints>(), fingerprints);
}

TEST(PerfCueFingerprints, BuiltinIsLoadedOnceAndHoldsUsableTemplates)
{
    const auto& first = PerfCueFingerprints::builtin();
    EXPECT_EQ(&first, &PerfCueFingerprints::builtin());
    for (const auto& cueTemplate : first) {
        EXPECT_FALSE(cueTemplate.name.empty());
        EXPECT_GE(cueTemplate.mel.size(), GuideCueMatcher::minTemplateValues) << cueTemplate.name;
        // A length of 120 passes this check; 100 leaves 20 over and fails.
        EXPECT_EQ(cueTemplate.mel.size() % 40, 0u) << cueTemplate.name;
    }
}

}  // namespace
}  // namespace selvy
