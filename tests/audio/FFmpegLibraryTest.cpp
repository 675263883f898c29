/*
 * Checks that the FFmpeg libraries are loaded at run time, under the right file names, and that a
 * failed load explains itself. ffmpegSonames supplies the list that loadFFmpeg opens; the result
 * carries either the table of functions or a failure text, which ffmpegMissing then turns into the
 * message for a file. The last test runs the command line program to show that it starts without
 * these libraries.
 */
#include "audio/detail/FFmpegLibrary.h"

#include "support/TestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
}

#include <vector>

namespace selvy {

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(FFmpegLibrary, SonamesFollowTheHeadersVersions)
{
    // The major version of the headers the code was built with goes into each name: 59 for
    // libavcodec gives libavcodec.so.59. A different major version may lay out its structs
    // differently, so the two must agree.
    const auto names = detail::ffmpegSonames();
    // The size is asserted first because the lines below index into the list.
    ASSERT_EQ(names.size(), static_cast<size_t>(detail::kFFmpegLibraryCount));
    EXPECT_EQ(std::string(names[detail::kAvUtil]), "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
    EXPECT_EQ(std::string(names[detail::kSwResample]), "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
    EXPECT_EQ(std::string(names[detail::kAvCodec]), "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(std::string(names[detail::kAvFormat]), "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
}

TEST(FFmpegLibrary, LoadsEveryEntryPointOrSaysWhichLibraryIsMissing)
{
    const auto installed = detail::ffmpegSonames();
    const detail::FFmpegLoad loaded = detail::loadFFmpeg(installed);
    // This test needs FFmpeg installed. It stops here otherwise, since the lines below read
    // through the api pointer.
    ASSERT_TRUE(loaded.api) << loaded.failure;
    EXPECT_EQ(loaded.failure, "");
// SELVY_FFMPEG_FUNCTIONS applies the macro to each library and function pair, so a function added
// to that list is checked here with no further change. The library argument is not needed for the
// check.
#define SELVY_EXPECT_RESOLVED(library, name) EXPECT_NE(loaded.api->name, nullptr) << #name;
    SELVY_FFMPEG_FUNCTIONS(SELVY_EXPECT_RESOLVED)
#undef SELVY_EXPECT_RESOLVED

    // Each library in turn is missing: the failure names that one.
    for (size_t missing = 0; missing < installed.size(); ++missing) {
        // Each pass starts from a fresh copy of the list, so exactly one name is wrong at a time.
        std::vector<const char*> names(installed.begin(), installed.end());
        names[missing] = "libkestrova-absent-ffmpeg.so.0";
        SCOPED_TRACE(installed[missing]);
        const detail::FFmpegLoad load = detail::loadFFmpeg(names);
        EXPECT_FALSE(load.api);
        EXPECT_TRUE(contains(load.failure, "libkestrova-absent-ffmpeg.so.0 could not be loaded")) << load.failure;
    }
    // A library that is there but is not FFmpeg's lacks its functions.
    std::vector<const char*> names(installed.begin(), installed.end());
    // This library has to be present on the machine, because the point is a load that succeeds and
    // a function lookup that then fails.
    names[detail::kAvFormat] = "libz.so.1";
    const detail::FFmpegLoad wrong = detail::loadFFmpeg(names);
    EXPECT_FALSE(wrong.api);
    EXPECT_TRUE(contains(wrong.failure, "libz.so.1 lacks the function avformat_open_input")) << wrong.failure;
    EXPECT_FALSE(detail::loadFFmpeg(std::span(names).first(2)).api) << "an incomplete list loads nothing";
}

TEST(FFmpegLibrary, AMissingFFmpegNamesTheFileAndWhatToInstall)
{
    // A fixed text stands in for a real load failure, so the test gives the same result whether
    // FFmpeg is installed or not.
    const std::string failure = "libavcodec.so.59 could not be loaded (cannot open shared object file)";
    const std::string message = detail::ffmpegMissing("/songs/Bass.m4a", failure).what();
    EXPECT_TRUE(contains(message, "\"/songs/Bass.m4a\"")) << message;
    EXPECT_TRUE(contains(message, failure)) << message;
    // The message lists all the libraries, not just the one that failed.
    for (const char* name : detail::ffmpegSonames()) EXPECT_TRUE(contains(message, name)) << message;
}

TEST(FFmpegLibrary, TheCommandLineStartsWithoutFFmpeg)
{
    // The dynamic loader lists every library it loads; FFmpeg comes only with a compressed stem.
    const test::RunResult help = test::run("LD_DEBUG=libs " + test::shellQuote(KESTROVA_CLI) + " --help");
    // Without this check the loop below would pass on empty output, for instance with a loader
    // that ignores LD_DEBUG.
    ASSERT_TRUE(contains(help.err, "calling init")) << "the loader reported nothing: " << help.err.substr(0, 400);
    // A library linked directly into the program would show up in the loader's report even for
    // --help.
    for (const char* name : detail::ffmpegSonames()) EXPECT_FALSE(contains(help.err, name)) << name << " loaded at start";
}

}  // namespace selvy
