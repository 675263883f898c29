#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace kestrova::testing {

/// Points $HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME and $TMPDIR at folders inside
/// one new scratch folder under the temporary folder, so that a test program writes nothing
/// outside it. Absent when the folder cannot be made.
inline std::optional<std::filesystem::path> makeScratchHome(const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return std::nullopt;
    const fs::path scratch = pattern;
    for (const char* folder : {"home", "config", "data", "cache", "tmp"}) fs::create_directories(scratch / folder);
    setenv("HOME", (scratch / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    return scratch;
}

/// The main of a headless test program: every test runs under one `App` (QCoreApplication or
/// QApplication) on the offscreen platform, in a scratch home named after `prefix` that is removed
/// at the end. `replacePlatform` overrides a platform the environment names. Answers the exit code.
template <class App>
int runTestsInScratchHome(const std::string& prefix, int argc, char** argv, bool replacePlatform)
{
    const auto scratch = makeScratchHome(prefix);
    if (!scratch) return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", replacePlatform ? 1 : 0);
    int result = 0;
    {
        App app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code error;
    std::filesystem::remove_all(*scratch, error);
    return result;
}

}  // namespace kestrova::testing
