#pragma once

// Running the command line from the tests.

#include "TestPaths.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <string>

namespace selvy::test {

/// Runs `kestrova` with the (already quoted) arguments; `environment` goes in front of the
/// command ("NAME=value ").
inline RunResult kestrova(const std::string& arguments, const std::string& environment = "")
{
    return run(environment + shellQuote(KESTROVA_CLI) + " " + arguments);
}

/// The path quoted as one shell argument.
inline std::string q(const std::filesystem::path& path) { return shellQuote(path.string()); }

}  // namespace selvy::test
