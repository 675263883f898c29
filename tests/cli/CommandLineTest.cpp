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

/// The words of a command line, split at blanks (no other quoting needed by these cases); '' is
/// an empty word.
std::vector<std::string> wordsOf(const std::string& line)
{
    // Traced for "set  info" with two blanks: the first blank is at 3, giving "set"; the next word
    // would start and end at 4 and is dropped; "info" runs from 5 to the end at 9, and from
    // becomes 10, which ends the loop.
    std::vector<std::string> words;
    size_t from = 0;
    while (from < line.size()) {
        // For the last word find gives npos; the minimum turns that into the end of the line.
        // Without it blank + 1 would wrap to 0 and the loop would never end.
        const size_t blank = std::min(line.find(' ', from), line.size());
        // Runs of blanks give no empty words, so an empty argument has to be written as ''. It
        // counts only as a whole word: the quotes in --title='' would stay in the text.
        if (blank > from) words.push_back(line.substr(from, blank - from) == "''" ? "" : line.substr(from, blank - from));
        from = blank + 1;
    }
    return words;
}

/// The file or folder `name` as a command is handed it: read from the working folder.
std::string here(const std::string& name) { return (std::filesystem::current_path() / name).lexically_normal().string(); }

// The parser is a local that is gone once this returns, so the tests rely on an Invocation that
// stands on its own. A refused line throws UsageError out of here and fails the calling test.
Invocation parsed(const std::string& line)
{
    CommandLine commandLine;
    return commandLine.parse(wordsOf(line));
}

/// A command line the parser refuses, the sentence it says and the command whose usage follows.
struct RefusedCase {
    // Becomes part of the test's name through LabelName, so two rows must not share one.
    std::string label;
    std::string line;
    // Compared as a whole, so a change to an option's placeholder or description in the
    // declarations shows up here as well.
    std::string sentence;
    // The command whose usage goes with the error: the full name such as "set info", the group
    // alone when the subcommand is the unknown part, and empty when no command was recognised.
    std::string command;
};

// Has to stay in the namespace of RefusedCase for GoogleTest to find it; failures then show the
// label instead of the bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class CommandLineRefuses : public ::testing::TestWithParam<RefusedCase> {};

}  // namespace

TEST_P(CommandLineRefuses, WithASentenceNamingWhatIsWrong)
{
    const RefusedCase& c = GetParam();
    CommandLine commandLine;
    try {
        commandLine.parse(wordsOf(c.line));
        // Reached when parse accepts the line. Without it a case that no longer throws would pass
        // with nothing checked.
        ADD_FAILURE() << "\"" << c.line << "\" was taken";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), c.sentence);
        EXPECT_EQ(error.command(), c.command);
        // Holds for an empty command too, so usage must have an answer even when the line named no
        // command.
        EXPECT_EQ(commandLine.usage(error.command()).rfind("usage:\n  kestrova", 0), 0u);
    }
}

