// Builds fed what a hostile or unlucky user hands them: stems that are no audio files, tempo
// and meters that are no numbers Live plays, download sets that do not read. Each is refused
// with a sentence naming the file or value, before or instead of leaving half a song behind.
#include "songbuild/BuildChecks.h"
#include "songbuild/BuildFixtures.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/FileError.h"
#include "liveset/ALSDocument.h"
#include "packs/PackFixtures.h"
#include "racks/TimingChecks.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sys/stat.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The seed is fixed and the standard defines the generator's sequence, so every run gets the same
// bytes and a failure can be repeated.
std::string randomBytes(size_t count)
{
    std::mt19937 generator(16);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
    return bytes;
}

/// Every file and folder below `folder`, relative; empty when it does not exist.
std::vector<std::string> listing(const fs::path& folder)
{
    std::vector<std::string> names;
    // The directory iterator would throw on a missing folder. A missing and an empty folder look
    // alike here, so a test that must tell them apart has to ask fs::exists.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().lexically_relative(folder).string());
    // Directory order is unspecified; sorting lets the tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// One kind of unusable stem. `make` is called once for the download and once for the stem folder,
// so it must work twice with the same `outside`.
struct BadStem {
    const char* label;
    /// Makes the bad stem at `stem`; `outside` is a folder beside the download.
    std::function<void(const fs::path& stem, const fs::path& outside)> make;
    const char* problem;  ///< what the refusal says about it
};

// GoogleTest finds this by argument type; without it a failing case would be printed as raw bytes.
void PrintTo(const BadStem& c, std::ostream* os) { *os << c.label; }

class HostileStem : public ::testing::TestWithParam<BadStem> {};

/// Runs `build` and expects the refusal that names Keys.m4a and says what is wrong with it.
void expectRefusal(const std::function<void()>& build, const BadStem& c)
{
    // Only a FileError counts as a refusal. Any other exception leaves this helper and fails the
    // test in GoogleTest.
    try {
        build();
        // FAIL returns from this helper alone, so the calling test goes on to its listing checks.
        FAIL() << "built with " << c.label;
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("\"Keys.m4a\""), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
}

}  // namespace

TEST_P(HostileStem, IsRefusedByBothBuildsBeforeAnythingIsMade)
{
    const BadStem& c = GetParam();
    test::TemporaryLibrary userLibrary;
    test::TempDir dir;
    fs::create_directories(dir / "Outside");
    songbuild::BuildServices services;
    services.userLibrary = userLibrary.library();

    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // The path must be free first, since mkfifo and create_symlink both fail on an existing name.
    fs::remove(download.stems / "Keys.m4a");
    c.make(download.stems / "Keys.m4a", dir / "Outside");
    expectRefusal([&] { songbuild::buildFromMultiTracks(test::fixtureDownloadJob(download.set, dir / "Library"), services); }, c);
    // The refusal must come before the first copy or be followed by a full clean-up: even an empty
    // song folder would show up in the listing.
    EXPECT_EQ(listing(dir / "Library"), std::vector<std::string>{}) << "no song folder, stems folder or copied stem stays";

    // Bass.wav goes first because the folder must exist before `make` runs: neither mkfifo nor
    // create_symlink creates parent folders. It is also a good stem, so Keys.m4a alone can be the
    // cause of the refusal.
    fixtures::writeAudio(dir / "Stems" / "Bass.wav", fixtures::tone(2, 55));
    c.make(dir / "Stems" / "Keys.m4a", dir / "Outside");
    expectRefusal([&] { songbuild::buildFromStemFolder(test::fixtureFolderJob(dir / "Stems", dir / "Library"), services); }, c);
    EXPECT_EQ(listing(dir / "Library"), std::vector<std::string>{});
}

// The kind of file has to be settled before its content is read. Opening a pipe that has no writer
// blocks, and /dev/zero never ends, so a build that read first would hang here instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Build, HostileStem,
    ::testing::Values(
        BadStem{"a pipe", [](const fs::path& stem, const fs::path&) { ASSERT_EQ(::mkfifo(stem.c_str(), 0644), 0); },
                "is a device or pipe"},
        BadStem{"a link that leads nowhere", [](const fs::path& stem, const fs::path& outside) { fs::create_symlink(outside / "gone.m4a", stem); },
                "is a link that leads nowhere"},
        BadStem{"a link to a folder", [](const fs::path& stem, const fs::path& outside) { fs::create_symlink(outside, stem); },
                "is a link to a folder"},
        BadStem{"a link to a device", [](const fs::path& stem, const fs::path&) { fs::create_symlink("/dev/zero", stem); },
                "is a link to a device or pipe"},
        BadStem{"a link to a secret text",
                [](const fs::path& stem, const fs::path& outside) {
                    // The link leads to an ordinary readable file, so the link itself is no ground
                    // for refusal. Its content must be what turns it down, hence the same "is not
                    // audio" as for a plain text file.
                    test::writeBytes(outside / "shadow", "root:$6$secret:19000:0:99999:7:::\n");
                    fs::create_symlink(outside / "shadow", stem);
                },
                "is not audio"},
        BadStem{"a text file", [](const fs::path& stem, const fs::path&) { test::writeBytes(stem, "These are the words, not the keys.\n"); },
                "is not audio"},
        BadStem{"random bytes", [](const fs::path& stem, const fs::path&) { test::writeBytes(stem, randomBytes(64 * 1024)); },
                "is not audio"},
        BadStem{"an empty file", [](const fs::path& stem, const fs::path&) { test::writeBytes(stem, ""); }, "is empty"}),
    [](const ::testing::TestParamInfo<BadStem>& param) {
        std::string name;
        // Test names may hold only letters, digits and underscores: "a pipe" becomes "a_pipe".
        // Labels must still differ after this. The cast is needed because isalnum is undefined for
        // negative char values.
        for (char ch : std::string(param.param.label)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(HostileStemKinds, RandomBytesUnderEveryStemExtensionAreNoAudio)
{
    test::TempDir dir;
    for (const char* name : {"noise.wav", "noise.aif", "noise.aiff", "noise.m4a", "noise.mp3"}) {
        // The same bytes go under five extensions, so the verdict cannot rest on the name. An MP3
        // frame begins with eleven set bits, a pattern that turns up about 128 times by chance in
        // 262144 random bytes, so one match must not pass for audio.
        test::writeBytes(dir / name, randomBytes(256 * 1024));
        EXPECT_TRUE(songbuild::stemProblem(dir / name)) << name;
    }
}

TEST(HostileStemKinds, ALinkToAudioElsewhereIsCopiedAsAFile)
{
    test::TemporaryLibrary userLibrary;
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    fs::create_directories(dir / "Elsewhere");
    // The audio is moved, not copied, so the link is the download's only way to it.
    fs::rename(download.stems / "Keys.m4a", dir / "Elsewhere" / "Keys.m4a");
    fs::create_symlink(dir / "Elsewhere" / "Keys.m4a", download.stems / "Keys.m4a");
    songbuild::BuildServices services;
    services.userLibrary = userLibrary.library();

    const fs::path set = songbuild::buildFromMultiTracks(test::fixtureDownloadJob(download.set, dir / "Library"), services);
    const fs::path copy = set.parent_path() / "_MultiTracks" / "Keys - Fixture Song - TB.m4a";
    // symlink_status does not follow links. If the build had copied the link itself, this would
    // report a symlink, and the set would depend on a file outside its folder.
    EXPECT_EQ(fs::symlink_status(copy).type(), fs::file_type::regular);
    EXPECT_EQ(test::readBytes(copy), test::readBytes(dir / "Elsewhere" / "Keys.m4a"));
}

// One edit to the download set's XML: the first occurrence of `from` becomes `to`, and the refusal
// must contain `problem`.
struct TimingPatch {
    const char* label;
    const char* from;
    const char* to;
    const char* problem;
};

void PrintTo(const TimingPatch& c, std::ostream* os) { *os << c.label; }

class UnplayableDownloadTiming : public ::testing::TestWithParam<TimingPatch> {};

TEST_P(UnplayableDownloadTiming, IsRefusedNamingTheDownloadSetWithNothingMade)
{
    const TimingPatch& c = GetParam();
    test::TemporaryLibrary userLibrary;
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    std::string xml = test::gunzipFile(download.set);
    // Guards the patch: should the fixture's XML change and `from` vanish, the test stops here
    // instead of throwing from replace.
    ASSERT_NE(xml.find(c.from), std::string::npos);
    xml.replace(xml.find(c.from), std::string(c.from).size(), c.to);
    ALSDocument::parse(xml, "download").write(download.set);
    songbuild::BuildServices services;
    services.userLibrary = userLibrary.library();

    try {
        songbuild::buildFromMultiTracks(test::fixtureDownloadJob(download.set, dir / "Library"), services);
        FAIL() << "built with " << c.label;
    } catch (const FileError& error) {
        // The error must carry the set's path as data as well as in its sentence, as callers can
        // read either.
        EXPECT_EQ(error.path(), download.set);
        EXPECT_NE(std::string(error.what()).find(download.set.string()), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
    // Stricter than an empty listing: not even the library folder may have been created.
    EXPECT_FALSE(fs::exists(dir / "Library"));
}

// The first two cases patch the same point. With an endless beat the message must count the point,
// with a sound beat it must quote the value. 1e308 and 1e300 are finite numbers, so a test for
// infinity alone would let them through; they need the range checks.
INSTANTIATE_TEST_SUITE_P(
    Build, UnplayableDownloadTiming,
    ::testing::Values(
        TimingPatch{"an endless first tempo point", "<FloatEvent Time=\"-63072000\" Value=\"72\" />",
                    "<FloatEvent Time=\"inf\" Value=\"inf\" />", "has a tempo point (point 1, at beat"},
        TimingPatch{"an endless tempo", "<FloatEvent Time=\"-63072000\" Value=\"72\" />", "<FloatEvent Time=\"-63072000\" Value=\"inf\" />",
                    "whose value \"inf\" is no tempo"},
        TimingPatch{"a tempo past any number", "<FloatEvent Time=\"4\" Value=\"96\" />", "<FloatEvent Time=\"4\" Value=\"1e308\" />",
                    "lies outside the 20 to 999 BPM"},
        TimingPatch{"a tempo point past every beat", "<FloatEvent Time=\"4\" Value=\"96\" />", "<FloatEvent Time=\"1e300\" Value=\"96\" />",
                    "has a tempo point at beat"},
        TimingPatch{"a meter whose bars have no length", "<EnumEvent Time=\"8\" Value=\"302\" />", "<EnumEvent Time=\"8\" Value=\"6000\" />",
                    "which Live does not play"}),
    [](const ::testing::TestParamInfo<TimingPatch>& param) {
        std::string name;
        for (char ch : std::string(param.param.label)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// A walk from bar to bar ends only if each step gets it closer to a finite target. These inputs
// break that condition, so a mistake here shows as a test that hangs.
TEST(UnplayableTiming, BarLinesOfNoNumberOrOfEndlessBarsEndTheWalk)
{
    EXPECT_EQ(racks::nearestBarLine({}, kInf), 0);
    EXPECT_EQ(racks::nearestBarLine({}, std::nan("")), 0);
    // Doubles near 1000 lie about 1e-13 apart, and a bar over 2^60 is far shorter than that.
    // Adding it changes nothing, so the line would stand still before reaching 1000.
    EXPECT_TRUE(std::isfinite(racks::nearestBarLine({{0, 6000}}, 1000))) << "a meter over 2^60: bars too short to move the line";
    const songbuild::DownloadTiming timing = songbuild::fitDownloadTiming({{0, kInf}}, {}, 72, 5, std::nullopt);
    EXPECT_TRUE(std::isfinite(timing.songEndBeat));
}

TEST(UnplayableTiming, TemposAndMetersLiveDoesNotPlayAreNamed)
{
    // Both limits are playable: 20 and 999 pass, 19.5 and 1000 do not. NaN is neither below 20 nor
    // above 999, so a check written as those two comparisons would miss it.
    for (const double bpm : {kInf, -kInf, std::nan(""), 1e308, 1000.0, 19.5, -5.0})
        EXPECT_TRUE(songbuild::tempoProblem(bpm)) << bpm;
    for (const double bpm : {20.0, 72.0, 999.0}) EXPECT_FALSE(songbuild::tempoProblem(bpm)) << bpm;
    // The upper part may reach 99 and the lower part 16: "99/16" passes, "100/4" and "4/32" do
    // not. The lower part must also be a power of two, which rules out "4/3", while a colon serves
    // as well as a slash.
    for (const char* meter : {"4/0", "0/0", "-5/4", "4/3", "100/4", "4/32", "x", "4"})
        EXPECT_TRUE(songbuild::meterProblem(meter)) << meter;
    for (const char* meter : {"4/4", "6:8", "7/8", "1/1", "99/16"}) EXPECT_FALSE(songbuild::meterProblem(meter)) << meter;

    test::TemporaryLibrary userLibrary;
    test::TempDir dir;
    fixtures::writeAudio(dir / "Stems" / "Bass.wav", fixtures::tone(2, 55));
    songbuild::BuildServices services;
    services.userLibrary = userLibrary.library();
    // The rounds share one library path, so each must leave nothing behind for the next one's
    // check to hold.
    for (const auto& [bpm, meter] : {std::pair{1e308, "4/4"}, std::pair{120.0, "4/0"}, std::pair{120.0, "-5/4"}}) {
        songbuild::FolderBuild job = test::fixtureFolderJob(dir / "Stems", dir / "Library", bpm);
        job.settings.meta.timeSig = meter;
        EXPECT_THROW(songbuild::buildFromStemFolder(job, services), songbuild::NamingError) << bpm << " " << meter;
        EXPECT_FALSE(fs::exists(dir / "Library")) << "no folder named after it";
    }
}

// `bytes` gets the good set as stored, still compressed, and returns what to write in its place.
struct BrokenSet {
    const char* label;
    std::function<std::string(const std::string& gzipped)> bytes;
};

void PrintTo(const BrokenSet& c, std::ostream* os) { *os << c.label; }

class BrokenDownloadSet : public ::testing::TestWithParam<BrokenSet> {};

TEST_P(BrokenDownloadSet, FailsAndTakesBackTheSongFolderItMade)
{
    test::TemporaryLibrary userLibrary;
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    test::writeBytes(download.set, GetParam().bytes(test::readBytes(download.set)));
    // The library already holds another song, so the clean-up may remove the new song's folder but
    // not the library or its other content.
    test::writeBytes(dir / "Library" / "Other Song" / "Other.als", "another song");
    songbuild::BuildServices services;
    services.userLibrary = userLibrary.library();

    // The exception type is left open; what counts is that the build fails and what remains on
    // disk.
    EXPECT_ANY_THROW(songbuild::buildFromMultiTracks(test::fixtureDownloadJob(download.set, dir / "Library"), services));
    EXPECT_EQ(listing(dir / "Library"), (std::vector<std::string>{"Other Song", "Other Song/Other.als"}));
}

// The truncated set still starts with a valid gzip header, so the damage shows only while
// unpacking. The labels serve as test names unchanged and must stay single words.
INSTANTIATE_TEST_SUITE_P(
    Build, BrokenDownloadSet,
    ::testing::Values(BrokenSet{"junk", [](const std::string&) { return std::string("this is no Live set"); }},
                      BrokenSet{"truncated", [](const std::string& set) { return set.substr(0, set.size() / 2); }},
                      BrokenSet{"empty", [](const std::string&) { return std::string(); }}),
    [](const ::testing::TestParamInfo<BrokenSet>& param) { return std::string(param.param.label); });

}  // namespace selvy
