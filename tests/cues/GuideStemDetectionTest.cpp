// Whole-stem cue detection on guide stems built at known times over noise and music.
#include "cues/CueAudioFixtures.h"
#include "cues/GuideCueMatcher.h"
#include "cues/GuideSpeechCues.h"
#include "cues/SphinxGuideTranscriber.h"
#include "foundation/Resources.h"
#include "cuenames/CueNames.h"
#include "packs/GuidePackIndex.h"
#include "packs/ZipArchive.h"
#include "cues/GuideCueScan.h"
#include "cues/detail/AudioInput.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace selvy {
namespace {

struct Score {
    size_t found = 0;
    size_t falseCues = 0;
};

// A placed cue is found when a kept detection of its name (or of another spelling of the same
// cue, such as EXHORTAION for EXHORTATION) starts within 20 ms of it; every kept detection that
// finds no placed cue is a false cue.
Score score(const std::vector<test::PlacedCue>& placed, const std::vector<GuideCueDetection>& kept)
{
    Score result;
    std::vector<bool> used(kept.size(), false);
    for (const auto& cue : placed) {
        for (size_t i = 0; i < kept.size(); ++i) {
            const bool sameCue = cuenames::cueAlias(kept[i].name) == cuenames::cueAlias(cue.name);
            if (!used[i] && sameCue && std::fabs(kept[i].seconds - cue.seconds) <= 0.020) {
                used[i] = true;
                ++result.found;
                break;
            }
        }
    }
    for (const bool wasUsed : used) result.falseCues += wasUsed ? 0 : 1;
    return result;
}

class GuideStemDetection : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir();
        s_cues = new std::vector<test::CueSound>(test::distinctCues(44100));
        s_files = new std::vector<GuideCueMatcher::CueFile>();
        for (const auto& cue : *s_cues) {
            const auto file = *s_dir / ("English Female - " + cue.name + ".wav");
            test::writeWav(file, cue.samples, 44100);
            s_files->push_back({cue.name, file});
        }
    }
    static void TearDownTestSuite()
    {
        delete s_files;
        delete s_cues;
        delete s_dir;
    }

    /// The matches a build takes as cues: by score, none within 0.6 s of a stronger one.
    static std::vector<GuideCueDetection> detectAndSelect(const std::filesystem::path& guide)
    {
        return GuideCueScan::acceptedByScore(GuideCueMatcher::detect(guide, *s_files, 0.85f, 0.5), 0.85f);
    }

    static test::TempDir* s_dir;
    static std::vector<test::CueSound>* s_cues;
    static std::vector<GuideCueMatcher::CueFile>* s_files;
};

test::TempDir* GuideStemDetection::s_dir = nullptr;
std::vector<test::CueSound>* GuideStemDetection::s_cues = nullptr;
std::vector<GuideCueMatcher::CueFile>* GuideStemDetection::s_files = nullptr;

TEST_F(GuideStemDetection, FindsNearlyEveryCueOfAFiveMinuteStemWithItsName)
{
    const test::GuideMix mix;  // five minutes, noise, a chord bed and ±6 dB gain changes
    const auto guide = *s_dir / "guide.wav";
    const auto placed = test::writeGuideStem(guide, *s_cues, mix);
    ASSERT_GE(placed.size(), 40u);
    const auto kept = detectAndSelect(guide);
    const Score result = score(placed, kept);
    EXPECT_GE(static_cast<double>(result.found), 0.98 * static_cast<double>(placed.size()))
        << result.found << " of " << placed.size();
    EXPECT_LE(result.falseCues, 1u);
    RecordProperty("found", std::to_string(result.found) + " of " + std::to_string(placed.size()));
}

TEST_F(GuideStemDetection, LouderMusicAndQuieterCuesStillFindMostCues)
{
    test::GuideMix mix;
    mix.seconds = 120;
    mix.musicLevel = 0.02;
    mix.gainSpreadDb = 9;
    mix.seed = 11;
    const auto guide = *s_dir / "busy.wav";
    const auto placed = test::writeGuideStem(guide, *s_cues, mix);
    const auto kept = detectAndSelect(guide);
    const Score result = score(placed, kept);
    EXPECT_GE(static_cast<double>(result.found), 0.85 * static_cast<double>(placed.size()))
        << result.found << " of " << placed.size();
    EXPECT_LE(result.falseCues, 1u);
}

