// The programs on words a slip of the keyboard or a script gives: an option with an empty value,
// a switch given a value, names after "--", help asked of a subcommand that does not exist. Each
// is a usage error (exit 2) naming the option or word, and nothing is written; a name after
// "--" is a name, whatever it is spelled like.
#include "support/CliRun.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace selvy::test::commandwords {

namespace fs = std::filesystem;

namespace {

/// A command line run in an empty folder, and the words its usage error must hold.
struct UsageCase {
    std::string label;
    std::string arguments;
    std::vector<std::string> said;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.label; }

class CommandWords : public ::testing::TestWithParam<UsageCase> {};

/// Everything in the folder, by name.
std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST_P(CommandWords, AreAUsageErrorNamingTheWordAndWriteNothing)
{
    const UsageCase& c = GetParam();
    TempDir dir;
    fs::create_directory(dir / "home");
    const RunResult result = run("cd " + q(dir / "home") + " && HOME=. " + shellQuote(KESTROVA_CLI) + " " + c.arguments);
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_EQ(result.out, "") << "no help and no JSON";
    for (const std::string& part : c.said) EXPECT_NE(result.err.find(part), std::string::npos) << part << " in\n" << result.err;
    EXPECT_EQ(entriesOf(dir / "home"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandWords,
    ::testing::Values(
        UsageCase{"an empty value after the equals sign does not take the next word", "merge A.als B.als --out= --preview",
                  {"--out needs SET.als, not an empty value."}},
        UsageCase{"an empty value after the equals sign at the end", "set check S.als --live=", {"--live needs 11|12"}},
        UsageCase{"an empty title", "build Song --library L --title ''", {"--title needs T, not an empty value."}},
        UsageCase{"an empty library", "build Song --library ''", {"--library needs DIR, not an empty value."}},
        UsageCase{"an empty work folder", "setlist build L.json --library L --out O.als --work ''", {"--work needs DIR"}},
        UsageCase{"an empty user library", "set titles S.als --user-library ''", {"--user-library needs DIR"}},
        UsageCase{"a switch given false", "merge A.als --template T.als --preview=false", {"--preview is a switch and takes no value"}},
        UsageCase{"a switch given no", "card S.als --write=no", {"--write is a switch and takes no value"}},
        UsageCase{"an option where its value belongs", "merge A.als --out --preview", {"--out needs SET.als", "\"--preview\""}},
        UsageCase{"a short help word where a title belongs", "build Song --library L --title -h", {"--title needs T", "\"-h\""}},
        UsageCase{"a help word where the output belongs", "merge A.als B.als --out --help", {"--out needs SET.als", "\"--help\""}},
        UsageCase{"a title of blanks", "build Song --library L --title '   '", {"--title takes a title that is not blank."}},
        // Every space the library reads as blank, and a line break, is no title either.
        UsageCase{"a title of a no-break space", "build Song --library L --title '\xC2\xA0'", {"--title takes a title that is not blank."}},
        UsageCase{"a title of an ideographic space", "build Song --library L --title '\xE3\x80\x80'", {"--title takes a title that is not blank."}},
        UsageCase{"a title of an em space", "build Song --library L --title '\xE2\x80\x83 '", {"--title takes a title that is not blank."}},
        UsageCase{"a title of a line separator", "build Song --library L --title '\xE2\x80\xA8'", {"--title takes a title that is not blank."}},
        UsageCase{"a title of a line break", "build Song --library L --title '\n'", {"--title takes a title that is not blank."}},
        UsageCase{"a new title of a no-break space", "library rename S.als --title '\xC2\xA0'", {"--title takes a title that is not blank."}},
        UsageCase{"a new title of a line break", "library rename S.als --title ' \n\t'", {"--title takes a title that is not blank."}},
        UsageCase{"help of a subcommand that does not exist", "library frob --help", {"Unknown library subcommand \"frob\"."}},
        UsageCase{"help of a command that does not exist", "frob -h", {"Unknown command \"frob\"."}}),
    LabelName{});

// A file called "--help" is named after "--", as any other: the command reads it (and says it is
// no set) instead of printing its help.
TEST(CommandWordsAfterTheDoubleDash, AreNamesEvenWhenSpelledLikeHelp)
{
    TempDir dir;
    writeBytes(dir / "--help", "no set");
    const RunResult result = run("cd " + q(dir.path()) + " && " + shellQuote(KESTROVA_CLI) + " set info -- --help");
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_EQ(result.out.find("usage:"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
}

}  // namespace selvy::test::commandwords
