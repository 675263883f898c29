#include "shims/SharedLibrary.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace selvy {
namespace {

using shims::SharedLibrary;

TEST(SharedLibrary, OpensOnFirstUseAndFindsTheFunctions)
{
    SharedLibrary zlib({"libz.so.1"});
    ASSERT_TRUE(zlib.available()) << zlib.failure();
    EXPECT_EQ(zlib.failure(), "");
    const auto version = reinterpret_cast<decltype(&::zlibVersion)>(zlib.symbol("zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), zlibVersion());
}

TEST(SharedLibrary, AMissingLibraryIsNamedInTheFailureWhereverItIsInTheList)
{
    for (const std::vector<const char*>& names : std::vector<std::vector<const char*>>{
             {"libkestrova-absent.so.7"}, {"libz.so.1", "libkestrova-absent.so.7"}, {"libkestrova-absent.so.7", "libz.so.1"}}) {
        SharedLibrary library(names);
        EXPECT_FALSE(library.available());
        EXPECT_FALSE(library.available()) << "asked twice, the answer stays";
        EXPECT_NE(library.failure().find("libkestrova-absent.so.7 is not installed"), std::string::npos) << library.failure();
    }
}

TEST(SharedLibraryDeathTest, AFunctionTheLibraryLacksStopsWithItsName)
{
    SharedLibrary zlib({"libz.so.1"});
    EXPECT_DEATH(zlib.symbol("kestrova_no_such_function"), "libz.so.1 has no function kestrova_no_such_function");
}

TEST(LazyLibraries, TheCommandLineStartsWithoutTheLibrariesItOpensOnFirstUse)
{
    // The dynamic loader lists what it would load at start, without running the program.
    const test::RunResult listed = test::kestrova("--help", "LD_TRACE_LOADED_OBJECTS=1 ");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    ASSERT_NE(listed.out.find("libc.so"), std::string::npos) << listed.out;
    for (const char* lazy : {"libarchive", "libsndfile", "libsoxr", "libkissfft", "libpocketsphinx", "libsphinxbase", "libavcodec"})
        EXPECT_EQ(listed.out.find(lazy), std::string::npos) << lazy << " is loaded at start:\n" << listed.out;
}

}  // namespace
}  // namespace selvy
