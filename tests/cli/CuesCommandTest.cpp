/*
 * Runs the `cues detect` and `click tempo-map` commands through `kestrova` and checks their exit
 * code, JSON output and messages against audio synthesized on the spot. The fixture writes the
 * same synthetic sounds twice, as the files of a guide family in a temporary User Library and
 * mixed into a guide stem at known times, so the expected names and seconds follow from the setup.
 * Cue tests then add family files, change the library's settings or write another stem before
 * running the command, which sees only what is on disk by then. The click test stands apart from
 * the fixture and builds its own stem from a list of click times.
 */
#include "cues/CueAudioFixtures.h"
#include "packs/GuidePack.h"
#include "packs/SoundLibrary.h"
#include "support/TestSupport.h"
#include "support/CliRun.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {
namespace {

namespace fs = std::filesystem;

using test::kestrova;

class CuesCommand : public ::testing::Test {
protected:
    // Installs the family "Test/Voice" and writes the guide stem that speaks it. Each sound goes
    // unchanged into both places, so a match should be nearly perfect and start exactly where it
    // was mixed in.
    void SetUp() override
    {
        const fs::path main = GuidePack::guideSamplesFolderURL(library()) / "Test" / "Voice" / "MAIN";
        std::vector<float> guide(static_cast<size_t>(44100 * 12), 0.0f);
        // A very quiet sine, about 2.1 kHz at this rate, runs under the whole stem so that the
        // gaps between cues are not digital silence.
        for (size_t i = 0; i < guide.size(); ++i) guide[i] = 0.0005f * static_cast<float>(std::sin(static_cast<double>(i) * 0.3));
        // A section word, then two performance cues.
        for (const auto& [name, seed, at] :
             std::vector<std::tuple<std::string, int, double>>{{"VERSE", 1, 2.0}, {"DRUMS IN", 4, 4.5}, {"BUILD", 2, 7.5}}) {
            const auto sound = test::syntheticCue(seed, 44100);
            test::writeWav(main / ("Voice - " + name + ".wav"), sound, 44100);
            // Adds the cue on top of the sine from its start sample, such as 4.5 × 44100 = 198450.
            // Nothing checks the upper bound, so a cue must end within the 12 seconds; the last,
            // at 7.5, has 4.5 seconds of room.
            for (size_t i = 0; i < sound.size(); ++i) guide[static_cast<size_t>(at * 44100) + i] += sound[i];
        }
        test::writeWav(guidePath(), guide, 44100);
    }
    fs::path library() const { return dir / "User Library"; }
    // The folder SetUp filled. A WAV added here before the command runs joins the same family,
    // beside VERSE, DRUMS IN and BUILD.
    fs::path voice() const { return GuidePack::guideSamplesFolderURL(library()) / "Test" / "Voice" / "MAIN"; }
    fs::path guidePath() const { return dir / "Guide.wav"; }
    // The stem and library arguments, to which tests append further options. Quoting is needed
    // because "User Library" contains a space and the command is passed as one shell string.
    std::string common() const
    {
        return test::shellQuote(guidePath().string()) + " --user-library " + test::shellQuote(library().string());
    }

