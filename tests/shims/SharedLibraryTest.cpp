/*
 * Checks that large libraries are opened when first needed and not at program start. The
 * SharedLibrary tests use the wrapper directly, with zlib as a library known to be present and
 * invented names for absent ones. The LazyLibraries tests run the built programs as child
 * processes: first to list what the dynamic loader would load, then to see that commands are
 * handed from one program to the next with their output and exit code. They depend on a Linux
 * loader and on the programs lying side by side in one directory.
 */
#include "shims/SharedLibrary.h"
#include "support/CliRun.h"

#include <filesystem>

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
    // symbol gives an address without a type. Taking the type from the zlib header keeps the cast
    // in step with the real declaration.
    const auto version = reinterpret_cast<decltype(&::zlibVersion)>(zlib.symbol("zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), zlibVersion());
}

TEST(SharedLibrary, AMissingLibraryIsNamedInTheFailureWhereverItIsInTheList)
{
    // The names are a list of libraries that are all needed, not alternatives: zlib being present
    // does not help, whether it comes before or after the absent one.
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
    // A function that is not found ends the process instead of returning null, so callers need no
    // check. EXPECT_DEATH runs the call in a child process and matches the message as a regular
    // expression.
    EXPECT_DEATH(zlib.symbol("kestrova_no_such_function"), "libz.so.1 has no function kestrova_no_such_function");
}

TEST(LazyLibraries, TheCommandLineStartsWithoutTheLibrariesItOpensOnFirstUse)
{
    // The dynamic loader lists what it would load at start, without running the program.
    const test::RunResult listed = test::kestrova("--help", "LD_TRACE_LOADED_OBJECTS=1 ");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // Proves that the trace really listed something. With empty output the loop below would pass
    // without testing anything.
    ASSERT_NE(listed.out.find("libc.so"), std::string::npos) << listed.out;
    for (const char* lazy : {"libarchive", "libsndfile", "libsoxr", "libkissfft", "libpocketsphinx", "libsphinxbase", "libavcodec",
                             "libqpdf", "libpoppler", "libQt6Core"})
        EXPECT_EQ(listed.out.find(lazy), std::string::npos) << lazy << " is loaded at start:\n" << listed.out;
}

TEST(LazyLibraries, TheFullProgramStartsWithoutTheEncoderAndPdfLibraries)
{
    // kestrova-full runs the Qt commands; FFmpeg opens on the first mix it writes, and the chart
    // commands (qpdf, poppler) are handed on to kestrova-pdf.
    const std::filesystem::path full = std::filesystem::path(KESTROVA_CLI).parent_path() / "kestrova-full";
    const test::RunResult listed = test::run("LD_TRACE_LOADED_OBJECTS=1 " + test::shellQuote(full.string()) + " --help");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // Qt has to be in this list, the opposite of the light program above, where it must be absent.
    ASSERT_NE(listed.out.find("libQt6Core"), std::string::npos) << listed.out;
    for (const char* lazy : {"libavcodec", "libavformat", "libdav1d", "libqpdf", "libpoppler", "libpocketsphinx"})
        EXPECT_EQ(listed.out.find(lazy), std::string::npos) << lazy << " is loaded at start:\n" << listed.out;

    test::TempDir dir;
    test::writeBytes(dir / "chart.txt", "Title: Morning Light\n\nVerse 1\nG      C\nMorning light\n");
    const test::RunResult handed = test::run(test::shellQuote(full.string()) + " chart read " + test::q(dir / "chart.txt"));
    EXPECT_EQ(handed.exitCode, 0) << handed.err;
    EXPECT_NE(handed.out.find("Morning Light"), std::string::npos) << handed.out;
}

// The light program hands the commands that need Qt or the PDF libraries to the full one
// beside it, with the same arguments and exit code; without it, it says what to do.
TEST(LazyLibraries, HeavyCommandsRunInTheFullProgramBesideTheCommandLine)
{
    test::TempDir dir;
    test::writeBytes(dir / "chart.txt", "Title: Morning Light\n\nVerse 1\nG      C\nMorning light\n");
    const test::RunResult handed = test::kestrova("chart read " + test::q(dir / "chart.txt"));
    EXPECT_EQ(handed.exitCode, 0) << handed.err;
    EXPECT_NE(handed.out.find("Morning Light"), std::string::npos) << handed.out;
    // Without a subcommand the chart command fails with 2. Getting that value here, and not a
    // general failure, shows that the code passes through unchanged.
    const test::RunResult usage = test::kestrova("chart");
    EXPECT_EQ(usage.exitCode, 2) << "the full program's exit code comes back";

    // Copies just the light program into the temporary directory, so nothing called kestrova-full
    // lies beside it. The error has to name the full path where it was expected, and the exit code
    // is the light program's own 1.
    std::filesystem::copy_file(KESTROVA_CLI, dir / "kestrova");
    const test::RunResult alone = test::run(test::q(dir / "kestrova") + " convert " + test::q(dir / "chart.txt"));
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_NE(alone.err.find((dir / "kestrova-full").string()), std::string::npos) << alone.err;
    EXPECT_NE(alone.err.find("Build or install Kestrova again."), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace selvy
