#include "cues/CueAudioFixtures.h"
#include "cues/GuideCueMatcher.h"
#include "cues/detail/AudioInput.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"
#include "support/TimingPrinters.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

namespace selvy {
namespace {

namespace fs = std::filesystem;

/// What the stock family's voice (and others) says in a song's guide, as a musician hears it
/// by default: the download is built with `kestrova build` and its +GUIDE lane read, and the
/// same guide stem is given to `kestrova cues detect`. The song runs at 120 BPM in 4/4 (half
/// a second a beat): the guide counts in from 0 s, announces the verse (beat 8) at 2 s and the
/// chorus (beat 72) at 34 s, and says more at the slots between, each mid-bar.
class GuideHearing : public ::testing::Test {
protected:
    static constexpr double kSeconds = 40;
    static constexpr double kRate = 44100;
    /// Mid-bar, four seconds apart, clear of every count and announcement.
    static constexpr double kSlots[] = {7.25, 11.25, 15.25, 19.25, 23.25, 27.25, 31.25};

    void SetUp() override
    {
        const auto install = test::kestrova("packs install --user-library " + test::q(userLibrary()));
        ASSERT_EQ(install.exitCode, 0) << install.err;
        ASSERT_TRUE(fs::is_directory(voice()));
    }

    fs::path userLibrary() const { return dir / "User Library"; }
    fs::path voice() const { return userLibrary() / "SelvyCore/Guide Samples/Stock/English/MAIN"; }
    fs::path recording(const std::string& cue) const
    {
        const fs::path file = voice() / (cue + ".wav");
        EXPECT_TRUE(fs::exists(file)) << file;
        return file;
    }

    /// The count-in and the two announcements, then `said` (seconds, recording).
    std::vector<std::pair<double, fs::path>> song(const std::vector<std::pair<double, fs::path>>& said) const
    {
        std::vector<std::pair<double, fs::path>> all = {{0, recording("ONE")},   {1, recording("TWO")},   {2, recording("VERSE")},
                                                        {2.5, recording("TWO")}, {3, recording("THREE")}, {3.5, recording("FOUR")},
                                                        {34, recording("CHORUS")}};
        all.insert(all.end(), said.begin(), said.end());
        return all;
    }

    /// A download whose guide stem is `guide`; answers the stem's path.
    fs::path download(const std::string& title, const fixtures::Signal& guide)
    {
        fixtures::DownloadSpec spec;
        spec.folderName = title + " - Test Band - C - 120 BPM";
        spec.tempoEvents = {{-63072000, 120}};
        spec.meterEvents = {{-63072000, 201}};
        spec.locators = {{8, "Verse"}, {72, "Chorus"}};
        spec.stems = {{"Click.wav", fixtures::FixtureStem::Sound::clicks, 0},
                      {"Guide.wav", fixtures::FixtureStem::Sound::silence, 0},
                      {"Bass.wav", fixtures::FixtureStem::Sound::tone, 55}};
        spec.playedFiles = {"Click.wav", "Guide.wav", "Bass.wav"};
        spec.seconds = kSeconds;
        spec.finderLitter = false;
        m_download = fixtures::writeDownload(dir / "Downloads", spec);
        fixtures::writeAudio(m_download.stems / "Guide.wav", guide);
        return m_download.stems / "Guide.wav";
    }

    /// The +GUIDE lane of the download built as a musician builds it.
    std::vector<liveset::TimedName> lane()
    {
        const auto built = test::kestrova("build " + test::q(m_download.folder) + " --library " + test::q(dir / "Library") +
                                          " --user-library " + test::q(userLibrary()));
        EXPECT_EQ(built.exitCode, 0) << built.err;
        if (built.exitCode != 0) return {};
        const ALSDocument document = ALSDocument::load(nlohmann::json::parse(built.out)["set"].get<std::string>());
        fs::remove_all(dir / "Library");  // the next build of the title starts afresh
        return liveset::clipsOnTrack(document.root(), "+GUIDE");
    }

    /// What `kestrova cues detect` hears in the stem: (seconds, name).
    std::vector<std::pair<double, std::string>> detected(const fs::path& guide) const
    {
        const auto result = test::kestrova("cues detect " + test::q(guide) + " --user-library " + test::q(userLibrary()));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::pair<double, std::string>> heard;
        if (result.exitCode == 0)
            for (const auto& cue : nlohmann::json::parse(result.out)) heard.emplace_back(cue["seconds"].get<double>(), cue["name"]);
        return heard;
    }

