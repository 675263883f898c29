#include "cues/CueAudioFixtures.h"
#include "cues/GuideSpeechCues.h"
#include "cues/GuideTranscriber.h"
#include "cues/SphinxGuideTranscriber.h"
#include "support/TestSupport.h"

#include <cmath>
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

class OverrideGuard {
public:
    ~OverrideGuard() { GuideTranscriberFactory::setOverride({}); }
};

bool haveModel() { return std::filesystem::is_directory(SphinxGuideTranscriber::Options{}.modelFolder / "en-us"); }

TEST(GuideTranscriberFactory, FallsBackToTheBuiltInRecognizerForTheLocale)
{
    OverrideGuard guard;
    auto made = GuideTranscriberFactory::make("en_US");
    auto* sphinx = dynamic_cast<SphinxGuideTranscriber*>(made.get());
    ASSERT_NE(sphinx, nullptr);
    EXPECT_EQ(sphinx->locale(), "en_US");

    GuideTranscriberFactory::setOverride([] { return std::unique_ptr<GuideTranscriber>(); });
    made = GuideTranscriberFactory::make("en_GB");
    sphinx = dynamic_cast<SphinxGuideTranscriber*>(made.get());
    ASSERT_NE(sphinx, nullptr);
    EXPECT_EQ(sphinx->locale(), "en_GB");

    GuideTranscriberFactory::setOverride([] { return std::make_unique<FixedTranscriber>(); });
    made = GuideTranscriberFactory::make("fr_FR");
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

}  // namespace
}  // namespace selvy