// Several rows fix which error wins when a line has more than one. "build --bogus=1" also lacks
// its source and library, yet the unknown option is reported; "merge A.als B.als --out= --preview"
// stops at the empty value. Others come in pairs: --deep gets the plain sentence, while -x.als,
// which could be a file name, gets the hint about "--" added. An option's missing value has
// separate sentences for the end of the line, an empty value, an option in its place and the "--"
// word.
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
        RefusedCase{"a missing address before the request", "link", "link needs HOST:PORT: the companion's address; HOST is a dotted-decimal IPv4 address.", "link"},
        RefusedCase{"an empty value after the equals sign", "merge A.als B.als --out= --preview",
                    "--out needs SET.als, not an empty value.", "merge"},
        RefusedCase{"an empty value after the equals sign at the end", "set check S.als --live=", "--live needs 11|12, not an empty value.",
                    "set check"},
        RefusedCase{"an empty set", "apply J.json --set ''", "--set needs SET, not an empty value.", "apply"},
        RefusedCase{"an empty library", "build Song --library ''", "--library needs DIR, not an empty value.", "build"},
        RefusedCase{"an empty work folder", "setlist build L.json --library L --out O.als --work ''", "--work needs DIR, not an empty value.",
                    "setlist build"},
        RefusedCase{"an empty title", "build Song --library L --title ''", "--title needs T, not an empty value.", "build"},
        RefusedCase{"an empty repeated value", "library guide Lib --to cues --song a.als --song ''", "--song needs SET, not an empty value.",
                    "library guide"},
        RefusedCase{"an empty value a group's option is given", "packs list --user-library=", "--user-library needs DIR, not an empty value.",
                    "packs list"},
        RefusedCase{"an empty value that may be left out", "click import c.wav --job j.json --normalize=",
                    "--normalize needs BPM or nothing, not an empty value.", "click import"},
        RefusedCase{"an option where the value belongs", "merge A.als --out --preview",
                    "--out needs SET.als; the word after it, \"--preview\", is an option. A value that starts with \"-\" is given as "
                    "--out=VALUE.",
                    "merge"},
        RefusedCase{"a short help word where the value belongs", "build Song --library L --title -h",
                    "--title needs T; the word after it, \"-h\", is an option. A value that starts with \"-\" is given as --title=VALUE.",
                    "build"},
        RefusedCase{"a help word where the value belongs", "merge A.als B.als --out --help",
                    "--out needs SET.als; the word after it, \"--help\", is an option. A value that starts with \"-\" is given as "
                    "--out=VALUE.",
                    "merge"},
        RefusedCase{"the end of the options where the value belongs", "merge --out -- A.als",
                    "--out needs SET.als; the word after it, \"--\", ends the options. A value that starts with \"-\" is given as "
                    "--out=VALUE.",
                    "merge"},
        RefusedCase{"a switch given no", "preview cache --prune=no",
                    "--prune is a switch and takes no value; give --prune alone to turn it on, or leave it out.", "preview cache"},
        RefusedCase{"a switch given false", "merge A.als --template T.als --preview=false",
                    "--preview is a switch and takes no value; give --preview alone to turn it on, or leave it out.", "merge"},
        RefusedCase{"a switch of a choice given a value", "library voice S.als --default=1",
                    "--default is a switch and takes no value; give --default alone to turn it on, or leave it out.", "library voice"},
        RefusedCase{"a name after the double dash that is one too many", "set info -- a.als -b.als",
                    "set info takes SET; \"-b.als\" is one too many.", "set info"},
        RefusedCase{"a name after the double dash where a subcommand belongs", "library -- frob", "Unknown library subcommand \"frob\".",
                    "library"},
        RefusedCase{"a name after the double dash where a command belongs", "-- build", "Unknown command \"build\".", ""},
        RefusedCase{"no name after the double dash", "set info --", "set info needs SET: the Live set.", "set info"}),
    LabelName{});

