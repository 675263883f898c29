// The set tools on the command line: the click-only set, its meters, and the plans and readers
// over the set it writes.
#include "support/CliRun.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy::test {

namespace {

struct LenderArgs {
    std::string label;
    std::string arguments;   // after "--out OUT"
    // Also decides whether a file is expected: 0 means the set must exist afterwards, anything
    // else that it must not.
    int exitCode = 0;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LenderArgs.
void PrintTo(const LenderArgs& c, std::ostream* os) { *os << c.label; }

// GoogleTest builds a new fixture for each case, so a click.als written by one can't satisfy or
// break the existence check of another.
struct ClickLenderCommand : ::testing::TestWithParam<LenderArgs> {
    TempDir dir;
};

}  // namespace

TEST_P(ClickLenderCommand, AcceptsOnlyMetersAndTemposThatHaveABarLength)
{
    const LenderArgs& c = GetParam();
    const auto out = dir / "click.als";
    const RunResult result = kestrova("set click-lender --out " + q(out) + " " + c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(std::filesystem::exists(out), c.exitCode == 0);
}

// A bar lasts numerator × 4 / denominator quarter notes: 4/4 gives 4 and 6/8 gives 3, while 4/0
// has no result and 0/4 gives an empty bar. The tempos "nan" and "inf" are spellings that standard
// number parsing accepts, and NaN makes a plain `bpm <= 0` test false, so they need cases of their
// own.
INSTANTIATE_TEST_SUITE_P(SetToolCommand, ClickLenderCommand,
                         ::testing::Values(LenderArgs{"four four", "--bars 4 --time 4/4 --bpm 120", 0},
                                           LenderArgs{"six eight", "--bars 2 --time 6/8 --bpm 97.5", 0},
                                           LenderArgs{"over zero", "--bars 4 --time 4/0 --bpm 120", 2},
                                           LenderArgs{"zero over four", "--bars 4 --time 0/4 --bpm 120", 2},
                                           LenderArgs{"not a power of two", "--bars 4 --time 5/6 --bpm 120", 2},
                                           LenderArgs{"nan tempo", "--bars 4 --time 4/4 --bpm nan", 2},
                                           LenderArgs{"infinite tempo", "--bars 4 --time 4/4 --bpm inf", 2},
                                           LenderArgs{"no bars", "--bars 0 --time 4/4 --bpm 120", 2},
                                           LenderArgs{"bars in words", "--bars four --time 4/4 --bpm 120", 2}),
                         LabelName{});

TEST(SetToolCommand, ReadsTitlesRegionsLanesAndPlansASpliceOfTheClickSet)
{
    TempDir dir;
    const auto set = dir / "click.als";
    // Every later command reads this set, so a failure here ends the test. Its length, 4 bars of 4
    // beats, is the 16 beats expected below.
    ASSERT_EQ(kestrova("set click-lender --bars 4 --time 4/4 --bpm 120 --out " + q(set)).exitCode, 0);

    const RunResult titles = kestrova("set titles " + q(set));
    ASSERT_EQ(titles.exitCode, 0) << titles.err;
    const auto titleList = nlohmann::json::parse(titles.out).at("titles");
    ASSERT_EQ(titleList.size(), 1u);
    EXPECT_EQ(titleList[0].at("title"), "Click");
    EXPECT_EQ(titleList[0].at("clickLoop"), true);

    const RunResult regions = kestrova("set regions " + q(set));
    ASSERT_EQ(regions.exitCode, 0) << regions.err;
    // The whole array is compared, so a second region or a stray section would fail too.
    EXPECT_EQ(nlohmann::json::parse(regions.out),
              nlohmann::json::parse(R"([{"title": "Click", "startBeat": 0.0, "endBeat": 16.0, "sections": [],
                                         "meter": [{"beat": 0.0, "encoded": 201}]}])"));

    const RunResult splice = kestrova("set splice " + q(set) + " --section LOOP --delete");
    ASSERT_EQ(splice.exitCode, 0) << splice.err;
    const auto plan = nlohmann::json::parse(splice.out);
    EXPECT_EQ(plan.at("operation"), "delete");
    // Deleting the 4-bar section takes out 4 × 4 beats; the sign is negative because what follows
    // moves earlier.
    EXPECT_EQ(plan.at("shiftBeats"), -16.0);
    EXPECT_EQ(plan.at("barCount"), 4);
    EXPECT_EQ(plan.at("locatorsShifted"), 1);
    // A section the set doesn't have is a failure of the request, 1; leaving out the operation, as
    // in the next call, is a usage error, 2.
    EXPECT_EQ(kestrova("set splice " + q(set) + " --section NOPE --delete").exitCode, 1);
    EXPECT_EQ(kestrova("set splice " + q(set) + " --section LOOP").exitCode, 2);

    // The user library is pointed at a path inside the temporary folder that this test never
    // creates, so the result doesn't depend on one installed on the machine.
    const RunResult lanes = kestrova("set lanes " + q(set) + " --user-library " + q(dir / "UL"));
    ASSERT_EQ(lanes.exitCode, 0) << lanes.err;
    const auto review = nlohmann::json::parse(lanes.out);
    EXPECT_EQ(review.at("sets")[0].at("source"), "set");
    EXPECT_EQ(review.at("review").at("songCount"), 1);
}

}  // namespace selvy::test
