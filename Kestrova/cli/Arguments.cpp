/*
 * Keeps the words of one command line under their declared names and answers a command's questions
 * about them. Each reader goes through given(), so declare() must have run for a name before it is
 * read: a declared name without words reads as absent, an undeclared one throws.
 */
#include "cli/Arguments.h"

#include <stdexcept>

namespace kestrova::cli {

std::string Arguments::subcommand() const
{
    // "library rename" gives "rename"; a command of one word holds no blank and comes back whole.
    const size_t blank = m_command.rfind(' ');
    return blank == std::string::npos ? m_command : m_command.substr(blank + 1);
}

const std::vector<std::string>& Arguments::given(std::string_view name) const
{
    const auto found = m_given.find(name);
    if (found == m_given.end())
        throw std::logic_error("The command \"" + m_command + "\" reads \"" + std::string(name) + "\", which it does not declare.");
    return found->second;
}

std::optional<std::string> Arguments::value(std::string_view name) const
{
    const std::vector<std::string>& words = given(name);
    if (words.empty()) return std::nullopt;
    // The last word wins, so an option given twice takes its later value.
    return words.back();
}

std::string Arguments::required(std::string_view name) const
{
    const std::optional<std::string> word = value(name);
    if (!word) throw std::logic_error("The command \"" + m_command + "\" was run without \"" + std::string(name) + "\", which it requires.");
    return *word;
}

std::vector<std::string> Arguments::values(std::string_view name) const { return given(name); }

bool Arguments::has(std::string_view name) const { return !given(name).empty(); }

std::optional<std::filesystem::path> Arguments::userLibrary() const
{
    const std::optional<std::string> folder = value("--user-library");
    if (!folder) return std::nullopt;
    return std::filesystem::path(*folder);
}

// Declaring a name again replaces its words instead of adding to them.
void Arguments::declare(const std::string& name, std::vector<std::string> given) { m_given[name] = std::move(given); }

}  // namespace kestrova::cli
