/*
 * Runs the command line tool with a help word and checks what it prints and how it exits. A table
 * of cases drives one parameterized test: each row gives the arguments and a piece of usage text,
 * and the answer must succeed, start with the usage heading and hold that piece. Two plain tests
 * add what the table can't show: that a subcommand's help leaves its neighbours out, and that help
 * for an unknown command fails with nothing on stdout.
 */
#include "support/CliRun.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvy::test {

namespace {

/// A command line ending in "--help" and the usage line its answer must hold.
struct HelpCase {
    // Names the case in the test's output, so it should differ from row to row; GoogleTest refuses
    // two parameterized tests with the same name in one suite.
    std::string label;
    // Everything after the program's name, as one string. The help word may come last after other
    // arguments, as in "merge a.als --out b.als --help".
    std::string arguments;
    // Looked up as a substring, so it can be the start of a longer usage line. For a whole group
    // it names one subcommand's line, such as "kestrova arrange render" for "arrange --help".
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HelpCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.label; }

// Needs no set-up of its own; the class exists to carry the HelpCase parameter to the test body.
class CommandHelp : public ::testing::TestWithParam<HelpCase> {};

}  // namespace

// Succeeds only if help wins over missing arguments: "set diff --help" names neither of its two
// sets and must still exit with 0.
TEST_P(CommandHelp, PrintsTheCommandsUsageOnStdoutAndSucceeds)
{
    const HelpCase& c = GetParam();
    const RunResult result = kestrova(c.arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
    // rfind with position 0 can match at the very start alone, so this is a starts-with test:
    // anything printed before the heading gives npos and fails.
    EXPECT_EQ(result.out.rfind("usage:\n", 0), 0u) << result.out;
}

// Every command and subcommand; a subcommand's help is its own lines, a command's all of its own.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandHelp,
    ::testing::Values(HelpCase{"kestrova", "--help", "kestrova merge [SONG.als...]"},
                      HelpCase{"set", "set --help", "kestrova set invariants SET"},
                      HelpCase{"set info", "set info --help", "kestrova set info SET"},
                      HelpCase{"set roundtrip", "set roundtrip --help", "kestrova set roundtrip IN OUT"},
                      HelpCase{"set check", "set check --help", "kestrova set check SET --live"},
                      HelpCase{"set conform", "set conform -h", "kestrova set conform IN OUT"},
                      HelpCase{"set diff", "set diff --help", "kestrova set diff BEFORE AFTER"},
                      HelpCase{"set invariants", "set invariants --help", "kestrova set invariants SET"},
                      HelpCase{"set titles", "set titles --help", "kestrova set titles SET"},
                      HelpCase{"set lanes", "set lanes --help", "kestrova set lanes SET"},
                      HelpCase{"set regions", "set regions --help", "kestrova set regions SET"},
                      HelpCase{"set splice", "set splice --help", "kestrova set splice SET"},
                      HelpCase{"set click lender", "set click-lender --help", "kestrova set click-lender --bars"},
                      HelpCase{"merge", "merge --help", "kestrova merge [SONG.als...]"},
                      HelpCase{"merge after arguments", "merge a.als --out b.als --help", "kestrova merge [SONG.als...]"},
                      HelpCase{"arrange", "arrange --help", "kestrova arrange render"},
                      HelpCase{"arrange plan", "arrange plan --help", "kestrova arrange plan SONG.als"},
                      HelpCase{"arrange render", "arrange render --help", "kestrova arrange render SONG.als"},
                      HelpCase{"arrange section", "arrange section --help", "kestrova arrange section SONG.als"},
                      HelpCase{"arrange list", "arrange list --help", "kestrova arrange list SONG.als"},
                      HelpCase{"library scan", "library scan --help", "kestrova library scan DIR"},
                      HelpCase{"library list", "library list --help", "kestrova library list DIR"},
                      HelpCase{"library show", "library show --help", "kestrova library show SET"},
                      HelpCase{"library learn", "library learn --help", "kestrova library learn DIR"},
                      HelpCase{"library rename", "library rename SET --title T --help", "kestrova library rename SET --title T"},
                      HelpCase{"card", "card --help", "kestrova card SET"},
                      HelpCase{"cues detect", "cues detect --help", "kestrova cues detect GUIDE"},
                      HelpCase{"click", "click --help", "kestrova click tempo-map CLICK"},
                      HelpCase{"click tempo map", "click tempo-map --help", "kestrova click tempo-map CLICK"},
                      HelpCase{"click render", "click render --help", "kestrova click render --bpm"},
                      HelpCase{"preview render", "preview render --help", "kestrova preview render SONG_FOLDER"},
                      HelpCase{"preview cache", "preview cache --help", "kestrova preview cache"},
                      HelpCase{"build", "build --help", "kestrova build SOURCE --library DIR"},
                      HelpCase{"convert", "convert --help", "kestrova convert SOURCE..."},
                      HelpCase{"apply", "apply --help", "kestrova apply JOB.json"},
                      HelpCase{"packs install", "packs install --help", "kestrova packs install"},
                      HelpCase{"chart read", "chart read --help", "kestrova chart read FILE"},
                      HelpCase{"link", "link --help", "kestrova link HOST:PORT"},
                      HelpCase{"setlist rows", "setlist rows --help", "kestrova setlist rows SET.als"},
                      HelpCase{"setlist build", "setlist build --help", "kestrova setlist build SETLIST.json"}),
    LabelName{});

TEST(CommandHelpNarrowing, ASubcommandsHelpLeavesOutTheOtherSubcommands)
{
    // Two distances are tried: "set info" is a neighbour in the same group, "merge" a command
    // outside it. An empty answer would pass both, so the table's "set check" row is needed as the
    // other half, showing that the command's own line is printed.
    const RunResult result = kestrova("set check --help");
    EXPECT_EQ(result.out.find("kestrova set info"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("kestrova merge"), std::string::npos) << result.out;
}

TEST(CommandHelpNarrowing, HelpForAnUnknownCommandIsAUsageError)
{
    // A help word doesn't rescue a word that names no command. Exit code 2 marks the usage error,
    // and the empty stdout keeps a script from taking an error for help text.
    const RunResult result = kestrova("frobnicate --help");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.empty()) << result.out;
}

}  // namespace selvy::test
