/*
 * Runs the `kestrova build` command as a separate process and checks what it leaves on disk, what
 * it prints and how it exits. Each test makes its own temporary directory, writes a source into it
 * (a download fixture or a folder of stems) where one is needed, and points HOME there. A
 * successful build prints JSON on stdout whose `songFolder` and `set` paths lead the test to the
 * files to inspect, so the exit code is asserted before the output is parsed. Failures are told
 * apart by exit code, 2 for usage and 1 for a source or disk problem, and by the sentence on
 * stderr.
 */
#include "fixtures/AudioFixtures.h"
#include "support/BeatLiterals.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/PathName.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/SetTracks.h"
#include "liveset/TempoMap.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include "TestPaths.h"

namespace selvy {

namespace fs = std::filesystem;

using selvy::music::operator""_beat;

namespace {

// The arguments are pasted into a shell command line as they are, so that one string can carry
// several options; a caller must therefore shell-quote every path or title that may hold blanks or
// special characters.
test::RunResult build(const test::TempDir& home, const std::string& arguments)
{
    // HOME is set for this one command only, so whatever it looks up under the home folder comes
    // from the test's directory and not from the account running the tests.
    return test::run("HOME=" + test::shellQuote(home.path().string()) + " " + test::shellQuote(KESTROVA_CLI) + " build " + arguments);
}

}  // namespace

TEST(BuildCommand, BuildsADownloadIntoTheLibraryAndPrintsTheSongFolder)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    const fs::path library = dir / "Library";
    const auto result = build(dir, test::shellQuote(download.folder.string()) + " --library " + test::shellQuote(library.string()) +
                                       " --artist 'North Choir' --bpm 72 --time 4/4");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto printed = nlohmann::json::parse(result.out);
    const fs::path song = printed["songFolder"].get<std::string>();
    // The key Abmaj is not among the options, so it has to come from the download itself. The
    // meter given as 4/4 appears as 4:4, because a slash would split the folder name in two; the
    // set's file name shortens North Choir to NC.
    EXPECT_EQ(song, library / "Fixture Song - North Choir | Abmaj | 72 BPM | 4:4");
    EXPECT_EQ(fs::path(printed["set"].get<std::string>()), song / "Fixture Song - NC.als");
    EXPECT_TRUE(fs::exists(song / "Fixture Song - NC.als"));
    EXPECT_TRUE(fs::is_directory(song / "_MultiTracks"));
}

// The title is tried twice: first too long, to get the refusal and its number, then cut by exactly
// that number, to show that the advice in the message is enough for the build to succeed.
TEST(BuildCommand, TitlesFromOutsideAlwaysMakeValidNames)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // The slash and the control character sit in the first eight characters and the 300 letters
    // follow, so cutting from the end still leaves both awkward characters in the title that gets
    // built.
    const std::string tooLong = "AC/DC \x01 " + std::string(300, 'x');
    // Both attempts differ in the title alone. The artist is "..", a name that would climb out of
    // the library if it were used as a path component unchanged.
    const auto buildTitled = [&](const std::string& title) {
        return build(dir, test::shellQuote(download.set.string()) + " --library " + test::shellQuote((dir / "Library").string()) +
                              " --title " + test::shellQuote(title) + " --artist ..");
    };
    // A title too long for the song's file names is refused, saying by how much to shorten it.
    const auto refused = buildTitled(tooLong);
    EXPECT_NE(refused.exitCode, 0) << refused.err;
    std::smatch shorten;
    // An assertion and not an expectation, because the captured number is converted below and an
    // unmatched group would be empty.
    ASSERT_TRUE(std::regex_search(refused.err, shorten, std::regex("Shorten the title by (\\d+) characters\\."))) << refused.err;
    // The library folder itself may exist after the refusal, as long as it is empty.
    EXPECT_FALSE(fs::exists(dir / "Library") && !fs::is_empty(dir / "Library")) << "nothing is made";
    // The title is plain ASCII, so characters and bytes are the same here: if the message asked
    // for 100, the 308 would become 208.
    const std::string title = tooLong.substr(0, tooLong.size() - std::stoul(shorten[1].str()));
    const auto result = buildTitled(title);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto printed = nlohmann::json::parse(result.out);
    const fs::path song = printed["songFolder"].get<std::string>();
    const fs::path set = printed["set"].get<std::string>();
    EXPECT_TRUE(PathName::isValidComponent(song.filename().string())) << song;
    EXPECT_TRUE(PathName::isValidComponent(set.filename().string())) << set;
    // Valid component names alone would not show that the song stayed inside the library, so the
    // whole path is checked as well.
    EXPECT_TRUE(PathName::isContained(dir / "Library", set));
    EXPECT_TRUE(fs::exists(set));
    for (const auto& stem : fs::directory_iterator(set.parent_path() / "_MultiTracks"))
        EXPECT_TRUE(PathName::isValidComponent(stem.path().filename().string())) << stem.path();
}

