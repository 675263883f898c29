#pragma once

// Running the command line from the tests.

#include "TestPaths.h"
#include "support/TestSupport.h"

#include <cctype>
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

/// The path as a "file://" URL, as job drafts store paths: every byte outside the plain ones
/// percent-encoded, a folder's URL ending in "/".
inline std::string fileURL(const std::filesystem::path& path, bool folder = false)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') url += static_cast<char>(c);
        else url += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return folder ? url + "/" : url;
}

}  // namespace selvy::test
