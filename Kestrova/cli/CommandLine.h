#pragma once

#include "cli/Arguments.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova::cli {

/// The program that runs a command: `kestrova` runs the core's commands (and so do the other
/// two), "kestrova-full" those that drive the app's Qt model or write previews, "kestrova-pdf"
/// the chart reader.
enum class Program { core, full, pdf };

/// A command line read against the declarations: the program that runs its command and what it
/// gave the command.
struct Invocation {
    Program program = Program::core;
    Arguments arguments;
};

/// The command line of every program: each command's positionals, options and switches declared
/// once (CommandDeclarations.cpp), read by CLI11, with the help and the usage text made from the
/// same declarations.
class CommandLine {
public:
    CommandLine();
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    /// Reads the words after the program's name. Every word after the first "--" is a name (a
    /// positional), however it is spelled. A command line that fits no command throws UsageError,
    /// whose sentence names the option or word at fault and whose command is the deepest one the
    /// words reached; so does an option given an empty value ("--out=", "--out ''"), a value
    /// option followed by another option instead of its value, and a switch given a value
    /// ("--prune=no").
    Invocation parse(const std::vector<std::string>& words);

    /// "usage:" and the usage line of each command under `command` ("set", "library rename";
    /// empty: every command).
    std::string usage(const std::string& command = {}) const;

    /// The help of the command the words name: its usage, what it does and each option's
    /// meaning; a command with subcommands lists their usage. Throws UsageError when a word where
    /// a command or subcommand belongs names none.
    std::string help(const std::vector<std::string>& words) const;

    /// The program that runs the command the words name, read from the command's words alone so
    /// that a command of another program is handed to it before anything else is read; the core
    /// when the words name no command that runs.
    Program programOf(const std::vector<std::string>& words) const;

    /// True when the words ask for help: one of them before any "--" is "--help" or "-h", and it
    /// does not stand where an option's value belongs ("--title -h" lacks its title, a usage
    /// error `parse` names).
    bool asksForHelp(const std::vector<std::string>& words) const;

    /// Every command that runs, by its words ("set info", "initials list"), in the order of the
    /// declarations.
    std::vector<std::string> commands() const;

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

}  // namespace kestrova::cli