TEST_F(GuideStemDetection, SpeechPathHearsMostSpokenCuesWithinAThirdOfASecond)
{
    if (!test::speak("verse", 16000)) GTEST_SKIP() << "espeak-ng is not installed";
    if (!std::filesystem::is_directory(SphinxGuideTranscriber::Options{}.modelFolder)) GTEST_SKIP() << "no PocketSphinx model";
    test::GuideMix mix;
    mix.seconds = 150;
    mix.seed = 3;
    const auto guide = *s_dir / "spoken.wav";
    const auto placed = test::writeGuideStem(guide, *s_cues, mix);
    std::vector<std::string> vocabulary;
    for (const auto& cue : *s_cues) vocabulary.push_back(cue.name);
    const auto words = SphinxGuideTranscriber("en_US").transcribe(guide, vocabulary);
    ASSERT_TRUE(words.has_value());
    const auto heard = GuideSpeechCues::cues(*words, {vocabulary.begin(), vocabulary.end()}, 3.0, false, "en");
    size_t found = 0;
    std::vector<bool> used(heard.size(), false);
    for (const auto& cue : placed) {
        for (size_t i = 0; i < heard.size(); ++i) {
            if (!used[i] && heard[i].name == cue.name && std::fabs(heard[i].seconds - cue.seconds) <= 0.3) {
                used[i] = true;
                ++found;
                break;
            }
        }
    }
    RecordProperty("heard", std::to_string(found) + " of " + std::to_string(placed.size()));
    EXPECT_GE(static_cast<double>(found), 0.75 * static_cast<double>(placed.size())) << found << " of " << placed.size();
}

TEST(GuideStemDetectionStock, FindsTheStockVoiceCuesOfFiveMinuteStems)
{
    const auto archive = Resources::url("GuidePacks", "zip");
    if (!archive) GTEST_SKIP() << "the stock guide pack is not built";
    test::TempDir dir;
    ZipArchive::extract(*archive, dir / "Guide Samples");
    const auto pack = GuidePackIndex::build(dir / "Guide Samples");
    ASSERT_TRUE(pack.has_value());
    // The stock recordings of performance cues: the cues a build listens for.
    std::vector<GuidePack::NamedFile> references;
    for (const auto& reference : pack->cueList("Stock/English"))
        if (cuenames::perfCueNames().contains(reference.name)) references.push_back(reference);
    ASSERT_GE(references.size(), 25u);

    // The stock recordings as cue sounds, from their first sample above 3 % of the peak at
    // 16 kHz: where the matcher hears a cue begin.
    std::vector<test::CueSound> sounds;
    for (const auto& reference : references) {
        const auto heard = GuideCueMatcher::loadMono16k(reference.url);
        auto samples = cues::detail::readFirstChannelAt(reference.url, 44100);
        ASSERT_TRUE(heard && samples) << reference.url;
        float peak = 0;
        for (const float v : *heard) peak = std::max(peak, std::fabs(v));
        const auto first = std::find_if(heard->begin(), heard->end(), [&](float v) { return std::fabs(v) > 0.03f * peak; });
        const auto skip = static_cast<size_t>(static_cast<double>(first - heard->begin()) / 16000 * 44100);
        samples->erase(samples->begin(), samples->begin() + static_cast<std::ptrdiff_t>(std::min(skip, samples->size())));
        sounds.push_back({reference.name, std::move(*samples)});
    }
    // Three five-minute stems, so one unlucky stem neither hides nor decides the rate.
    size_t placedCount = 0;
    Score total;
    for (const unsigned seed : {1u, 2u, 3u}) {
        test::GuideMix mix;
        mix.seed = seed;
        const auto placed = test::writeGuideStem(dir / "guide.wav", sounds, mix);
        ASSERT_GE(placed.size(), 40u);
        const Score result = score(placed, GuideCueScan::audioCues(dir / "guide.wav", references, "Stock/English"));
        placedCount += placed.size();
        total.found += result.found;
        total.falseCues += result.falseCues;
    }
    // What the matcher at 0.85 with the strongest match taken first gives on these stems (190
    // of 197 found, 15 false): a guard against it getting worse, not a target.
    EXPECT_GE(static_cast<double>(total.found), 0.95 * static_cast<double>(placedCount)) << total.found << " of " << placedCount;
    EXPECT_LE(total.falseCues, 18u);
    RecordProperty("found", std::to_string(total.found) + " of " + std::to_string(placedCount));
    RecordProperty("false", std::to_string(total.falseCues));
}