TEST(CommandLine, ReadsEachShapeOfWordItsCommandDeclares)
{
    // Gives --library in both spellings, joined by an equals sign and as two words, so the check
    // that New wins also shows that the two count as the same option.
    const Invocation build = parsed("build Song --library=Old --library New --speech");
    EXPECT_EQ(build.arguments.command(), "build");
    EXPECT_EQ(build.arguments.required("SOURCE"), here("Song"));
    EXPECT_EQ(build.arguments.value("--library"), here("New")) << "the last one given counts";
    EXPECT_TRUE(build.arguments.has("--speech"));
    EXPECT_FALSE(build.arguments.has("--title"));
    // An option the command declares but the line leaves out reads as nullopt, which is different
    // from the error for a name that isn't declared.
    EXPECT_EQ(build.arguments.userLibrary(), std::nullopt);

    // A repeatable option keeps all its values in the order given, even with --to standing between
    // them, where --library above kept just the last.
    const Invocation guide = parsed("library guide Lib --song a.als --to cues --song b.als --all");
    EXPECT_EQ(guide.arguments.values("--song"), (std::vector<std::string>{here("a.als"), here("b.als")}));
    EXPECT_EQ(guide.arguments.subcommand(), "guide");

    // SET takes several words here, while "set info" refuses a second one; the option after them
    // ends the list without becoming part of it.
    const Invocation lanes = parsed("set lanes a.als b.als c.als --user-library UL");
    EXPECT_EQ(lanes.arguments.values("SET"), (std::vector<std::string>{here("a.als"), here("b.als"), here("c.als")}));
    EXPECT_EQ(lanes.arguments.userLibrary(), here("UL"));

    // The address belongs to the group and stands between "link" and its subcommand, yet command()
    // gives "link sections" without it.
    const Invocation sections = parsed("link 127.0.0.1:9000 sections -4 12.5 --timeout 3");
    EXPECT_EQ(sections.arguments.command(), "link sections");
    EXPECT_EQ(sections.arguments.required("HOST:PORT"), "127.0.0.1:9000");
    EXPECT_EQ(sections.arguments.required("START"), "-4") << "a negative number is a value, not an option";
    EXPECT_EQ(sections.arguments.value("--timeout"), "3");

    // --normalize may be given without a value, which reads as an empty string and not as nullopt.
    // The spelling "--normalize=" is refused in the table above, so an empty string here means
    // that the option stood alone.
    EXPECT_EQ(parsed("click import c.wav --job j.json --normalize").arguments.value("--normalize"), "");
    EXPECT_EQ(parsed("click import c.wav --normalize 96 --job j.json").arguments.value("--normalize"), "96");
    // A positional that may be left out reads as nullopt, so a command can tell it from one that
    // was given.
    EXPECT_EQ(parsed("packs answer Family CUE").arguments.value("RECORDING"), std::nullopt);
}

TEST(CommandLine, ANameThatStartsWithADashGoesAfterTheDoubleDash)
{
    // The "--" itself is dropped and doesn't count as a name; the table refuses the same -x.als
    // when it stands without it.
    EXPECT_EQ(parsed("set info -- -x.als").arguments.required("SET"), here("-x.als"));
    const Invocation initials = parsed("initials set --user-library UL -- -M- M");
    EXPECT_EQ(initials.arguments.required("ARTIST"), "-M-");
    EXPECT_EQ(initials.arguments.required("INITIALS"), "M");
    EXPECT_EQ(initials.arguments.userLibrary(), here("UL"));
    // In the same place -h and --preview are refused as options, so a leading dash alone isn't
    // what makes a word unfit as a value.
    EXPECT_EQ(parsed("library rename a.als --title -M-").arguments.value("--title"), "-M-") << "an option's value may start with a dash";
}

TEST(CommandLine, EveryWordAfterTheDoubleDashIsAName)
{
    const Invocation merge = parsed("merge --out x.als -- A.als B.als");
    EXPECT_EQ(merge.arguments.values("SONG.als"), (std::vector<std::string>{here("A.als"), here("B.als")})) << "optional names, as required ones";
    EXPECT_EQ(merge.arguments.value("--out"), here("x.als"));

    // Only the first "--" ends the options. The second one is a name like the words around it, and
    // the later --out neither replaces x.als nor asks for a value.
    const Invocation dashed = parsed("merge --out x.als -- -a.als --preview -- --out");
    EXPECT_EQ(dashed.arguments.values("SONG.als"), (std::vector<std::string>{here("-a.als"), here("--preview"), here("--"), here("--out")}));
    EXPECT_FALSE(dashed.arguments.has("--preview"));
    EXPECT_EQ(dashed.arguments.value("--out"), here("x.als"));

    const CommandLine commandLine;
    EXPECT_EQ(parsed("set info -- --help").arguments.required("SET"), here("--help"));
    // asksForHelp must agree with parse about where the options end; otherwise a file called
    // --help could never be opened.
    EXPECT_FALSE(commandLine.asksForHelp(wordsOf("set info -- --help")));
    EXPECT_FALSE(commandLine.asksForHelp(wordsOf("set info -- -h")));
    // The help word comes before the "--" here, so it still counts as one.
    EXPECT_TRUE(commandLine.asksForHelp(wordsOf("set info --help -- a.als")));

    const Invocation rows = parsed("setlist build --library L --out O.als -- -list.json");
    EXPECT_EQ(rows.arguments.required("SETLIST.json"), here("-list.json"));
}