    test::TempDir dir;
};

TEST_F(CuesCommand, PrintsThePerformanceCuesHeardInAGuideStem)
{
    // The family's VERSE is said too, but a build listens for performance cues only: the
    // song's sections place its announcements.
    const auto result = kestrova("cues detect " + common() + " --bpm 120");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto found = nlohmann::json::parse(result.out);
    ASSERT_EQ(found.size(), 2u) << result.out;
    EXPECT_EQ(found[0]["name"], "DRUMS IN");
    EXPECT_NEAR(found[0]["seconds"].get<double>(), 4.5, 0.011);
    // 4.5 s × 120 ÷ 60 = beat 9. At this tempo 0.01 s is 0.02 of a beat, hence the wider tolerance
    // than for seconds.
    EXPECT_NEAR(found[0]["beat"].get<double>(), 9.0, 0.021);
    EXPECT_GE(found[0]["score"].get<double>(), 0.93);
    EXPECT_GT(found[0]["duration"].get<double>(), 0.1);
    EXPECT_EQ(found[1]["name"], "BUILD");
    EXPECT_NEAR(found[1]["seconds"].get<double>(), 7.5, 0.011);

    // Without --bpm there is no tempo to count beats by, so the key is left out. The lower-case
    // name also shows that a family is found whatever its case.
    const auto named = kestrova("cues detect " + common() + " --family test/voice");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_FALSE(nlohmann::json::parse(named.out)[0].contains("beat"));
}

TEST_F(CuesCommand, ATempoGivesEachCueItsBeatAtThatTempo)
{
    // Seconds × bpm ÷ 60 to the thousandth of a beat; the seconds printed are rounded too.
    const auto result = kestrova("cues detect " + common() + " --bpm 97.3");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto found = nlohmann::json::parse(result.out);
    ASSERT_EQ(found.size(), 2u) << result.out;
    for (const auto& cue : found) {
        const double beat = cue["beat"].get<double>();
        // The printed seconds may be off by 0.0005, which is about 0.0008 of a beat at 97.3 bpm;
        // rounding the beat itself adds up to 0.0005 more.
        EXPECT_NEAR(beat, cue["seconds"].get<double>() * 97.3 / 60.0, 0.0005 * 97.3 / 60.0 + 0.0005) << cue.dump();
        // Exact equality works here: a value printed as 7.298 parses to the same double that 7298
        // ÷ 1000 gives.
        EXPECT_EQ(beat, std::round(beat * 1000) / 1000) << "a thousandth of a beat";
    }
}

TEST_F(CuesCommand, WithoutAFamilyListensWithTheOneTheSettingsNameElseTheStockFamily)
{
    // The stock family cannot say what the guide says; the test family can.
    test::writeWav(GuidePack::guideSamplesFolderURL(library()) / "Stock" / "English" / "MAIN" / "English Female - CHORUS.wav",
                   test::syntheticCue(3, 44100), 44100);
    // Keeps the order of the output, which the exact comparison below relies on. Parsing throws on
    // anything but JSON, so the exit code is asserted first.
    auto namesFound = [](const test::RunResult& result) {
        std::vector<std::string> names;
        for (const auto& entry : nlohmann::json::parse(result.out)) names.push_back(entry["name"]);
        return names;
    };

    // Either name counts. Testing for the names rather than for an empty result tolerates a chance
    // match with some stock cue.
    auto saysTheGuidesCues = [&](const test::RunResult& result) {
        const auto names = namesFound(result);
        return std::find(names.begin(), names.end(), "DRUMS IN") != names.end() ||
               std::find(names.begin(), names.end(), "BUILD") != names.end();
    };

    auto result = kestrova("cues detect " + common());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(saysTheGuidesCues(result)) << result.out;
    EXPECT_NE(result.err.find("stock guide family \"Stock/English\""), std::string::npos) << result.err;

    // The setting is stored in lower case, yet the message is expected to spell the family as its
    // folders do.
    SoundLibrary::update(library(), [](SoundLibrary& settings) { settings.guideVoice = "test/voice"; });
    result = kestrova("cues detect " + common());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(namesFound(result), (std::vector<std::string>{"DRUMS IN", "BUILD"}));
    EXPECT_NE(result.err.find("\"Test/Voice\" that the User Library's settings name"), std::string::npos) << result.err;

    // A family named in the settings but not installed is no failure: the command still exits with
    // 0, falls back to the stock family and mentions both on the error stream.
    SoundLibrary::update(library(), [](SoundLibrary& settings) { settings.guideVoice = "Gone/Voice"; });
    result = kestrova("cues detect " + common());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(saysTheGuidesCues(result)) << result.out;
    EXPECT_NE(result.err.find("\"Gone/Voice\" that the User Library's settings name is not installed"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Stock/English"), std::string::npos) << result.err;
}

TEST_F(CuesCommand, EveryMatchIsACueUnlessAStrongerOneStartsWithinSixTenthsOfASecond)
{
    // The family's "CONTINUE TO BUILD" and "BRIDGE" both end with the sound of its "BUILD".
    // Said in a guide, the long cue and the BUILD at its end start well over 0.6 s apart, so
    // both are cues; the section word is not listened for, so its end is heard as BUILD.
    const std::vector<float> build = test::syntheticCue(2, 44100);
    // Returns the sound with BUILD appended and the second at which BUILD starts in it. The length
    // must be read before the insert; 66150 samples, for example, give 1.5.
    const auto joined = [&](std::vector<float> first) {
        const double seconds = static_cast<double>(first.size()) / 44100;
        first.insert(first.end(), build.begin(), build.end());
        return std::pair{first, seconds};
    };
    std::vector<float> lead = test::syntheticCue(5, 44100);
    const std::vector<float> more = test::syntheticCue(8, 44100);
    lead.insert(lead.end(), more.begin(), more.end());
    const auto [continueToBuild, buildAfter] = joined(lead);
    const auto [bridge, buildInBridge] = joined(test::syntheticCue(7, 44100));
    // Guards the premise: were BUILD to start within 0.6 s of the long cue, only the stronger of
    // the two would be expected.
    ASSERT_GT(buildAfter, 1.0);
    test::writeWav(voice() / "Voice - CONTINUE TO BUILD.wav", continueToBuild, 44100);
    test::writeWav(voice() / "Voice - BRIDGE.wav", bridge, 44100);
    std::vector<float> guide(static_cast<size_t>(44100 * 14), 0.0f);
    for (size_t i = 0; i < guide.size(); ++i) guide[i] = 0.0005f * static_cast<float>(std::sin(static_cast<double>(i) * 0.3));
    for (const auto& [said, at] : {std::pair{&continueToBuild, 1.0}, std::pair{&bridge, 8.0}})
        for (size_t i = 0; i < said->size(); ++i) guide[static_cast<size_t>(at * 44100) + i] += (*said)[i];
    const fs::path stem = dir / "Said.wav";
    test::writeWav(stem, guide, 44100);

    const auto result = kestrova("cues detect " + test::shellQuote(stem.string()) + " --user-library " +
                                 test::shellQuote(library().string()) + " --family test/voice");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::pair<std::string, double>> found;
    for (const auto& cue : nlohmann::json::parse(result.out)) found.emplace_back(cue["name"], cue["seconds"].get<double>());
    ASSERT_EQ(found.size(), 3u) << result.out;
    EXPECT_EQ(found[0].first, "CONTINUE TO BUILD");
    EXPECT_NEAR(found[0].second, 1.0, 0.05);
    EXPECT_EQ(found[1].first, "BUILD");
    EXPECT_NEAR(found[1].second, 1.0 + buildAfter, 0.05);
    EXPECT_EQ(found[2].first, "BUILD");
    EXPECT_NEAR(found[2].second, 8.0 + buildInBridge, 0.05);
}

TEST_F(CuesCommand, HelpGivesTheThresholdABuildHearsWith)
{
    const auto result = kestrova("cues detect --help");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The option's own line, after the usage that names it too; its text may wrap.
    const size_t option = result.out.rfind("--threshold");
    ASSERT_NE(option, std::string::npos) << result.out;
    std::string line;
    // Drops newlines and squeezes each run of spaces to one, so "(default", a line break, an
    // indent and "0.85)" become "(default 0.85)". The joined words keep a space only because
    // wrapped lines are indented.
    for (const char c : result.out.substr(option))
        if (c != '\n' && (c != ' ' || (!line.empty() && line.back() != ' '))) line += c;
    EXPECT_NE(line.find("(default 0.85)"), std::string::npos) << line;
}

// Exit code 1 means the arguments were understood but an input could not be used, and the message
// names it; 2 means the command line itself was wrong.
TEST_F(CuesCommand, SaysWhatIsWrong)
{
    auto result = kestrova("cues detect " + test::shellQuote((dir / "missing.wav").string()) + " --user-library " +
                           test::shellQuote(library().string()));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("missing.wav"), std::string::npos) << result.err;
    test::writeBytes(dir / "broken.wav", "RIFF but no audio");
    result = kestrova("cues detect " + test::shellQuote((dir / "broken.wav").string()));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("broken.wav"), std::string::npos) << result.err;
    result = kestrova("cues detect " + common() + " --family Nobody");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Nobody"), std::string::npos) << result.err;
    EXPECT_EQ(kestrova("cues detect").exitCode, 2);
    EXPECT_EQ(kestrova("cues detect " + common() + " --engine video").exitCode, 2);
    EXPECT_EQ(kestrova("cues detect " + common() + " --bpm fast").exitCode, 2);
    EXPECT_EQ(kestrova("cues listen").exitCode, 2);
}

TEST(ClickCommand, PrintsTheTempoPointsOfAClickStem)
{
    test::TempDir dir;
    std::vector<double> times;
    double t = 0.5;
    // Each pass stores the time and then advances it, so 32 clicks 0.625 s apart leave t at 20.5.
    // The next loop's first click lands there, making beat 32 the exact point where the tempo
    // changes.
    for (int i = 0; i < 32; ++i, t += 60.0 / 96) times.push_back(t);
    for (int i = 0; i <= 32; ++i, t += 60.0 / 132) times.push_back(t);
    test::writeClickStem(dir / "Click.wav", times);
    const auto result = kestrova("click tempo-map " + test::shellQuote((dir / "Click.wav").string()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto points = nlohmann::json::parse(result.out);
    ASSERT_EQ(points.size(), 2u) << result.out;
    EXPECT_EQ(points[0]["beat"], 0.0);
    EXPECT_NEAR(points[0]["bpm"].get<double>(), 96, 0.01);
    EXPECT_EQ(points[1]["beat"], 32.0);
    EXPECT_NEAR(points[1]["bpm"].get<double>(), 132, 0.01);

    // Read as eighths, two clicks make one beat, so 96 clicks a minute become 48 bpm.
    const auto eighths = kestrova("click tempo-map " + test::shellQuote((dir / "Click.wav").string()) + " --subdivision eighth");
    ASSERT_EQ(eighths.exitCode, 0) << eighths.err;
    EXPECT_NEAR(nlohmann::json::parse(eighths.out)[0]["bpm"].get<double>(), 48, 0.01);

    EXPECT_EQ(kestrova("click tempo-map " + test::shellQuote((dir / "none.wav").string())).exitCode, 1);
    EXPECT_EQ(kestrova("click tempo-map").exitCode, 2);
    // No x.wav is created, yet the code is 2 and not the 1 of a missing file: the option's value
    // is rejected first.
    EXPECT_EQ(kestrova("click tempo-map x.wav --subdivision half").exitCode, 2);
}

}  // namespace
}  // namespace selvy
