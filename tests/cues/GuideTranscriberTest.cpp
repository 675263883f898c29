#include "cues/CueAudioFixtures.h"
#include "cues/GuideSpeechCues.h"
#include "cues/GuideTranscriber.h"
#include "cues/SphinxGuideTranscriber.h"
#include "foundation/Executor.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <gtest/gtest.h>

namespace selvy {
namespace {

class FixedTranscriber : public GuideTranscriber {
public:
    std::optional<std::vector<SpokenToken>> transcribe(const std::filesystem::path&, const std::vector<std::string>&) override
    {
        return std::vector<SpokenToken>{{"verse", 1.0}};
    }
};

bool haveModel() { return std::filesystem::is_directory(SphinxGuideTranscriber::Options{}.modelFolder / "en-us"); }

TEST(GuideTranscriberFactory, FallsBackToTheBuiltInRecognizerForTheLocale)
{
    auto made = GuideTranscriberFactory::make("en_US");
    auto* sphinx = dynamic_cast<SphinxGuideTranscriber*>(made.get());
    ASSERT_NE(sphinx, nullptr);
    EXPECT_EQ(sphinx->locale(), "en_US");

    made = GuideTranscriberFactory::make("en_GB", [] { return std::unique_ptr<GuideTranscriber>(); });
    sphinx = dynamic_cast<SphinxGuideTranscriber*>(made.get());
    ASSERT_NE(sphinx, nullptr);
    EXPECT_EQ(sphinx->locale(), "en_GB");

    made = GuideTranscriberFactory::make("fr_FR", [] { return std::make_unique<FixedTranscriber>(); });
    EXPECT_NE(dynamic_cast<FixedTranscriber*>(made.get()), nullptr);
}

TEST(SphinxGuideTranscriber, SpeaksCueNamesAsGrammarWords)
{
    EXPECT_EQ(SphinxGuideTranscriber::spokenWords("VERSE 2"), (std::vector<std::string>{"verse", "two"}));
    EXPECT_EQ(SphinxGuideTranscriber::spokenWords("PRE-CHORUS"), (std::vector<std::string>{"pre", "chorus"}));
    EXPECT_EQ(SphinxGuideTranscriber::spokenWords("COUNTIN 6/8"), (std::vector<std::string>{"countin", "six", "eight"}));
    EXPECT_EQ(SphinxGuideTranscriber::spokenWords(" - "), std::vector<std::string>{});
    EXPECT_EQ(SphinxGuideTranscriber::grammar({{"verse"}, {"drums", "in"}}),
              "#JSGF V1.0;\ngrammar cues;\npublic <utterance> = <cue>+;\n<cue> = verse | drums in;\n");
    EXPECT_EQ(SphinxGuideTranscriber::grammar({{"verse"}, {"two_three"}}, {1, 1e-10}),
              "#JSGF V1.0;\ngrammar cues;\npublic <utterance> = <cue>+;\n<cue> = /1/ verse | /1e-10/ two_three;\n");
}

TEST(SphinxGuideTranscriber, AnswersNothingWhenItCannotListen)
{
    test::TempDir dir;
    test::writeWav(dir / "guide.wav", test::syntheticCue(1, 16000), 16000);
    EXPECT_FALSE(SphinxGuideTranscriber("fr_FR").transcribe(dir / "guide.wav", {"VERSE"}).has_value());
    EXPECT_FALSE(SphinxGuideTranscriber("en_US", {dir / "no model", {}}).transcribe(dir / "guide.wav", {"VERSE"}).has_value());
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    test::writeBytes(dir / "broken.wav", "not audio");
    EXPECT_FALSE(SphinxGuideTranscriber("en_US").transcribe(dir / "broken.wav", {"VERSE"}).has_value());
}

TEST(SphinxGuideTranscriber, AStalledRecognizerTimesOut)
{
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    test::TempDir dir;
    test::writeWav(dir / "guide.wav", test::syntheticCue(2, 16000), 16000);
    SphinxGuideTranscriber::Options options;
    options.timeoutSeconds = 0;
    EXPECT_FALSE(SphinxGuideTranscriber("en_US", options).transcribe(dir / "guide.wav", {"VERSE"}).has_value());
}

TEST(SphinxGuideTranscriber, SilenceGivesNoWords)
{
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    test::TempDir dir;
    test::writeWav(dir / "silent.wav", std::vector<float>(16000 * 2, 0.0f), 16000);
    const auto words = SphinxGuideTranscriber("en_US").transcribe(dir / "silent.wav", {"VERSE"});
    ASSERT_TRUE(words.has_value());
    EXPECT_TRUE(words->empty());
}

// A guide of spoken cues at known onsets, with white noise at `snrDb` below the speech's
// power over its spoken stretches (none when absent).
struct SpokenGuide {
    std::vector<float> samples;
    std::vector<std::pair<std::string, double>> script;
};
std::optional<SpokenGuide> spokenGuide(double seconds, const std::vector<std::pair<std::string, double>>& script,
                                       std::optional<double> snrDb)
{
    SpokenGuide guide{std::vector<float>(static_cast<size_t>(44100 * seconds), 0.0f), script};
    double power = 0;
    size_t spoken = 0;
    for (const auto& [text, at] : script) {
        const auto words = test::speak(text, 44100);
        if (!words) return std::nullopt;
        const auto offset = static_cast<size_t>(at * 44100);
        for (size_t i = 0; i < words->size(); ++i) {
            guide.samples[offset + i] += 0.5f * (*words)[i];
            power += 0.25 * (*words)[i] * (*words)[i];
        }
        spoken += words->size();
    }
    if (snrDb) {
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.0f, static_cast<float>(std::sqrt(power / static_cast<double>(spoken) /
                                                                                 std::pow(10.0, *snrDb / 10))));
        for (auto& sample : guide.samples) sample += noise(rng);
    }
    return guide;
}

// What the recognizer hears in a 44.1 kHz guide with the cue vocabulary, and the same words
// with their times on one line for failure messages; none when it cannot listen.
struct Hearing {
    std::vector<SpokenToken> words;
    std::string heard;
};
std::optional<Hearing> hear(const std::vector<float>& samples, const std::vector<std::string>& vocabulary)
{
    test::TempDir dir;
    test::writeWav(dir / "guide.wav", samples, 44100);
    auto words = SphinxGuideTranscriber("en_US").transcribe(dir / "guide.wav", vocabulary);
    if (!words) return std::nullopt;
    Hearing out{std::move(*words), {}};
    for (const auto& word : out.words) out.heard += word.text + "@" + std::to_string(word.start) + " ";
    return out;
}

TEST(SphinxGuideTranscriber, HearsSpokenCuesAtTheirTimes)
{
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const std::vector<std::pair<std::string, double>> script = {
        {"outro", 1.0}, {"turnaround", 4.0}, {"guitar in", 7.0}, {"last time", 10.0}};
    std::vector<float> guide(static_cast<size_t>(44100 * 13), 0.0f);
    for (const auto& [text, at] : script) {
        const auto spoken = test::speak(text, 44100);
        if (!spoken) GTEST_SKIP() << "espeak-ng is not installed";
        const auto offset = static_cast<size_t>(at * 44100);
        for (size_t i = 0; i < spoken->size(); ++i) guide[offset + i] += 0.5f * (*spoken)[i];
    }
    test::TempDir dir;
    test::writeWav(dir / "guide.wav", guide, 44100);
    const std::vector<std::string> vocabulary = {"OUTRO", "TURNAROUND", "GUITAR IN", "LAST TIME", "VERSE", "CHORUS"};
    const auto words = SphinxGuideTranscriber("en_US").transcribe(dir / "guide.wav", vocabulary);
    ASSERT_TRUE(words.has_value());
    const auto found = GuideSpeechCues::cues(*words, {vocabulary.begin(), vocabulary.end()}, 3.0, false, "en");
    std::string heard;
    for (const auto& word : *words) heard += word.text + "@" + std::to_string(word.start) + " ";
    ASSERT_EQ(found.size(), script.size()) << heard;
    EXPECT_EQ(found[0].name, "OUTRO");  // a word the model's dictionary does not know
    EXPECT_EQ(found[3].name, "LAST TIME");
    for (size_t i = 0; i < script.size(); ++i) EXPECT_NEAR(found[i].seconds, script[i].second, 0.3) << found[i].name;
}

TEST(SphinxGuideTranscriber, ACountOnTheBeatAfterASectionStaysACount)
{
    // "chorus", then "two three four" on the beats at 80 BPM: the section is CHORUS, never CHORUS 2,
    // and the run of counts is not heard as a cue that sounds like it ("pre chorus").
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const auto guide = spokenGuide(6, {{"chorus", 1.0}, {"two", 1.75}, {"three", 2.5}, {"four", 3.25}}, std::nullopt);
    if (!guide) GTEST_SKIP() << "espeak-ng is not installed";
    const std::vector<std::string> vocabulary = {"CHORUS", "CHORUS 2", "PRE-CHORUS", "PRE-CHORUS 2", "VERSE"};
    const auto hearing = hear(guide->samples, vocabulary);
    ASSERT_TRUE(hearing.has_value());
    const auto& words = hearing->words;
    const std::string& heard = hearing->heard;
    const auto found = GuideSpeechCues::cues(words, {vocabulary.begin(), vocabulary.end()}, 3.0, false, "en");
    ASSERT_EQ(found.size(), 1u) << heard;
    EXPECT_EQ(found[0].name, "CHORUS") << heard;
    EXPECT_NEAR(found[0].seconds, 1.0, 0.05) << heard;
}

// A cue followed by counts on the beats, and what the guide must give for it: a count on
// the beat after a cue stays a count, and a cue's own number stays the cue's.
struct CueAndCounts {
    std::string label;
    std::vector<std::pair<std::string, double>> script;
    std::string section;
};
void PrintTo(const CueAndCounts& c, std::ostream* os) { *os << c.label; }

class NumbersAfterCues : public ::testing::TestWithParam<CueAndCounts> {};

TEST_P(NumbersAfterCues, ACountOnTheNextBeatIsNotTheCuesNumber)
{
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const auto& c = GetParam();
    const auto guide = spokenGuide(6, c.script, std::nullopt);
    if (!guide) GTEST_SKIP() << "espeak-ng is not installed";
    const std::vector<std::string> vocabulary = {"TAG", "TAG 2", "BRIDGE", "BRIDGE 2", "VERSE", "CHORUS"};
    const auto hearing = hear(guide->samples, vocabulary);
    ASSERT_TRUE(hearing.has_value());
    const auto& words = hearing->words;
    const std::string& heard = hearing->heard;
    const auto found = GuideSpeechCues::cues(words, {vocabulary.begin(), vocabulary.end()}, 3.0, false, "en");
    // Only the cue matters here: a last count alone may be taken for a cue of this small
    // vocabulary.
    ASSERT_FALSE(found.empty()) << heard;
    EXPECT_EQ(found[0].name, c.section) << heard;
    EXPECT_NEAR(found[0].seconds, 1.0, 0.1) << heard;
}

INSTANTIATE_TEST_SUITE_P(
    SphinxGuideTranscriber, NumbersAfterCues,
    ::testing::Values(
        CueAndCounts{"CueThenTwoThreeFour", {{"tag", 1.0}, {"two", 1.6}, {"three", 2.2}, {"four", 2.8}}, "TAG"},
        CueAndCounts{"NumberedCueThenThreeFour", {{"bridge two", 1.0}, {"three", 2.2}, {"four", 2.8}}, "BRIDGE 2"},
        CueAndCounts{"NumberedCueThenTwoThreeFour",
                     {{"bridge two", 1.0}, {"two", 1.75}, {"three", 2.5}, {"four", 3.25}},
                     "BRIDGE 2"}),
    [](const ::testing::TestParamInfo<CueAndCounts>& param) { return param.param.label; });

struct GuideNoise {
    std::optional<double> snrDb;  ///< none: clean
};
void PrintTo(const GuideNoise& noise, std::ostream* os)
{
    *os << (noise.snrDb ? std::to_string(*noise.snrDb) + " dB SNR" : "clean");
}

class SpokenCueTimes : public ::testing::TestWithParam<GuideNoise> {};

TEST_P(SpokenCueTimes, WordsStartWhereTheyAreSaidAndInsideTheAudio)
{
    // The recognizer's silence detection once dropped frames of noisy guides, so words came
    // seconds late (past the end of the file); and every word came one phrase pad (40 ms) early.
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const auto guide = spokenGuide(
        24, {{"outro", 1.5}, {"last time", 6.0}, {"chorus", 11.5}, {"guitar in", 17.0}, {"outro", 22.6}}, GetParam().snrDb);
    if (!guide) GTEST_SKIP() << "espeak-ng is not installed";
    const std::vector<std::string> vocabulary = {"OUTRO", "TURNAROUND", "GUITAR IN", "LAST TIME", "VERSE", "CHORUS"};
    const auto hearing = hear(guide->samples, vocabulary);
    ASSERT_TRUE(hearing.has_value());
    const auto& words = hearing->words;
    const std::string& heard = hearing->heard;
    for (const auto& word : words) {
        EXPECT_GE(word.start, 0.0) << heard;
        EXPECT_LT(word.start, 24.0) << heard;
    }
    const auto found = GuideSpeechCues::cues(words, {vocabulary.begin(), vocabulary.end()}, 3.0, false, "en");
    ASSERT_EQ(found.size(), guide->script.size()) << heard;
    const double tolerance = GetParam().snrDb ? 0.05 : 0.025;
    for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i].seconds, guide->script[i].second, tolerance) << heard;
}