// A library folder named in bytes that are not UTF-8 is built into; the printed paths carry the
// replacement character instead of the command failing after the song was built.
TEST(BuildCommand, ALibraryNamedInBytesThatAreNotUtf8IsBuiltIntoAndReported)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // The byte 0xFF occurs nowhere in valid UTF-8, so this name cannot be put into JSON as it
    // stands.
    const fs::path library = dir / "Library\xff";
    const auto result = build(dir, test::shellQuote(download.folder.string()) + " --library " + test::shellQuote(library.string()) +
                                       " --artist 'North Choir' --bpm 72 --time 4/4");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto printed = nlohmann::json::parse(result.out);
    const fs::path shown = printed["songFolder"].get<std::string>();
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, standing in for the single
    // bad byte.
    EXPECT_EQ(shown, dir / "Library\xEF\xBF\xBD" / "Fixture Song - North Choir | Abmaj | 72 BPM | 4:4");
    // The printed path is for display and does not name the folder on disk. The set is therefore
    // looked up under the original bytes, with only the song's folder name taken from the output.
    EXPECT_TRUE(fs::exists(library / shown.filename() / "Fixture Song - NC.als"));
}

TEST(BuildCommand, BuildsAFolderOfStems)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "Evening" / "Bass.wav", fixtures::tone(3, 55));
    const auto result = build(dir, test::shellQuote((dir / "Evening").string()) + " --library " + test::shellQuote((dir / "Library").string()) +
                                       " --bpm 90 --key Dmin --time 3/4");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto printed = nlohmann::json::parse(result.out);
    // Without an artist the folder name has no " - " part: the title comes from the source folder,
    // and the key, tempo and meter from the options. The stem is renamed too, from Bass.wav to one
    // carrying the song's title.
    EXPECT_EQ(fs::path(printed["songFolder"].get<std::string>()), dir / "Library" / "Evening | Dmin | 90 BPM | 3:4");
    EXPECT_TRUE(fs::exists(fs::path(printed["set"].get<std::string>())));
    EXPECT_TRUE(fs::exists(fs::path(printed["songFolder"].get<std::string>()) / "_MultiTracks" / "Bass | Evening.wav"));
}

TEST(BuildCommand, AFolderOfStemsWithoutATempoIsNamedAfterTheTempoItPlaysAsConvertNamesIt)
{
    test::TempDir dir;
    // The song sits one level down because the two commands take different sources: build is given
    // the song's own folder, convert the folder that holds it.
    const fs::path stems = dir / "Stems" / "Evening";
    fixtures::writeAudio(stems / "Bass.wav", fixtures::tone(3, 55));
    const fs::path userLibrary = dir / "User Library";
    const auto built = build(dir, test::shellQuote(stems.string()) + " --library " + test::shellQuote((dir / "Built").string()) +
                                      " --user-library " + test::shellQuote(userLibrary.string()));
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const fs::path song = nlohmann::json::parse(built.out)["songFolder"].get<std::string>();
    // The gap between the first two bars is the key, which nobody gave; its place is kept empty.
    // 120 BPM and 4/4 are used when no option names them.
    EXPECT_EQ(song.filename(), "Evening |  | 120 BPM | 4:4");
    const fs::path set = nlohmann::json::parse(built.out)["set"].get<std::string>();
    EXPECT_EQ(TempoMap::fromSetFile(set, 0).bpm(0), 120) << "the set plays the tempo its folder names";

    const auto converted = test::run("HOME=" + test::shellQuote(dir.path().string()) + " " + test::shellQuote(KESTROVA_CLI) + " convert " +
                                     test::shellQuote((dir / "Stems").string()) + " --library " + test::shellQuote((dir / "Converted").string()) +
                                     " --user-library " + test::shellQuote(userLibrary.string()));
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // Looking for build's folder name under convert's library is the comparison: the two commands
    // must agree on the name to the letter.
    EXPECT_TRUE(fs::is_directory(dir / "Converted" / song.filename())) << converted.out;
}