    test::TempDir dir;
    fixtures::Download m_download;
};

/// espeak-ng saying `words` in `voice` at `speed` words a minute, silence trimmed, written
/// beside the test; absent when espeak-ng is not installed.
std::optional<fs::path> said(const fs::path& folder, const std::string& words, const std::string& voice, int speed)
{
    fs::create_directories(folder);
    const fs::path raw = folder / "raw.wav";
    if (test::run("espeak-ng -v " + test::shellQuote(voice) + " -s " + std::to_string(speed) + " -w " + test::q(raw) + " " +
                  test::shellQuote(words))
            .exitCode != 0)
        return std::nullopt;
    const auto samples = cues::detail::readFirstChannelAt(raw, 44100);
    if (!samples) return std::nullopt;
    const fs::path file = folder / (words + " " + voice + ".wav");
    test::writeWav(file, GuideCueMatcher::trimSilence(*samples), 44100);
    return file;
}

bool isCountOrAnnouncement(const std::string& name)
{
    static const std::set<std::string> placed = {"ONE", "TWO", "THREE", "FOUR", "VERSE", "CHORUS"};
    return placed.count(name) > 0;
}

/// Whether `list` has a cue of `cue`'s name within a beat of it.
bool within(const std::vector<liveset::TimedName>& list, const liveset::TimedName& cue)
{
    return std::any_of(list.begin(), list.end(), [&](const liveset::TimedName& other) {
        return other.name == cue.name && std::fabs(other.beat.beats() - cue.beat.beats()) <= 1;
    });
}

/// Pink noise (Paul Kellet's filter over white noise), the same every run.
std::vector<float> pinkNoise(size_t count)
{
    std::mt19937 random(20260);
    std::normal_distribution<double> white(0, 1);
    std::vector<float> noise(count);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& value : noise) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        value = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        b6 = w * 0.115926;
    }
    return noise;
}

/// Adds pink noise `db` under the power of the guide's spoken stretches.
void addNoiseUnder(fixtures::Signal& guide, double db)
{
    double speech = 0;
    size_t spoken = 0;
    for (const float value : guide.samples)
        if (value != 0) speech += static_cast<double>(value) * value, ++spoken;
    const std::vector<float> noise = pinkNoise(guide.samples.size());
    double power = 0;
    for (const float value : noise) power += static_cast<double>(value) * value;
    const double gain = std::sqrt(speech / static_cast<double>(std::max<size_t>(spoken, 1)) / std::pow(10, db / 10) /
                                  (power / static_cast<double>(noise.size())));
    for (size_t i = 0; i < guide.samples.size(); ++i) guide.samples[i] += static_cast<float>(gain * noise[i]);
}

}  // namespace

TEST_F(GuideHearing, WordsThatNameNoCueAreHeardAlikeByTheBuildAndCuesDetect)
{
    // Everyday words a guide voice or a leader says, by the stock family's own voice and by
    // another. A recording fits speech in its own voice by colour, so in the stock voice some
    // of these words score 0.85 or more as KICK, KEYS, HOLD or BUILD and are cues; what the
    // lane places of them is what cues detect hears, and another voice's words are no cue.
    const std::vector<std::string> words = {"everybody sing", "thank you", "believe", "right here", "let it ring", "bring it home", "welcome"};
    for (const auto& [voice, speed] : std::vector<std::pair<std::string, int>>{{"en-us+f3", 150}, {"en-us+m3", 135}}) {
        std::vector<std::pair<double, fs::path>> extra;
        for (size_t i = 0; i < words.size(); ++i) {
            const auto file = said(dir / "words", words[i], voice, speed);
            if (!file) GTEST_SKIP() << "espeak-ng is not installed";
            extra.emplace_back(kSlots[i], *file);
        }
        const fs::path guide = download("Words " + voice.substr(6), fixtures::spoken(kSeconds, song(extra), kRate, 1));

        // Each cue on a word, by the word it lies on (the lane starts a cue where its word
        // starts, cues detect where the recording fits best) and its name; two beats a second.
        const auto onWord = [](double seconds) -> std::optional<size_t> {
            for (size_t i = 0; i < std::size(kSlots); ++i)
                if (seconds > kSlots[i] - 0.3 && seconds < kSlots[i] + 2) return i;
            return std::nullopt;
        };
        std::set<std::pair<size_t, std::string>> placed;
        for (const liveset::TimedName& cue : lane())
            if (const auto word = onWord(cue.beat.beats() / 2); word && !isCountOrAnnouncement(cue.name)) placed.insert({*word, cue.name});
        std::set<std::pair<size_t, std::string>> heard;
        for (const auto& [seconds, name] : detected(guide))
            if (const auto word = onWord(seconds)) heard.insert({*word, name});
        EXPECT_EQ(placed, heard) << voice << ": the lane's cues on the words (left) and those cues detect hears (right)";
        if (voice != "en-us+f3") {
            EXPECT_TRUE(placed.empty()) << voice << ": " << ::testing::PrintToString(placed);
        }
    }
}

