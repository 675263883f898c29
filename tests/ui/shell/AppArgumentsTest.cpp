// kestrova12's own command line: the folders it is given are read from the working folder as it
// starts, so the settings it stores and the sets it writes name them from anywhere.
#include "shell/views/AppMain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {

namespace {

namespace fs = std::filesystem;

fs::path here(const std::string& name) { return (fs::current_path() / name).lexically_normal(); }

}  // namespace

TEST(AppArguments, FoldersGivenRelativeAreReadFromTheWorkingFolder)
{
    const std::optional<AppArguments> arguments = parseAppArguments(
        {"--source", "Downloads", "--library", "../Songs", "--user-library", "s/User Library", "--screenshots", "/abs/Shots"});
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(arguments->sources, std::vector<fs::path>{here("Downloads")});
    EXPECT_EQ(arguments->library, here("../Songs"));
    EXPECT_EQ(arguments->userLibrary, here("s/User Library"));
    EXPECT_EQ(arguments->screenshots, fs::path("/abs/Shots"));
}

}  // namespace kestrova