INSTANTIATE_TEST_SUITE_P(SphinxGuideTranscriber, SpokenCueTimes, ::testing::Values(GuideNoise{}, GuideNoise{15.0}),
                         [](const ::testing::TestParamInfo<GuideNoise>& param) {
                             const auto& snr = param.param.snrDb;
                             return snr ? "Noise" + std::to_string(static_cast<int>(*snr)) + "dB" : std::string("Clean");
                         });

}  // namespace

TEST(SphinxGuideTranscriber, AQuieterGuideGivesTheSameCues)
{
    // The recognizer starts from the guide's own mean cepstrum, so how loud the guide was
    // recorded does not change what it hears, from the first word on.
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const std::vector<std::pair<std::string, double>> script = {{"verse", 1.0},    {"chorus", 3.0}, {"bridge", 5.0},
                                                                {"last time", 7.0}, {"outro", 9.0},  {"drums in", 11.0}};
    const auto guide = spokenGuide(13, script, std::nullopt);
    if (!guide) GTEST_SKIP() << "espeak-ng is not installed";
    std::vector<float> quiet = guide->samples;
    for (auto& sample : quiet) sample *= 0.1f;  // 20 dB down
    test::TempDir dir;
    test::writeWav(dir / "loud.wav", guide->samples, 44100);
    test::writeWav(dir / "quiet.wav", quiet, 44100);
    const std::vector<std::string> vocabulary = {"VERSE", "CHORUS", "BRIDGE", "OUTRO", "LAST TIME", "DRUMS IN"};
    const std::set<std::string> names(vocabulary.begin(), vocabulary.end());
    const auto loud = SphinxGuideTranscriber("en_US").transcribe(dir / "loud.wav", vocabulary);
    const auto soft = SphinxGuideTranscriber("en_US").transcribe(dir / "quiet.wav", vocabulary);
    ASSERT_TRUE(loud.has_value());
    ASSERT_TRUE(soft.has_value());
    const auto loudCues = GuideSpeechCues::cues(*loud, names, 3.0, false, "en");
    const auto softCues = GuideSpeechCues::cues(*soft, names, 3.0, false, "en");
    ASSERT_EQ(loudCues.size(), softCues.size());
    for (size_t i = 0; i < loudCues.size(); ++i) {
        EXPECT_EQ(loudCues[i].name, softCues[i].name);
        EXPECT_NEAR(loudCues[i].seconds, softCues[i].seconds, 0.05) << loudCues[i].name;
    }
}