// A set written later names its samples and stems from anywhere only when every file or folder
// the command is given is read from the working folder as it enters; names that are no files
// (a title, a family, a section) are handed on as given.
TEST(CommandLine, FilesAndFoldersAreReadFromTheWorkingFolderAsTheyAreGiven)
{
    // The library path holds both ".." and "." parts. In a working folder /w/x it becomes
    // /w/Songs/Library, the same text as the expected path without the "." part.
    const Invocation build = parsed("build Song/ --library ../Songs/./Library --user-library s/UL --title Song --ableset /abs/AbleSet");
    // The slash at the end stays: normalising a path keeps a trailing separator, so "Song/" and
    // "Song" give different strings.
    EXPECT_EQ(build.arguments.required("SOURCE"), here("Song/"));
    EXPECT_EQ(build.arguments.value("--library"), here("../Songs/Library"));
    // An absolute path comes back as it was written, with no working folder put before it.
    EXPECT_EQ(build.arguments.value("--ableset"), "/abs/AbleSet");
    EXPECT_EQ(build.arguments.value("--title"), "Song");
    // The family holds a slash and still isn't treated as a path, so what decides is how the
    // option is declared and not how the word looks. The repeatable --search shows that values in
    // a list are resolved as well.
    const Invocation rack = parsed("packs import-rack Rack.adg --family Voices/Mine --search samples --user-library=UL");
    EXPECT_EQ(rack.arguments.required("PRESET"), here("Rack.adg"));
    EXPECT_EQ(rack.arguments.value("--family"), "Voices/Mine");
    EXPECT_EQ(rack.arguments.values("--search"), std::vector<std::string>{here("samples")});
    EXPECT_EQ(rack.arguments.userLibrary(), here("UL"));
    // INTRO is a section's name, so it stays as typed although S.als beside it is a file.
    EXPECT_EQ(parsed("arrange section S.als INTRO --out o.als").arguments.required("NAME"), "INTRO");
    EXPECT_EQ(parsed("set regions S.als --user-library UL").arguments.value("--user-library"), here("UL")) << "accepted, unused";
}

// A help word where an option's value belongs is that value missing, said as a usage error; in
// the place of an option, or after an option whose value may be left out, it asks for help.
TEST(CommandLine, AHelpWordAsksForHelpOnlyWhereAnOptionMayStand)
{
    const CommandLine commandLine;
    // The -h stands where the title belongs, so this is a missing value; parse refuses the same
    // start of a line in the table above.
    EXPECT_FALSE(commandLine.asksForHelp(wordsOf("build Song --title -h")));
    EXPECT_FALSE(commandLine.asksForHelp(wordsOf("merge A.als B.als --out --help")));
    // The equals sign makes the first -h the title itself, and the --help after it stands free, in
    // an option's place.
    EXPECT_TRUE(commandLine.asksForHelp(wordsOf("build Song --title=-h --help")));
    // --normalize can do without its value, so it doesn't claim the -h that follows.
    EXPECT_TRUE(commandLine.asksForHelp(wordsOf("click import c.wav --normalize -h")));
    // A switch takes no value, so the word after it is in an option's place again.
    EXPECT_TRUE(commandLine.asksForHelp(wordsOf("preview cache --prune --help")));
    EXPECT_TRUE(commandLine.asksForHelp(wordsOf("build -h")));
}