TEST(BuildCommand, TakesALyricsChartAnAbleSetFolderAndSpeechRecognition)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    test::writeBytes(dir / "Words.txt", "{Verse}\nHello\nthere\n");
    // The option is given the Model folder, one level above AbleSet, and the canvas must arrive
    // beside the set under the same relative path.
    test::writeBytes(dir / "Model" / "AbleSet" / "Canvases" / "Stage.json", "{}");
    const auto result = build(dir, test::shellQuote(download.folder.string()) + " --library " + test::shellQuote((dir / "Library").string()) +
                                       " --lyrics " + test::shellQuote((dir / "Words.txt").string()) + " --ableset " +
                                       test::shellQuote((dir / "Model").string()) + " --speech");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path set = nlohmann::json::parse(result.out)["set"].get<std::string>();
    const ALSDocument doc = ALSDocument::load(set);
    const auto lines = liveset::clipsOnTrack(doc.root(), "Lyrics +LYRICS");
    // Stops the test here if the count is off, since both elements are indexed next. The {Verse}
    // header makes no clip of its own, which leaves the two sung lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (liveset::TimedName{4_beat, "Hello"})) << "the verse's lines from its locator on";
    EXPECT_EQ(lines[1].name, "there");
    EXPECT_TRUE(fs::is_regular_file(set.parent_path() / "AbleSet" / "Canvases" / "Stage.json"));

    // The same lyrics and AbleSet options again, now with a folder of stems as the source and
    // without speech recognition.
    fixtures::writeAudio(dir / "Evening" / "Bass.wav", fixtures::tone(3, 55));
    const auto stems = build(dir, test::shellQuote((dir / "Evening").string()) + " --library " + test::shellQuote((dir / "Library").string()) +
                                      " --lyrics " + test::shellQuote((dir / "Words.txt").string()) + " --ableset " +
                                      test::shellQuote((dir / "Model").string()));
    ASSERT_EQ(stems.exitCode, 0) << stems.err;
    const fs::path stemSet = nlohmann::json::parse(stems.out)["set"].get<std::string>();
    EXPECT_TRUE(liveset::trackNamed(ALSDocument::load(stemSet).root(), "Lyrics +LYRICS"));
    EXPECT_TRUE(fs::is_regular_file(stemSet.parent_path() / "AbleSet" / "Canvases" / "Stage.json"));
}