TEST(SphinxGuideTranscriber, ALongGuideGivesTheSameWordsOnAnExecutorAsOnTheCallingThread)
{
    // A long guide is decoded in runs at once; where the runs begin depends on the audio
    // alone, so the words do not depend on how the work is run. Every word ends after it
    // starts and inside the audio.
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const std::vector<std::string> names = {"verse", "chorus", "bridge", "outro", "last time", "drums in"};
    std::vector<std::pair<std::string, double>> script;
    for (size_t i = 0; i < 30; ++i) script.emplace_back(names[i % names.size()], 1.0 + 2.0 * static_cast<double>(i));
    const auto guide = spokenGuide(62, script, std::nullopt);
    if (!guide) GTEST_SKIP() << "espeak-ng is not installed";
    test::TempDir dir;
    test::writeWav(dir / "guide.wav", guide->samples, 44100);
    const std::vector<std::string> vocabulary = {"VERSE", "CHORUS", "BRIDGE", "OUTRO", "LAST TIME", "DRUMS IN"};
    const auto here = SphinxGuideTranscriber("en_US").transcribe(dir / "guide.wav", vocabulary);
    const ThreadExecutor threads;
    SphinxGuideTranscriber::Options options;
    options.executor = &threads;
    const auto there = SphinxGuideTranscriber("en_US", options).transcribe(dir / "guide.wav", vocabulary);
    ASSERT_TRUE(here.has_value());
    ASSERT_TRUE(there.has_value());
    EXPECT_EQ(*here, *there);
    EXPECT_GE(here->size(), script.size());
    for (const auto& word : *here) {
        ASSERT_TRUE(word.end.has_value()) << word.text;
        EXPECT_LE(word.start, *word.end) << word.text;
        EXPECT_LE(*word.end, 62.0) << word.text;
    }
}

