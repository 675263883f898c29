#pragma once

// The command line's declarations: what each command takes, in the words of CLI11, with what the
// help needs beside them (the value names, the order of the usage line, the program that runs the
// command). Only the parser (CommandLine.cpp) and the declarations themselves include this.

#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <vector>

namespace kestrova::cli {

/// How a declared name is written on the command line.
enum class Shape {
    positional,     ///< NAME, one word in its place
    positionals,    ///< NAME..., every word left in its place
    option,         ///< --name VALUE, the last one given counts
    repeatable,     ///< [--name VALUE]..., every one given counts
    optionalValue,  ///< --name [VALUE]
    flag,           ///< --name
};

/// One entry of a command's usage line: a positional or option, or a set of options of which one
/// (or at most one) is given.
struct Declared {
    CLI::Option* option = nullptr;
    CLI::App* choice = nullptr;
    Shape shape = Shape::flag;
    std::string valueName;
    bool hidden = false;  ///< accepted but left out of the help
    bool path = false;    ///< names a file or folder: read from the working folder as it is given
};

/// Declares the commands into CLI11 and keeps what the help needs beside them.
class Declarations {
public:
    explicit Declarations(CLI::App& root);

    /// A command whose subcommands do the work; one of them must be named, unless `defaultTo`
    /// names the one that runs without.
    CLI::App* group(CLI::App* parent, const std::string& name, const std::string& description);
    /// A command that runs, in `program`.
    CLI::App* command(CLI::App* parent, const std::string& name, Program program, const std::string& description);
    /// The subcommand `group` runs when none is named.
    void defaultTo(CLI::App* group, CLI::App* subcommand);

    /// NAME: one word, required unless `required` is false ([NAME]).
    CLI::Option* positional(CLI::App* command, const std::string& name, const std::string& description, bool required = true);
    /// NAME...: one or more words (none or more when `required` is false).
    CLI::Option* positionals(CLI::App* command, const std::string& name, const std::string& description, bool required = true);
    /// --name VALUE.
    CLI::Option* option(CLI::App* command, const std::string& name, const std::string& valueName, const std::string& description,
                        bool required = false);
    /// [--name VALUE]...: given any number of times.
    CLI::Option* repeatable(CLI::App* command, const std::string& name, const std::string& valueName, const std::string& description);
    /// --name [VALUE]: the value may be left out; it is then empty.
    CLI::Option* optionalValue(CLI::App* command, const std::string& name, const std::string& valueName,
                               const std::string& description);
    /// --name.
    CLI::Option* flag(CLI::App* command, const std::string& name, const std::string& description);
    /// An option the command accepts without telling: it has no use there.
    CLI::Option* accepted(CLI::App* command, const std::string& name);
    /// Marks a positional or option declared before as naming a file or folder: the parser hands
    /// the command its absolute path, so nothing the command writes depends on the working folder.
    CLI::Option* path(CLI::Option* option);
    /// A set of options declared into it (with `option`, `flag`) of which exactly one is given
    /// when `required`, else at most one.
    CLI::App* choice(CLI::App* command, bool required);

    /// The entries of a command's (or a choice's) usage line, in the order declared.
    const std::vector<Declared>& entries(const CLI::App* command) const;
    Program program(const CLI::App* command) const;
    /// The subcommand run when none is named; null when one must be named.
    CLI::App* defaultOf(const CLI::App* group) const;

private:
    Declared& add(CLI::App* command, CLI::Option* option, Shape shape, const std::string& valueName);

    CLI::App& m_root;
    std::map<const CLI::App*, std::vector<Declared>> m_entries;
    std::map<const CLI::App*, Program> m_programs;
    std::map<const CLI::App*, CLI::App*> m_defaults;
};

/// Declares every command of the command line.
void declareCommands(Declarations& declare, CLI::App& root);

}  // namespace kestrova::cli