TEST(CommandLine, AValueThatStartsWithADashIsGivenAfterTheEqualsSign)
{
    // The same word set apart by a blank would be refused as an option standing in the value's
    // place. Joined to --title it is text, and the speech switch must stay off.
    const Invocation build = parsed("build Song --library L --title=--speech");
    EXPECT_EQ(build.arguments.value("--title"), "--speech");
    EXPECT_FALSE(build.arguments.has("--speech"));
    // Being joined by the equals sign doesn't exempt a file value from being resolved: the result
    // is a path in the working folder whose last part is --preview.
    EXPECT_EQ(parsed("merge A.als --out=--preview").arguments.value("--out"), here("--preview"));
}

TEST(CommandLine, AValueSpelledLikeACommandIsAValue)
{
    // Once "library scan" is found, the words left over are its names, so "build" no longer
    // selects a command.
    EXPECT_EQ(parsed("library scan build").arguments.required("DIR"), here("build"));
    // The first "set" is the subcommand and the second is the artist, which leaves "list" as the
    // initials although that is a subcommand of the same group.
    EXPECT_EQ(parsed("initials set set list").arguments.required("INITIALS"), "list");
    EXPECT_EQ(parsed("card library").arguments.required("SET"), here("library"));
}

TEST(CommandLine, AGroupsOptionGoesBeforeOrAfterItsSubcommand)
{
    // Both orders must give the same result. In the first line UL has to be passed over as the
    // value of --user-library, or it would be looked up as a subcommand of packs.
    for (const char* line : {"packs --user-library UL list", "packs list --user-library UL"}) {
        const Invocation invocation = parsed(line);
        EXPECT_EQ(invocation.arguments.command(), "packs list") << line;
        EXPECT_EQ(invocation.arguments.userLibrary(), here("UL")) << line;
    }
    EXPECT_EQ(parsed("routing --user-library UL apply Song.als --dry-run").arguments.userLibrary(), here("UL"));
}

TEST(CommandLine, InitialsWithoutASubcommandLists)
{
    // Falling back to a subcommand is particular to this group: "preview" alone is refused in the
    // table above as lacking one. The option given to the bare group must still reach the listing.
    const Invocation invocation = parsed("initials --user-library UL");
    EXPECT_EQ(invocation.arguments.command(), "initials list");
    EXPECT_EQ(invocation.arguments.userLibrary(), here("UL"));
}

TEST(CommandLine, EachCommandNamesTheProgramThatRunsIt)
{
    // The program goes with the single command and not with its group: library list and click
    // tempo-map run in core, while library rename and click render need full.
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
    // programOf reads the command's words and doesn't check the rest. Both this line and the next
    // would be refused by parse, and still get the program their command belongs to.
    EXPECT_EQ(commandLine.programOf(wordsOf("convert --no-such-option")), Program::full);
    EXPECT_EQ(commandLine.programOf(wordsOf("library rename")), Program::full);
    // The subcommand is settled at "scan", so the later "rename" is a plain name. Taking it for
    // the subcommand would give full instead of core.
    EXPECT_EQ(commandLine.programOf(wordsOf("library scan --user-library UL rename")), Program::core);
    EXPECT_EQ(commandLine.programOf(wordsOf("chart read")), Program::pdf);
    // Without its subcommand "chart" doesn't reach the pdf program that "chart read" needs; like
    // an unknown word, it stays with core.
    EXPECT_EQ(commandLine.programOf(wordsOf("chart")), Program::core) << "the usage error is said where it is found";
    EXPECT_EQ(commandLine.programOf(wordsOf("frobnicate")), Program::core);
}

TEST(CommandLine, ReadingAnUndeclaredNameIsAMistakeInTheProgram)
{
    // "set info" declares no --library, so asking for it throws std::logic_error, apart from the
    // UsageError a user's mistake gives. A misspelt name in a command's code therefore can't pass
    // for an option that was left out.
    const Invocation invocation = parsed("set info a.als");
    EXPECT_THROW((void)invocation.arguments.value("--library"), std::logic_error);
}

