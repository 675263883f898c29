// The set commands, `card`, `cues detect` and `build` on input a hostile or unlucky user
// gives: what is not a set file, sets beyond a bound, names that are not UTF-8, outputs that
// are pipes or links, times far past any arrangement. Each command ends within its time,
// says what is wrong with which file, and writes nothing it should not.
#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetFixtures.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include "TestPaths.h"
#include "support/CliRun.h"
#include "support/Zlib.h"

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// A command that would block forever is killed (exit code 124) instead of holding the suite.
test::RunResult kestrovaWithTimeout(const std::string& args)
{
    // The shell's `timeout` exits with 124 when the 60 seconds run out, so a blocked command fails
    // each expectation of exit code 1 or 2. `args` goes into the command line as it stands, which
    // is why callers quote every path with `q`.
    return test::run("timeout 60 " + test::shellQuote(KESTROVA_CLI) + " " + args);
}

using test::q;

void writeGzippedSet(const fs::path& file, const std::string& xml) { test::writeBytes(file, test::gzipCompress(xml)); }

/// What stands at the set path, and the words the refusal must hold.
struct InputCase {
    // Becomes the last part of the test's name through the lambda given to
    // INSTANTIATE_TEST_SUITE_P, so it must be unique and made of letters, digits or underscores.
    std::string name;
    // Runs inside the test, in a fresh temporary folder, and may leave the path empty, as
    // "Missing" does.
    std::function<void(const fs::path& set)> make;
    // Searched for as a substring of the error output of four different commands, so it holds only
    // the words they share.
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

// Called while tests are being registered, before any of them runs. It therefore only describes
// the inputs and leaves all disk work to the `make` functions.
std::vector<InputCase> inputCases()
{
    // The lambdas below copy this string, since they run long after this function has returned.
    const std::string set = test::setXML(test::trackXML("AudioTrack", "Keys"));
    return {
        {"NamedPipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "it is a named pipe (FIFO), not a file"},
        {"Missing", [](const fs::path&) {}, "there is no such file"},
        {"Folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder, not a file"},
        {"LoopOfLinks",
         [](const fs::path& p) {
             // A link may be made before its target exists. In.als points to b.als and b.als back
             // to In.als, so following either one never reaches a file.
             fs::create_symlink(p.parent_path() / "b.als", p);
             fs::create_symlink(p, p.parent_path() / "b.als");
         },
         "it is a link that leads back to itself"},
        {"DeviceZero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "it is a device, not a file"},
        {"Truncated", [set](const fs::path& p) { test::writeBytes(p, test::gzipCompress(set).substr(0, 60)); }, "truncated"},
        {"NotCompressed", [set](const fs::path& p) { test::writeBytes(p, set); }, "is not a Live set file"},
        {"NestedTooDeep",
         [](const fs::path& p) {
             // The 5000 opening tags are matched by 5000 closing ones, so the XML is well formed
             // and its depth, far past 256, is all that can be refused.
             std::string deep;
             for (int i = 0; i < 5000; ++i) deep += "<D>";
             for (int i = 0; i < 5000; ++i) deep += "</D>";
             writeGzippedSet(p, test::setXML(test::trackXML("AudioTrack", "Keys"), "<MainTrack>" + deep + "</MainTrack>"));
         },
         "nests elements more than 256 deep"},
    };
}

class SetInput : public testing::TestWithParam<InputCase> {};

TEST_P(SetInput, EveryCommandSaysWhatIsWrongAndWritesNothing)
{
    test::TempDir dir;
    const fs::path set = dir / "In.als";
    GetParam().make(set);
    const fs::path out = dir / "Out.als";
    // Two of these commands take an output path and `card --write` stores a card, so the checks
    // after the loop body's run cover both ways of leaving something behind.
    const std::vector<std::string> commands = {"set info " + q(set),
                                               "set roundtrip " + q(set) + " " + q(out),
                                               "set conform " + q(set) + " " + q(out) + " --live 11",
                                               "card " + q(set) + " --write --user-library " + q(dir / "UL")};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const auto result = kestrovaWithTimeout(command);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(set.string()), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        // symlink_status looks at the entry itself, so even a dangling link left at the output
        // path would count as written.
        EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << "wrote an output";
    }
    // The check reports a set it cannot read ("missing" or "unreadable") as its one fatal rule.
    const auto check = kestrovaWithTimeout("set check " + q(set) + " --live 11");
    // Unlike the commands above, `set check` still prints its JSON report to standard output when
    // it exits with 1.
    EXPECT_EQ(check.exitCode, 1) << check.err;
    const auto report = nlohmann::json::parse(check.out);
    ASSERT_EQ(report["violations"].size(), 1u) << check.out;
    EXPECT_EQ(report["violations"][0]["fatal"], true);
    // A card is named like "Song.selvycore.json" and belongs beside its set, so the set's own
    // folder is searched by file name, without descending into subfolders.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("selvycore"), std::string::npos) << "wrote a card: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, SetInput, testing::ValuesIn(inputCases()),
                         [](const testing::TestParamInfo<InputCase>& p) { return p.param.name; });

TEST(HostileSetCommands, ConformOfAMainTrackNestedTwoHundredThousandDeepIsRefused)
{
    SKIP_WITHOUT_CORPUS();
    std::string xml = test::gunzipFile(test::corpusDir() / "als/live12-default.als");
    const size_t mainTrack = xml.find("<MainTrack");
    ASSERT_NE(mainTrack, std::string::npos);
    // One past the ">" that ends the opening tag, so the nested elements become the first children
    // of the main track.
    const size_t open = xml.find('>', mainTrack) + 1;
    std::string deep;
    // Each level takes 7 bytes, 3 for the opening tag and 4 for the closing one, which makes
    // 1,400,000 bytes in all.
    deep.reserve(200000 * 7);
    for (int i = 0; i < 200000; ++i) deep += "<D>";
    for (int i = 0; i < 200000; ++i) deep += "</D>";
    xml.insert(open, deep);
    test::TempDir dir;
    writeGzippedSet(dir / "deep.als", xml);
    const auto result = kestrovaWithTimeout("set conform " + q(dir / "deep.als") + " " + q(dir / "out.als") + " --live 11");
    // A stack overflow from recursing once per level would end the process with another exit code
    // than 1, so this also tells a refusal from a crash.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("nests elements more than 256 deep"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir / "out.als"));
}

TEST(HostileSetCommands, SetInfoPrintsNamesThatAreNotUTF8AsReplacementCharacters)
{
    test::TempDir dir;
    // The bytes FF and FE occur nowhere in valid UTF-8, so each is replaced on its own and the
    // name ends in two replacement characters.
    std::string xml = test::setXML(test::trackXML("AudioTrack", "Keys \xff\xfe"));
    // C3 opens a two-byte sequence, but 28 is a plain "(" and cannot continue it. Only C3 is
    // replaced and the bracket survives, as the expected Creator shows. The 9 characters replaced
    // include the space before the next attribute, which the new text puts back.
    xml.replace(xml.find("<Ableton "), 9, "<Ableton Creator=\"Ableton Live \xc3\x28\" ");
    writeGzippedSet(dir / "bytes.als", xml);
    const auto result = kestrovaWithTimeout("set info " + q(dir / "bytes.als"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto info = nlohmann::json::parse(result.out);
    EXPECT_EQ(info["header"]["Creator"], "Ableton Live \xef\xbf\xbd(");
    EXPECT_EQ(info["tracks"][0]["name"], "Keys \xef\xbf\xbd\xef\xbf\xbd");
}

TEST(HostileSetCommands, WritingOntoAPipeIsRefusedAndALinkIsWrittenThrough)
{
    SKIP_WITHOUT_CORPUS();
    const fs::path in = test::corpusDir() / "als/live12-default.als";
    test::TempDir dir;
    const fs::path pipe = dir / "pipe.als";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // Both commands aim at the same pipe, so the second one also meets whatever the first left
    // there.
    for (const std::string& command : {"set roundtrip " + q(in) + " " + q(pipe), "set conform " + q(in) + " " + q(pipe) + " --live 12"}) {
        SCOPED_TRACE(command);
        const auto refused = kestrovaWithTimeout(command);
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find("it is a named pipe (FIFO), not a file"), std::string::npos) << refused.err;
        // Writing a temporary file and renaming it over the path would succeed without blocking,
        // yet turn the pipe into a regular file.
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    }

    fs::create_directory(dir / "sets");
    test::writeBytes(dir / "sets/target.als", "old");
    // A relative link target is resolved from the link's own folder, so this leads to
    // sets/target.als inside the temporary folder.
    fs::create_symlink("sets/target.als", dir / "link.als");
    const auto written = kestrovaWithTimeout("set roundtrip " + q(in) + " " + q(dir / "link.als"));
    ASSERT_EQ(written.exitCode, 0) << written.err;
    // Renaming a finished file over the link's path would replace the link itself and leave the
    // target holding "old".
    EXPECT_TRUE(fs::is_symlink(dir / "link.als"));
    // The same set written to an ordinary path serves as the reference for the bytes expected in
    // the link's target.
    ASSERT_EQ(kestrovaWithTimeout("set roundtrip " + q(in) + " " + q(dir / "plain.als")).exitCode, 0);
    EXPECT_TRUE(test::readBytes(dir / "sets/target.als") == test::readBytes(dir / "plain.als")) << "the link's target holds the set";
}

TEST(HostileSetCommands, ACardWithALocatorPastAnyArrangementIsRefusedAndNotWritten)
{
    test::TempDir dir;
    const fs::path set = dir / "Song.als";
    // 1e308 still fits in a double, so the time is read as a finite number and has to be refused
    // for its size. The first locator, at beat 0, is ordinary, which leaves the second as the one
    // the message must name.
    writeGzippedSet(set, test::setXML(test::trackXML("MidiTrack", "Keys", ""),
                               "<Locators><Locators><Locator Id=\"1\"><Time Value=\"0\"/><Name Value=\"Intro\"/></Locator>"
                               "<Locator Id=\"2\"><Time Value=\"1e308\"/><Name Value=\"Outro\"/></Locator></Locators></Locators>"));
    const auto result = kestrovaWithTimeout("card --write " + q(set) + " --user-library " + q(dir / "UL"));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("\"" + set.string() + "\" has a section or song end at beat 1e+308"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir / "Song.selvycore.json"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("selvycore"), std::string::npos) << entry.path();
}

TEST(HostileSetCommands, PipesAsADownloadSetALyricsFileOrAGuideAreNamed)
{
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // mkfifo fails when the name is taken, so the download's real set has to go first.
    fs::remove(download.set);
    ASSERT_EQ(::mkfifo(download.set.c_str(), 0644), 0);
    const auto fromDownload = kestrovaWithTimeout("build " + q(download.folder) + " --library " + q(dir / "Library"));
    EXPECT_NE(fromDownload.exitCode, 0);
    // The check before this one would accept 124 as a failure, so a timeout is ruled out
    // separately.
    EXPECT_NE(fromDownload.exitCode, 124) << "blocked on the pipe";
    EXPECT_NE(fromDownload.err.find("named pipe"), std::string::npos) << fromDownload.err;

    const fs::path pipe = dir / "lyrics.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // A second, intact download, so that the lyrics pipe is the only thing wrong with this build.
    const fixtures::Download other = fixtures::writeDownload(dir / "other");
    const auto lyrics = kestrovaWithTimeout("build " + q(other.folder) + " --library " + q(dir / "Library") + " --lyrics " + q(pipe));
    // A bad `--lyrics` file exits with 2, while the same pipe given to `cues detect` below exits
    // with 1.
    EXPECT_EQ(lyrics.exitCode, 2) << lyrics.err;
    EXPECT_NE(lyrics.err.find("it is a named pipe (FIFO), not a file"), std::string::npos) << lyrics.err;

    const auto cues = kestrovaWithTimeout("cues detect " + q(pipe) + " --user-library " + q(dir / "UL"));
    EXPECT_EQ(cues.exitCode, 1) << cues.err;
    EXPECT_NE(cues.err.find("it is a named pipe (FIFO), not a file"), std::string::npos) << cues.err;
}

TEST(HostileSetCommands, ALibraryThatCannotBeWrittenIsNamedInASentence)
{
    // Root may write anywhere, so the library lies below a file: no folder can be made there.
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // A regular file cannot have children, so creating "file/Library" fails whatever the user's
    // permissions are.
    test::writeBytes(dir / "file", "x");
    const auto result = kestrovaWithTimeout("build " + q(download.folder) + " --library " + q(dir / "file/Library"));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // "filesystem error" is how the standard library's own exception text begins; finding it would
    // mean the raw exception reached the user in place of a sentence.
    EXPECT_EQ(result.err.find("filesystem error"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Could not create directories \"" + (dir / "file/Library").string()), std::string::npos) << result.err;
}

}  // namespace

}  // namespace selvy