TEST(BuildCommand, SamplesTheSongCannotFindAreNamedOnStderrAndCountedOnTheCard)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // A User Library without the stock clicks: the click pads have nothing to play.
    const fs::path bare = dir / "Bare Library";
    const auto result = build(dir, test::shellQuote(download.folder.string()) + " --library " + test::shellQuote((dir / "Library").string()) +
                                       " --user-library " + test::shellQuote(bare.string()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Missing samples do not fail the build: it exits with 0 and warns once for each of the four
    // pads, by rack and pad name.
    for (const char* pad : {"ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH"})
        EXPECT_NE(result.err.find(std::string("warning: \"CLICK\" pad \"") + pad + "\" plays \""), std::string::npos) << result.err;
    const fs::path set = nlohmann::json::parse(result.out)["set"].get<std::string>();
    // The card is given the same bare library, as another one might hold the clicks and change the
    // count. The four missing files match the four warnings above.
    const auto card = test::run(test::shellQuote(KESTROVA_CLI) + " card " + test::shellQuote(set.string()) + " --user-library " +
                                test::shellQuote(bare.string()));
    ASSERT_EQ(card.exitCode, 0) << card.err;
    EXPECT_EQ(nlohmann::json::parse(card.out).at("missingMedia"), 4);
}

TEST(BuildCommand, UsageAndSourceErrors)
{
    test::TempDir dir;
    EXPECT_EQ(build(dir, test::shellQuote(dir.path().string())).exitCode, 2) << "no library";
    EXPECT_EQ(build(dir, "--library x").exitCode, 2) << "no source";
    EXPECT_EQ(build(dir, test::shellQuote(dir.path().string()) + " --library x --bpm fast").exitCode, 2);
    const fs::path missing = dir / "No Such Lyrics.txt";
    const auto lyrics = build(dir, test::shellQuote(dir.path().string()) + " --library x --lyrics " + test::shellQuote(missing.string()));
    EXPECT_EQ(lyrics.exitCode, 2);
    EXPECT_NE(lyrics.err.find(missing.string()), std::string::npos) << "the message names the file: " << lyrics.err;
    const auto ableSet = build(dir, test::shellQuote(dir.path().string()) + " --library x --ableset " + test::shellQuote(missing.string()));
    EXPECT_EQ(ableSet.exitCode, 2) << ableSet.err;
    // This command line is complete and the folder exists, but it holds nothing to build from, so
    // the failure is 1 and not 2.
    const auto notADownload = build(dir, test::shellQuote(dir.path().string()) + " --library " + test::shellQuote((dir / "L").string()));
    EXPECT_EQ(notADownload.exitCode, 1);
    EXPECT_NE(notADownload.err.find("is neither a MultiTracks download nor a folder of stems."), std::string::npos) << notADownload.err;
}

TEST(BuildCommand, TemposAndMetersLiveDoesNotPlayAreUsageErrors)
{
    test::TempDir dir;
    // The source and library are valid, so the option added in the loop is the one thing left to
    // refuse.
    fixtures::writeAudio(dir / "Evening" / "Bass.wav", fixtures::tone(1, 55));
    const std::string start = test::shellQuote((dir / "Evening").string()) + " --library " + test::shellQuote((dir / "Library").string());
    for (const char* option : {"--bpm inf", "--bpm 1e308", "--bpm nan", "--bpm 0", "--bpm -90", "--bpm 5000", "--time 4/0", "--time 0/0",
                               "--time -5/4", "--time 4/3", "--time four"}) {
        const auto result = build(dir, start + " " + option);
        EXPECT_EQ(result.exitCode, 2) << option << ": " << result.err;
        // For "--bpm inf" this gives "--bpm", and the message must begin with "--bpm needs".
        // Searching backwards from position 0 can match only at the very start, which makes
        // `rfind` a starts-with test.
        const std::string name = std::string(option).substr(0, std::string(option).find(' '));
        EXPECT_EQ(result.err.rfind(name + " needs", 0), 0u) << option << ": " << result.err;
        // A bad value must be refused before the build creates its library.
        EXPECT_FALSE(fs::exists(dir / "Library")) << option;
    }
}

TEST(BuildCommand, AFullDiskFailsTheBuildNamingTheStemAndLeavesNoSongBehind)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // A song already in the library, there to show that cleaning up after the failure removes the
    // unfinished song and nothing else. The command below is spelled out without `build()`, since
    // the trap and the limit must be set in the same shell before the command starts.
    test::writeBytes(dir / "Library" / "Other Song" / "Other.als", "another song");
    // Files of at most 64 KiB: the stems (hundreds of KiB) cannot be copied, as on a full disk.
    // SIGXFSZ is ignored so that the write fails with EFBIG instead of ending the process.
    const auto result = test::run("trap '' XFSZ; ulimit -f 128; HOME=" + test::shellQuote(dir.path().string()) + " " +
                                  test::shellQuote(KESTROVA_CLI) + " build " + test::shellQuote(download.folder.string()) +
                                  " --library " + test::shellQuote((dir / "Library").string()));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The system's reason follows the folder (how the copy reports EFBIG varies).
    EXPECT_NE(result.err.find("could not be copied to \"" + (dir / "Library").string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Make room on that disk"), std::string::npos) << result.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "Library")) left.push_back(entry.path().filename().string());
    // One expected entry means the unspecified order of the directory listing does not matter.
    EXPECT_EQ(left, std::vector<std::string>{"Other Song"}) << "no half-built song";
}

}  // namespace selvy
