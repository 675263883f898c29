// The preview commands as a user runs them: a song's mix through the cache, the cache's report and
// upkeep with the launch's exact lines, and clicks rendered with their peaks on exact frames.
#include "preview/MixCache.h"
#include "preview/CacheEntries.h"

#include "audio/AudioFile.h"
#include "fixtures/AudioFixtures.h"
#include "foundation/UserDefaults.h"
#include "support/CliRun.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace kestrova::preview {
namespace {

namespace fs = std::filesystem;
using selvy::test::kestrova;
using selvy::test::q;
using testing::sparseEntry;

/// The data segment a preview render is held to where a test bounds its memory.
constexpr int kDataLimitKB = 250 * 1024;

/// The app's support folder in the test home: where the commands keep the caches.
fs::path supportRoot() { return fs::path(std::getenv("XDG_DATA_HOME")); }

/// Every preview command runs in a fresh cache.
class PreviewCommands : public ::testing::Test {
protected:
    selvy::test::TempDir dir;
    void SetUp() override
    {
        std::error_code ignored;
        fs::remove_all(supportRoot() / "Kestrova12", ignored);
        fs::remove(selvy::FileDefaults::appDomainFile(), ignored);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(PreviewCommands, RenderPrintsTheCachedMixOfTheSongsStemsAndCopiesItOnRequest)
{
    const fs::path song = dir / "Song";
    selvy::fixtures::writeAudio(song / "Drums.wav", selvy::fixtures::tone(2, 220, 44100, 2));
    selvy::fixtures::writeAudio(song / "Bass.wav", selvy::fixtures::tone(1, 110, 48000, 1));
    selvy::fixtures::writeAudio(song / "Click.wav", selvy::fixtures::tone(3, 1000, 44100, 1));  // skipped by default
    const selvy::test::RunResult first = kestrova("preview render " + q(song));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const fs::path expected = supportRoot() / "Kestrova12" / "Previews" /
                              mixFileName(mixKey({song / "Drums.wav", song / "Bass.wav"}, statFileStamp));
    EXPECT_EQ(first.out, expected.string() + "\n");
    selvy::AudioFile mix = selvy::AudioFile::open(expected);
    EXPECT_EQ(mix.channels(), 2);
    EXPECT_EQ(mix.frames(), 3 * 44100);

    const auto before = fs::last_write_time(expected);
    const selvy::test::RunResult copied = kestrova("preview render " + q(song) + " --out " + q(dir / "mix.m4a"));
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    EXPECT_EQ(copied.out, (dir / "mix.m4a").string() + "\n");
    EXPECT_EQ(fs::file_size(dir / "mix.m4a"), fs::file_size(expected));
    EXPECT_GE(fs::last_write_time(expected), before);
}

// The stems a render leaves out are named with the reason; the mix holds the others.
TEST_F(PreviewCommands, RenderSaysWhichStemsItLeftOut)
{
    const fs::path song = dir / "Song";
    selvy::fixtures::writeAudio(song / "Drums.wav", selvy::fixtures::tone(2, 220, 44100, 2));
    fs::create_directories(song);
    std::ofstream(song / "Bass.wav").close();
    std::ofstream(song / "Keys.wav") << std::string(4096, 'x');
    const selvy::test::RunResult result = kestrova("preview render " + q(song));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("\"" + (song / "Bass.wav").string() + "\" is left out of the mix: the file is empty."), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("\"" + (song / "Keys.wav").string() + "\" is left out of the mix: "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Drums.wav"), std::string::npos) << result.err;
}

// A stem whose header declares 1 Hz becomes 44,100 frames for each of its own: the mix is made
// block by block within a small memory bound, never all at once.
TEST_F(PreviewCommands, RenderOfAStemAtOneHertzStaysWithinASmallMemoryBound)
{
    if (selvy::test::shadowMemory) GTEST_SKIP() << "a sanitizer's shadow memory fits no data limit";
    const fs::path song = dir / "Song";
    selvy::fixtures::writeAudio(song / "Drone.wav", selvy::fixtures::tone(1000, 0.1, 1));
    ASSERT_LT(fs::file_size(song / "Drone.wav"), 4096u);
    // The data segment (heap and private maps) capped well below the 350 MB one read of this
    // stem once grew to.
    const selvy::test::RunResult result = kestrova("preview render " + q(song), "ulimit -d " + std::to_string(kDataLimitKB) + "; ");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(selvy::AudioFile::open(fs::path(result.out.substr(0, result.out.size() - 1))).frames(), 1001 * 44100);
}

struct RefusedCase {
    std::string label;
    std::string arguments;
    int exitCode = 0;
    std::string message;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class PreviewCommandRefuses : public PreviewCommands, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PreviewCommandRefuses, WithItsExitCodeAndASentence)
{
    fs::create_directories(dir / "Empty");
    selvy::fixtures::writeAudio(dir / "Stem.wav", selvy::fixtures::tone(1, 220));
    std::string arguments = GetParam().arguments;
    for (const auto& [name, path] : {std::pair{std::string("EMPTY"), dir / "Empty"}, std::pair{std::string("FILE"), dir / "Stem.wav"}})
        if (const size_t at = arguments.find(name); at != std::string::npos) arguments.replace(at, name.size(), q(path));
    const selvy::test::RunResult result = kestrova(arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewCommandRefuses,
    ::testing::Values(RefusedCase{"no subcommand", "preview", 2, "preview needs a subcommand"},
                      RefusedCase{"no folder", "preview render", 2, "needs SONG_FOLDER"},
                      RefusedCase{"a file for a folder", "preview render FILE", 1, "is not a folder"},
                      RefusedCase{"a folder without stems", "preview render EMPTY", 1, "No stems were found"},
                      RefusedCase{"unknown cache option", "preview cache --all", 2, "only --prune"},
                      RefusedCase{"click without tempo", "click render --time 4/4 --bars 2 --out x.wav", 2, "needs --bpm"},
                      RefusedCase{"click tempo not a number", "click render --bpm nan --time 4/4 --bars 2 --out x.wav", 2, "--bpm"},
                      RefusedCase{"click meter without slash", "click render --bpm 120 --time 4 --bars 2 --out x.wav", 2, "--time"},
                      RefusedCase{"click meter of zero", "click render --bpm 120 --time 0/4 --bars 2 --out x.wav", 2, "--time"},
                      RefusedCase{"click fraction of a bar", "click render --bpm 120 --time 4/4 --bars 1.5 --out x.wav", 2, "--bars"},
                      RefusedCase{"click bars past any whole number", "click render --bpm 120 --time 4/4 --bars 1e300 --out x.wav", 2, "--bars"},
                      RefusedCase{"click without samples",
                                  "click render --bpm 120 --time 4/4 --bars 2 --out x.wav --user-library EMPTY", 1,
                                  "No click sounds are installed"}),
    selvy::test::LabelName{});

TEST_F(PreviewCommands, CachePrunePrintsTheLaunchLinesExactlyThenTheReport)
{
    const fs::path previews = supportRoot() / "Kestrova12" / "Previews";
    const fs::path waveforms = supportRoot() / "Kestrova12" / "Waveforms";
    // A render at work (its partial locked) keeps its file; a killed render's goes, however recent.
    const int atWork = testing::partialAtWork(previews / ".partial-1.m4a", 59);
    sparseEntry(previews / ".partial-2.m4a", 0, 61);
    sparseEntry(previews / ".partial-killed.m4a", 0, 0);
    sparseEntry(waveforms / ".partial-3.peaks", 0, 600);
    sparseEntry(previews / "mix-a.m4a", 300, 30);
    sparseEntry(waveforms / "wf-b.peaks", 200, 20);
    sparseEntry(previews / "mix-c.m4a", 500, 10);
    selvy::FileDefaults settings(selvy::FileDefaults::appDomainFile());
    settings.set("ks12.previewCacheBudgetMB", 600);

    const selvy::test::RunResult report = kestrova("preview cache");
    ASSERT_EQ(report.exitCode, 0) << report.err;
    const nlohmann::json before = nlohmann::json::parse(report.out);
    EXPECT_EQ(before["files"], 3);
    EXPECT_EQ(before["bytes"], 1000ll * 1048576);
    EXPECT_EQ(before["entries"][0]["path"], (previews / "mix-a.m4a").string());

    const selvy::test::RunResult pruned = kestrova("preview cache --prune");
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    const std::string lines = "[preview cache] removed 3 leftover partial renders\n"
                              "[preview cache] over the 600 MB budget \u2014 removed 2 entries, freed 500 MB\n";
    ASSERT_EQ(pruned.out.substr(0, lines.size()), lines);
    const nlohmann::json after = nlohmann::json::parse(pruned.out.substr(lines.size()));
    EXPECT_EQ(after["files"], 1);
    EXPECT_EQ(after["entries"][0]["path"], (previews / "mix-c.m4a").string());
    EXPECT_TRUE(fs::exists(previews / ".partial-1.m4a"));
    EXPECT_FALSE(fs::exists(previews / ".partial-2.m4a"));
    EXPECT_FALSE(fs::exists(previews / ".partial-killed.m4a"));

    // A budget stored as text is the default 4096 MB: nothing more to do, nothing printed before the report.
    settings.set("ks12.previewCacheBudgetMB", "1");
    const selvy::test::RunResult quiet = kestrova("preview cache --prune");
    EXPECT_TRUE(quiet.out.starts_with("{")) << quiet.out;
    ::close(atWork);
}

// --- Click renders -------------------------------------------------------------------------------

struct ClickCase {
    std::string label;
    std::string bpm;
    std::string time;
    int bars = 0;
    std::vector<int64_t> peaks;  ///< frames of the accents and pulses, in order
    int64_t frames = 0;
};
void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.label; }

class ClickRender : public ::testing::TestWithParam<ClickCase> {};

/// A click sample of 0.1 s at 44.1 kHz whose loudest point is `peak`, 10 ms in.
selvy::fixtures::Signal clickSampleFile(float peak)
{
    selvy::fixtures::Signal signal = selvy::fixtures::silence(0.1);
    for (size_t i = 0; i < signal.samples.size(); ++i) signal.samples[i] = 0.01f;
    signal.samples[441] = peak;
    return signal;
}

TEST_P(ClickRender, PutsAccentsAndPulsesOnExactFrames)
{
    selvy::test::TempDir dir;
    const fs::path family = dir / "Library" / "SelvyCore" / "Click Samples" / "Test Family";
    selvy::fixtures::writeAudio(family / "accent.wav", clickSampleFile(0.75f));
    selvy::fixtures::writeAudio(family / "quarter.wav", clickSampleFile(0.5f));
    const fs::path out = dir / "click.wav";
    const selvy::test::RunResult result =
        kestrova("click render --bpm " + GetParam().bpm + " --time " + GetParam().time + " --bars " + std::to_string(GetParam().bars) +
                 " --out " + q(out) + " --user-library " + q(dir / "Library"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, out.string() + "\n");

    selvy::AudioFile click = selvy::AudioFile::open(out);
    ASSERT_EQ(click.channels(), 1);
    ASSERT_EQ(click.sampleRate(), 44100);
    std::vector<float> samples(static_cast<size_t>(click.frames()));
    ASSERT_EQ(click.read(samples.data(), click.frames()), click.frames());
    EXPECT_EQ(click.frames(), GetParam().frames);
    std::vector<int64_t> peaks;
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] > 0.3f) peaks.push_back(static_cast<int64_t>(i));
    EXPECT_EQ(peaks, GetParam().peaks);
    // Accents are louder than the other pulses: 0.9 × the sample's peak.
    EXPECT_NEAR(samples[static_cast<size_t>(GetParam().peaks.back())], 0.45f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClickRender,
    ::testing::Values(
        // The first accent cannot start before frame 0, so its loudest point comes 441 frames late.
        ClickCase{"four four at 120", "120", "4/4", 2, {441, 22050, 44100, 66150, 88200, 110250, 132300, 154350}, 202859},
        ClickCase{"six eight pulses in dotted quarters", "120", "6/8", 2, {441, 33075, 66150, 99225}, 158760},
        ClickCase{"three four at 90", "90", "3/4", 1, {441, 29400, 58800}, 114660}),
    selvy::test::LabelName{});

}  // namespace
}  // namespace kestrova::preview