TEST_F(GuideHearing, AWordScoringUnderTheThresholdGivesNoCueAndTheThresholdAloneDecides)
{
    // The stock voice saying "last dance" fits its BASS recording at about 0.82: under the
    // default threshold it is no cue in the built lane nor to cues detect, and a musician who
    // asks for 0.8 hears it as BASS: the score alone decides.
    const auto file = said(dir / "words", "last dance", "en-us+f3", 150);
    if (!file) GTEST_SKIP() << "espeak-ng is not installed";
    const fs::path guide = download("Last Dance", fixtures::spoken(kSeconds, song({{kSlots[2], *file}}), kRate, 1));

    for (const liveset::TimedName& cue : lane()) EXPECT_NE(cue.name, "BASS") << "at beat " << cue.beat.beats();
    for (const auto& [seconds, name] : detected(guide)) EXPECT_NE(name, "BASS") << "at " << seconds << " s";

    const auto lower = test::kestrova("cues detect " + test::q(guide) + " --user-library " + test::q(userLibrary()) + " --threshold 0.8");
    ASSERT_EQ(lower.exitCode, 0) << lower.err;
    bool bass = false;
    for (const auto& cue : nlohmann::json::parse(lower.out))
        if (cue["name"] == "BASS" && cue["seconds"].get<double>() > kSlots[2] - 0.3 && cue["seconds"].get<double>() < kSlots[2] + 1) {
            bass = true;
            EXPECT_LT(cue["score"].get<double>(), 0.85);
        }
    EXPECT_TRUE(bass) << lower.out;
}

TEST_F(GuideHearing, TheBuildPlacesThePerformanceCuesCuesDetectHearsUnderNoise)
{
    // The stock voice's own performance cues with pink noise 10 dB under the speech: they
    // score 0.83 to 0.89 here, most under the threshold, and the build must hear the guide as
    // the command line does, keeping the same ones.
    const std::vector<std::string> cues = {"ALL IN", "DRUMS IN", "LAST TIME", "BUILD", "HITS", "BREAKDOWN", "KEY CHANGE UP"};
    std::vector<std::pair<double, fs::path>> extra;
    for (size_t i = 0; i < cues.size(); ++i) extra.emplace_back(kSlots[i], recording(cues[i]));
    fixtures::Signal guide = fixtures::spoken(kSeconds, song(extra), kRate, 1);
    addNoiseUnder(guide, 10);
    const fs::path stem = download("Noisy Guide", guide);

    // Each cue at its beat (two beats a second), as the command line hears it and as the lane has it.
    std::vector<liveset::TimedName> heard;
    for (const auto& [seconds, name] : detected(stem))
        if (std::find(cues.begin(), cues.end(), name) != cues.end()) heard.push_back({music::BeatPosition::fromBeats(seconds * 2), name});
    std::vector<liveset::TimedName> placed;
    for (const liveset::TimedName& cue : lane())
        if (std::find(cues.begin(), cues.end(), cue.name) != cues.end()) placed.push_back(cue);
    for (const liveset::TimedName& cue : heard) EXPECT_TRUE(within(placed, cue)) << "the lane lacks " << cue.name << " at beat " << cue.beat.beats();
    for (const liveset::TimedName& cue : placed) EXPECT_TRUE(within(heard, cue)) << "cues detect did not hear " << cue.name << " at beat " << cue.beat.beats();
    EXPECT_FALSE(heard.empty()) << "one of the stock voice's own cues is still heard under this noise";
}

}  // namespace selvy