/// What plays under one spoken cue: light pink noise, a steady 110 Hz hum, or both.
struct UnderCue {
    std::string label;
    bool noise = false;
    bool hum = false;
};

void PrintTo(const UnderCue& c, std::ostream* out) { *out << c.label; }

class StockCueUnder : public ::testing::TestWithParam<UnderCue> {};

// A stock recording alone in a four-second stereo guide, the voice about 20 dB above what
// plays under it: a performance cue is heard once, as itself; a numbered section gives no cue
// at all (the song's sections place those), neither as itself nor as the count at its end.
TEST_P(StockCueUnder, APerformanceCueIsHeardOnceAsItselfAndANumberedSectionNotAtAll)
{
    const auto archive = Resources::url("GuidePacks", "zip");
    if (!archive) GTEST_SKIP() << "the stock guide pack is not built";
    if (test::run("sox --version").exitCode != 0) GTEST_SKIP() << "sox is not installed";
    const UnderCue& c = GetParam();
    test::TempDir dir;
    ZipArchive::extract(*archive, dir / "Guide Samples");
    const auto pack = GuidePackIndex::build(dir / "Guide Samples");
    ASSERT_TRUE(pack.has_value());
    const auto references = pack->cueList("Stock/English");
    for (const std::string said : {"KEY CHANGE UP", "VERSE 2"}) {
        SCOPED_TRACE(said);
        const auto recording = std::find_if(references.begin(), references.end(), [&](const auto& r) { return r.name == said; });
        ASSERT_NE(recording, references.end());

        constexpr double rate = 44100;
        constexpr double start = 1.0;
        const auto voice = cues::detail::readFirstChannelAt(recording->url, rate);
        ASSERT_TRUE(voice);
        std::vector<float> mono(static_cast<size_t>(4 * rate), 0.0f);
        for (size_t i = 0; i < voice->size() && i + static_cast<size_t>(start * rate) < mono.size(); ++i)
            mono[i + static_cast<size_t>(start * rate)] = 0.68f * (*voice)[i];
        // sox's own noise and hum, made repeatable, as a user would mix them.
        const auto add = [&](const std::string& synth) {
            const std::filesystem::path file = dir / "under.wav";
            ASSERT_EQ(test::run("sox -R -n -r 44100 -c 1 " + test::shellQuote(file.string()) + " synth 4 " + synth).exitCode, 0);
            const auto under = cues::detail::readFirstChannelAt(file, rate);
            ASSERT_TRUE(under);
            for (size_t i = 0; i < std::min(mono.size(), under->size()); ++i) mono[i] += (*under)[i];
        };
        if (c.noise) add("pinknoise vol 0.03");
        if (c.hum) add("sine 110 vol 0.03");
        std::vector<float> stereo;
        for (const float v : mono) stereo.insert(stereo.end(), {v, v});
        test::writeWav(dir / "guide.wav", stereo, rate, 2);

        const std::vector<GuideCueDetection> heard = GuideCueScan::audioCues(dir / "guide.wav", references, "Stock/English");
        std::vector<std::string> names;
        for (const GuideCueDetection& cue : heard) names.push_back(cue.name + " at " + std::to_string(cue.seconds));
        if (said == "VERSE 2") {
            EXPECT_TRUE(heard.empty()) << ::testing::PrintToString(names);
            continue;
        }
        ASSERT_EQ(heard.size(), 1u) << ::testing::PrintToString(names);
        EXPECT_EQ(heard.front().name, said);
        EXPECT_NEAR(heard.front().seconds, start, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Mixes, StockCueUnder,
                         ::testing::Values(UnderCue{"light noise", true, false}, UnderCue{"hum", false, true},
                                           UnderCue{"noise and hum", true, true}),
                         test::LabelName{});

TEST_F(GuideStemDetection, SilentGuideYieldsNoDetections)
{
    const auto guide = *s_dir / "silent.wav";
    test::writeWav(guide, std::vector<float>(44100 * 20 * 2, 0.0f), 44100, 2);
    const auto detections = GuideCueMatcher::detect(guide, *s_files, 0.85f, 0.5);
    EXPECT_TRUE(detections.empty());
    for (const auto& detection : GuideCueMatcher::detect(guide, *s_files, -1.0f, 0.5)) ASSERT_FALSE(std::isnan(detection.score));
}

}  // namespace
}  // namespace selvy
