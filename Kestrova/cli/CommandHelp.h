#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrova::cli {

/// The usage lines of one command: the lines of `usage()` that start "kestrova COMMAND", with
/// their continuation lines; narrowed to "kestrova COMMAND SUB" when `args` starts with a
/// subcommand that has lines of its own. Absent when no usage line names the command.
std::optional<std::string> commandUsage(const std::string& command, const std::vector<std::string>& args);

/// True when the arguments ask for help: one of them is "--help" or "-h".
bool asksForHelp(const std::vector<std::string>& args);

}  // namespace kestrova::cli