TEST(CommandLine, HelpFollowsTheWordsToTheCommandTheyName)
{
    const CommandLine commandLine;
    // The address stands where a subcommand would in other groups, so the search has to step over
    // it to reach "ping".
    EXPECT_EQ(commandLine.help(wordsOf("link 127.0.0.1:9000 ping --help")).rfind("usage:\n  kestrova link HOST:PORT ping", 0), 0u)
        << "a group's own positional is no subcommand";
    // "apply" is also a subcommand of routing. If it weren't passed over as the option's value,
    // the help would be for "routing apply".
    EXPECT_EQ(commandLine.help(wordsOf("routing --user-library apply places --help")).rfind("usage:\n  kestrova routing places", 0), 0u)
        << "an option's value is no subcommand";
    // "frob" could be the SET that info takes, so it isn't an error here, unlike the same word
    // straight after "library" in the next test.
    EXPECT_EQ(commandLine.help(wordsOf("set info frob --help")).rfind("usage:\n  kestrova set info", 0), 0u)
        << "a command that runs takes names";
}

TEST(CommandLine, HelpForAWordThatNamesNoCommandIsAUsageError)
{
    const CommandLine commandLine;
    // The two library lines differ in where the help word stands, before or after the unknown
    // word. The error must be the same, so help has to look past --help for the rest of the words.
    const struct {
        const char* line;
        const char* sentence;
        const char* command;
    } cases[] = {
        {"frobnicate --help", "Unknown command \"frobnicate\".", ""},
        {"library frob --help", "Unknown library subcommand \"frob\".", "library"},
        {"library --help frob", "Unknown library subcommand \"frob\".", "library"},
        {"link 127.0.0.1:9000 frob --help", "Unknown link subcommand \"frob\".", "link"},
    };
    for (const auto& c : cases) {
        try {
            (void)commandLine.help(wordsOf(c.line));
            // Help that is given after all must fail the case, as the checks in the handler
            // wouldn't run.
            ADD_FAILURE() << "\"" << c.line << "\" was given help";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence) << c.line;
            EXPECT_EQ(error.command(), c.command) << c.line;
        }
    }
}

namespace {

// The parameter is a command's full name as commands() lists it, such as "set info".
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
    // Looks for the first word of the name alone, because more can stand between a group and its
    // subcommand, as in "kestrova link HOST:PORT ping". The blank after it makes sure the whole
    // word matched.
    EXPECT_EQ(help.rfind("usage:\n  kestrova " + words.front() + " ", 0), 0u) << help;
    // The same usage text is what a refused line is followed by, so help must start with it
    // unchanged and add the explanations below.
    const std::string usage = commandLine.usage(GetParam());
    EXPECT_EQ(help.rfind(usage, 0), 0u) << help;
    // Each option on the usage line has a line of its own below it.
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        // Cuts the option's name out of the usage line: in "[--title T]" it ends at the blank, in
        // "[--speech]" at the bracket. If no such sign follows, the length is far too large and
        // substr stops at the end of the text.
        const std::string option = usage.substr(at, usage.find_first_of(" ]|)\n", at) - at);
        // The line break and two blanks tie the match to the start of an indented line, so the
        // mention within the usage line doesn't count as the explanation.
        EXPECT_NE(help.find("\n  " + option), std::string::npos) << option << " in\n" << help;
    }
}

// Takes its cases from the parser itself, so a newly declared command is tested without a change
// here. GoogleTest allows no blanks in a test name, so the command's name goes through testNameOf.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandHelpText, ::testing::ValuesIn(CommandLine().commands()),
                         [](const ::testing::TestParamInfo<std::string>& command) { return testNameOf(command.param); });

TEST(CommandLine, ListsEveryCommandOnce)
{
    const std::vector<std::string> commands = CommandLine().commands();
    // A set drops duplicates, so the sizes agree only if no name is listed twice.
    EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()).size(), commands.size());
    // A lower bound, so new commands don't break it, while a list that came back empty or cut
    // short does; with an empty list the test of every command's help would have no cases to run.
    EXPECT_GE(commands.size(), 60u);
}

}  // namespace selvy::test::commandline
