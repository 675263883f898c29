// The command line parser read in process: what each kind of command line gives a command, the
// sentence of each kind of usage error, and the help made from the declarations.
#include "cli/CommandLine.h"
#include "support/CliRun.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace selvy::test::commandline {

namespace {

using kestrova::cli::CommandLine;
using kestrova::cli::Invocation;
using kestrova::cli::Program;
using kestrova::cli::UsageError;

/// The words of a command line, split at blanks (no quoting needed by these cases).
std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    size_t from = 0;
    while (from < line.size()) {
        const size_t blank = std::min(line.find(' ', from), line.size());
        if (blank > from) words.push_back(line.substr(from, blank - from));
        from = blank + 1;
    }
    return words;
}

Invocation parsed(const std::string& line)
{
    CommandLine commandLine;
    return commandLine.parse(wordsOf(line));
}

/// A command line the parser refuses, the sentence it says and the command whose usage follows.
struct RefusedCase {
    std::string label;
    std::string line;
    std::string sentence;
    std::string command;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class CommandLineRefuses : public ::testing::TestWithParam<RefusedCase> {};

}  // namespace

TEST_P(CommandLineRefuses, WithASentenceNamingWhatIsWrong)
{
    const RefusedCase& c = GetParam();
    CommandLine commandLine;
    try {
        commandLine.parse(wordsOf(c.line));
        ADD_FAILURE() << "\"" << c.line << "\" was taken";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), c.sentence);
        EXPECT_EQ(error.command(), c.command);
        EXPECT_EQ(commandLine.usage(error.command()).rfind("usage:\n  kestrova", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRefuses,
    ::testing::Values(
        RefusedCase{"an option without its value", "build Song --library", "--library needs a value.", "build"},
        RefusedCase{"an unknown option", "build Song --library L --bogus",
                    "build has no option --bogus; it takes --library, --title, --artist, --key, --bpm, --time, --user-library, "
                    "--ableset, --lyrics and --speech.",
                    "build"},
        RefusedCase{"an unknown option before anything missing", "build --bogus=1", "build has no option --bogus; it takes "
                    "--library, --title, --artist, --key, --bpm, --time, --user-library, --ableset, --lyrics and --speech.", "build"},
        RefusedCase{"the only option", "preview cache --all", "preview cache has no option --all; it takes only --prune.", "preview cache"},
        RefusedCase{"an option of another subcommand", "arrange list Song.als --sections A",
                    "arrange list has no option --sections; it takes only --user-library.", "arrange list"},
        RefusedCase{"a command without options", "set info --deep", "set info has no option --deep; it takes none.", "set info"},
        RefusedCase{"a name that starts with a dash", "set info -x.als",
                    "set info has no option -x.als; it takes none. A name that starts with \"-\" goes after \"--\".", "set info"},
        RefusedCase{"a missing option", "build Song", "build needs --library DIR: the song library the song goes into.", "build"},
        RefusedCase{"a missing positional", "preview render", "preview render needs SONG_FOLDER: the song's folder.", "preview render"},
        RefusedCase{"one word too many", "set info a.als b.als", "set info takes SET; \"b.als\" is one too many.", "set info"},
        RefusedCase{"a word where none is taken", "set click-lender x --bars 1 --time 4/4 --bpm 90 --out o.als",
                    "set click-lender takes no word besides its options; \"x\" is one too many.", "set click-lender"},
        RefusedCase{"two of a choice", "convert Songs --library L --unzip --no-unzip",
                    "convert takes one of --unzip, --unzip-trash and --no-unzip, not more.", "convert"},
        RefusedCase{"none of a required choice", "library voice Song.als", "library voice needs one of --family and --default.",
                    "library voice"},
        RefusedCase{"a switch without the option it goes with", "merge a.als --out o.als --crossfade", "--crossfade goes with --overlap.",
                    "merge"},
        RefusedCase{"an unknown subcommand", "set bogus", "Unknown set subcommand \"bogus\".", "set"},
        RefusedCase{"no subcommand", "preview", "preview needs a subcommand: render or cache.", "preview"},
        RefusedCase{"an unknown command", "frobnicate", "Unknown command \"frobnicate\".", ""},
        RefusedCase{"an option for a command", "--library L", "Unknown command \"--library\".", ""},
        RefusedCase{"a missing address before the request", "link", "link needs HOST:PORT: the companion's address; HOST is a dotted-decimal IPv4 address.", "link"}),
    LabelName{});

TEST(CommandLine, ReadsEachShapeOfWordItsCommandDeclares)
{
    const Invocation build = parsed("build Song --library=Old --library New --speech");
    EXPECT_EQ(build.arguments.command(), "build");
    EXPECT_EQ(build.arguments.required("SOURCE"), "Song");
    EXPECT_EQ(build.arguments.value("--library"), "New") << "the last one given counts";
    EXPECT_TRUE(build.arguments.has("--speech"));
    EXPECT_FALSE(build.arguments.has("--title"));
    EXPECT_EQ(build.arguments.userLibrary(), std::nullopt);

    const Invocation guide = parsed("library guide Lib --song a.als --to cues --song b.als --all");
    EXPECT_EQ(guide.arguments.values("--song"), (std::vector<std::string>{"a.als", "b.als"}));
    EXPECT_EQ(guide.arguments.subcommand(), "guide");

    const Invocation lanes = parsed("set lanes a.als b.als c.als --user-library UL");
    EXPECT_EQ(lanes.arguments.values("SET"), (std::vector<std::string>{"a.als", "b.als", "c.als"}));
    EXPECT_EQ(lanes.arguments.userLibrary(), std::filesystem::path("UL"));

    const Invocation sections = parsed("link 127.0.0.1:9000 sections -4 12.5 --timeout 3");
    EXPECT_EQ(sections.arguments.command(), "link sections");
    EXPECT_EQ(sections.arguments.required("HOST:PORT"), "127.0.0.1:9000");
    EXPECT_EQ(sections.arguments.required("START"), "-4") << "a negative number is a value, not an option";
    EXPECT_EQ(sections.arguments.value("--timeout"), "3");

    EXPECT_EQ(parsed("click import c.wav --job j.json --normalize").arguments.value("--normalize"), "");
    EXPECT_EQ(parsed("click import c.wav --normalize 96 --job j.json").arguments.value("--normalize"), "96");
    EXPECT_EQ(parsed("packs answer Family CUE").arguments.value("RECORDING"), std::nullopt);
}

TEST(CommandLine, ANameThatStartsWithADashGoesAfterTheDoubleDash)
{
    EXPECT_EQ(parsed("set info -- -x.als").arguments.required("SET"), "-x.als");
    const Invocation initials = parsed("initials set --user-library UL -- -M- M");
    EXPECT_EQ(initials.arguments.required("ARTIST"), "-M-");
    EXPECT_EQ(initials.arguments.required("INITIALS"), "M");
    EXPECT_EQ(initials.arguments.userLibrary(), std::filesystem::path("UL"));
    EXPECT_EQ(parsed("library rename a.als --title -M-").arguments.value("--title"), "-M-") << "an option's value may start with a dash";
}

TEST(CommandLine, AValueSpelledLikeACommandIsAValue)
{
    EXPECT_EQ(parsed("library scan build").arguments.required("DIR"), "build");
    EXPECT_EQ(parsed("initials set set list").arguments.required("INITIALS"), "list");
    EXPECT_EQ(parsed("card library").arguments.required("SET"), "library");
}

TEST(CommandLine, AGroupsOptionGoesBeforeOrAfterItsSubcommand)
{
    for (const char* line : {"packs --user-library UL list", "packs list --user-library UL"}) {
        const Invocation invocation = parsed(line);
        EXPECT_EQ(invocation.arguments.command(), "packs list") << line;
        EXPECT_EQ(invocation.arguments.userLibrary(), std::filesystem::path("UL")) << line;
    }
    EXPECT_EQ(parsed("routing --user-library UL apply Song.als --dry-run").arguments.userLibrary(), std::filesystem::path("UL"));
}

TEST(CommandLine, InitialsWithoutASubcommandLists)
{
    const Invocation invocation = parsed("initials --user-library UL");
    EXPECT_EQ(invocation.arguments.command(), "initials list");
    EXPECT_EQ(invocation.arguments.userLibrary(), std::filesystem::path("UL"));
}

TEST(CommandLine, EachCommandNamesTheProgramThatRunsIt)
{
    EXPECT_EQ(parsed("set info a.als").program, Program::core);
    EXPECT_EQ(parsed("library list Lib").program, Program::core);
    EXPECT_EQ(parsed("library rename a.als --title T").program, Program::full);
    EXPECT_EQ(parsed("click tempo-map c.wav").program, Program::core);
    EXPECT_EQ(parsed("click render --bpm 90 --time 4/4 --bars 2 --out c.wav").program, Program::full);
    EXPECT_EQ(parsed("convert Songs --library L").program, Program::full);
    EXPECT_EQ(parsed("chart read c.pdf").program, Program::pdf);
}

TEST(CommandLine, TheCommandsWordsAloneNameItsProgram)
{
    const CommandLine commandLine;
    EXPECT_EQ(commandLine.programOf(wordsOf("convert --no-such-option")), Program::full);
    EXPECT_EQ(commandLine.programOf(wordsOf("library rename")), Program::full);
    EXPECT_EQ(commandLine.programOf(wordsOf("library scan --user-library UL rename")), Program::core);
    EXPECT_EQ(commandLine.programOf(wordsOf("chart read")), Program::pdf);
    EXPECT_EQ(commandLine.programOf(wordsOf("chart")), Program::core) << "the usage error is said where it is found";
    EXPECT_EQ(commandLine.programOf(wordsOf("frobnicate")), Program::core);
}

TEST(CommandLine, ReadingAnUndeclaredNameIsAMistakeInTheProgram)
{
    const Invocation invocation = parsed("set info a.als");
    EXPECT_THROW((void)invocation.arguments.value("--library"), std::logic_error);
}

namespace {

class CommandHelpText : public ::testing::TestWithParam<std::string> {};

}  // namespace

// Every command's help is its usage line, what it does and every option it shows, each with
// what it means.
TEST_P(CommandHelpText, HoldsTheUsageLineAndEveryOption)
{
    const CommandLine commandLine;
    std::vector<std::string> words = wordsOf(GetParam());
    words.push_back("--help");
    const std::string help = commandLine.help(words);
    EXPECT_EQ(help.rfind("usage:\n  kestrova " + words.front() + " ", 0), 0u) << help;
    const std::string usage = commandLine.usage(GetParam());
    EXPECT_EQ(help.rfind(usage, 0), 0u) << help;
    // Each option on the usage line has a line of its own below it.
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        const std::string option = usage.substr(at, usage.find_first_of(" ]|)\n", at) - at);
        EXPECT_NE(help.find("\n  " + option), std::string::npos) << option << " in\n" << help;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandHelpText, ::testing::ValuesIn(CommandLine().commands()),
                         [](const ::testing::TestParamInfo<std::string>& command) { return testNameOf(command.param); });

TEST(CommandLine, ListsEveryCommandOnce)
{
    const std::vector<std::string> commands = CommandLine().commands();
    EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()).size(), commands.size());
    EXPECT_GE(commands.size(), 60u);
}

}  // namespace selvy::test::commandline