TEST(SphinxGuideTranscriber, HearingAGuideTwiceLeavesNoFilesBehind)
{
    // A guide with ten seconds of words and more is heard twice: the second time through a
    // transform fitted to its voice. The dictionary, feature settings and transform written
    // for the recognizer are gone when the words come back, and the cues are heard where
    // they were said.
    if (!haveModel()) GTEST_SKIP() << "no PocketSphinx model";
    const std::vector<std::string> names = {"verse", "chorus", "bridge", "outro", "last time", "drums in"};
    std::vector<std::pair<std::string, double>> script;
    for (size_t i = 0; i < 24; ++i) script.emplace_back(names[i % names.size()], 1.0 + 2.0 * static_cast<double>(i));
    const auto guide = spokenGuide(50, script, std::nullopt);
    if (!guide) GTEST_SKIP() << "espeak-ng is not installed";
    test::TempDir dir;
    test::TempDir scratch;
    test::writeWav(dir / "guide.wav", guide->samples, 44100);
    const char* before = std::getenv("TMPDIR");
    const std::string previous = before ? before : "";
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    const std::vector<std::string> vocabulary = {"VERSE", "CHORUS", "BRIDGE", "OUTRO", "LAST TIME", "DRUMS IN"};
    const auto words = SphinxGuideTranscriber("en_US").transcribe(dir / "guide.wav", vocabulary);
    if (before) {
        ::setenv("TMPDIR", previous.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(words.has_value());
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
    const std::set<std::string> known(vocabulary.begin(), vocabulary.end());
    const auto cues = GuideSpeechCues::cues(*words, known, 1.0, false, "en");
    size_t found = 0;
    for (const auto& said : script) {
        const bool heard = std::any_of(cues.begin(), cues.end(), [&](const auto& cue) {
            return Text::lower(cue.name) == said.first && std::fabs(cue.seconds - said.second) < 0.2;
        });
        found += heard ? 1 : 0;
    }
    EXPECT_GE(found, script.size() * 9 / 10);
}

// A gated envelope of one loud word (windows 4 to 6) in a row of ten: the widening reaches
// the quiet windows that touch it, stops at a silent one or at noise below the weak floor,
// and never goes further than it is allowed.
TEST(SphinxGuideTranscriber, AWordKeepsItsQuietEdgesButNotTheNoiseBeyondThem)
{
    const std::vector<float> peaks = {0.01f, 0.05f, 0.05f, 0.05f, 1.0f, 1.0f, 1.0f, 0.05f, 0.001f, 0.05f};
    const std::vector<float> energy = {2.0f, 2.0f, 3.0f, 3.0f, 9.0f, 9.0f, 9.0f, 3.0f, 3.0f, 3.0f};
    const std::vector<float> gated = {0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 0, 0, 0};
    const float threshold = 0.06f;
    const float weakFloor = 2.5f;
    auto sounding = [&](const std::vector<float>& envelope) {
        std::string out;
        for (const float v : envelope) out += v > threshold ? '#' : '.';
        return out;
    };

    std::vector<float> envelope = gated;
    SphinxGuideTranscriber::widenIntoQuietEdges(envelope, peaks, energy, weakFloor, threshold, 5);
    // Window 1 is below the weak floor, window 8's peak is too faint: both stop the widening.
    EXPECT_EQ(sounding(envelope), "..######..");

    envelope = gated;
    SphinxGuideTranscriber::widenIntoQuietEdges(envelope, peaks, energy, weakFloor, threshold, 1);
    EXPECT_EQ(sounding(envelope), "...#####..");

    // Nothing to widen from: an envelope the gate silenced stays silent.
    envelope.assign(gated.size(), 0.0f);
    SphinxGuideTranscriber::widenIntoQuietEdges(envelope, peaks, energy, weakFloor, threshold, 5);
    EXPECT_EQ(sounding(envelope), "..........");
}

}  // namespace selvy
