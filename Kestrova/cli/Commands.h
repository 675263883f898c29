#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::cli {

/// A command line that does not fit any command; main prints it with the usage text.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The usage text of every command.
std::string usage();

/// `kestrova set info|roundtrip|check|conform ...`; returns the exit code.
int setCommand(const std::vector<std::string>& args);

}  // namespace kestrova::cli
