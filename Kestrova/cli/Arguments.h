#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::cli {

/// A command line that does not fit its command: main prints the sentence, then the usage of
/// `command` (every command's when it is empty), and exits 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& sentence, std::string command = {})
        : std::runtime_error(sentence), m_command(std::move(command))
    {
    }
    /// The command whose usage follows the sentence, such as "library rename".
    const std::string& command() const { return m_command; }

private:
    std::string m_command;
};

/// What one command line gave a command, as the command line parser read it against the
/// command's declaration (CommandLine.h): the words under each declared name, an option's
/// ("--library") and a positional's ("SOURCE"). A command reads only names its declaration has;
/// asking for another is a mistake in the program and throws std::logic_error.
class Arguments {
public:
    Arguments() = default;
    explicit Arguments(std::string command) : m_command(std::move(command)) {}

    /// The command's words, such as "library rename".
    const std::string& command() const { return m_command; }
    /// The last word of the command: "rename" for "library rename".
    std::string subcommand() const;

    /// The value given last for the option or positional; none when it was not given.
    std::optional<std::string> value(std::string_view name) const;
    /// The value of an option or positional the declaration requires.
    std::string required(std::string_view name) const;
    /// Every value given for a repeatable option or positional, in the order given.
    std::vector<std::string> values(std::string_view name) const;
    /// True when the switch (or option) was given.
    bool has(std::string_view name) const;
    /// `--user-library DIR`, the User Library the run works in; none when not given.
    std::optional<std::filesystem::path> userLibrary() const;

    /// Declares `name` with the words given for it (none when it was not given).
    void declare(const std::string& name, std::vector<std::string> given);

private:
    const std::vector<std::string>& given(std::string_view name) const;

    std::string m_command;
    std::map<std::string, std::vector<std::string>, std::less<>> m_given;
};

}  // namespace kestrova::cli
