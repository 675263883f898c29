#include "cues/CueAudioFixtures.h"
#include "cues/GuideSlicer.h"
#include "cues/detail/AudioInput.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <cstring>

namespace selvy {
namespace {

using GuideSlicer::Phrase;

// An envelope of `count` quiet windows with loud runs [from, to).
std::vector<float> envelopeWith(size_t count, const std::vector<std::pair<size_t, size_t>>& loud)
{
    std::vector<float> env(count, 0.001f);
    for (const auto& [from, to] : loud) {
        for (size_t i = from; i < to; ++i) env[i] = 1.0f;
    }
    return env;
}

void expectPhrases(const std::vector<Phrase>& actual, const std::vector<Phrase>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9) << i;
    }
}

TEST(GuideSlicer, QuietRunsLongerThanTheGapSplitPhrases)
{
    const GuideSlicer::Settings settings;
    // Hop 0.02 s: nine quiet windows stay inside one phrase, ten split it.
    expectPhrases(GuideSlicer::phrasesFromEnvelope(envelopeWith(100, {{10, 20}, {29, 40}}), 0.02, 2.0, settings),
                  {{0.16, 0.84}});
    expectPhrases(GuideSlicer::phrasesFromEnvelope(envelopeWith(100, {{10, 20}, {30, 40}}), 0.02, 2.0, settings),
                  {{0.16, 0.44}, {0.56, 0.84}});
}

TEST(GuideSlicer, PadsClampToTheFileAndShortPhrasesDrop)
{
    const GuideSlicer::Settings settings;
    // A lone loud window grows to 0.10 s with its pads and is dropped.
    EXPECT_TRUE(GuideSlicer::phrasesFromEnvelope(envelopeWith(100, {{50, 51}}), 0.02, 2.0, settings).empty());
    // A phrase from the first window starts at 0; one sounding at the end ends at the file's end.
    expectPhrases(GuideSlicer::phrasesFromEnvelope(envelopeWith(50, {{0, 10}, {45, 50}}), 0.02, 0.99, settings),
                  {{0.0, 0.24}, {0.86, 0.99}});
    // Still open after quiet windows at the end: it ends at the envelope's end.
    expectPhrases(GuideSlicer::phrasesFromEnvelope(envelopeWith(50, {{40, 45}}), 0.02, 1.2, settings), {{0.76, 1.04}});
}

TEST(GuideSlicer, SilenceHasNoPhrasesButAFaintSignalDoes)
{
    const GuideSlicer::Settings settings;
    EXPECT_TRUE(GuideSlicer::phrasesFromEnvelope(std::vector<float>(100, 0.0f), 0.02, 2.0, settings).empty());
    auto faint = envelopeWith(100, {{10, 30}});
    for (auto& value : faint) value *= 1e-6f;
    EXPECT_EQ(GuideSlicer::phrasesFromEnvelope(faint, 0.02, 2.0, settings).size(), 1u);
}

TEST(GuideSlicer, ReadsTheFirstChannelOfAFile)
{
    test::TempDir dir;
    const double rate = 44100;
    std::vector<float> stereo(static_cast<size_t>(rate * 3) * 2, 0.0f);
    // Speech-like burst from 1.0 to 1.5 s on the left, from 2.0 to 2.5 s on the right only.
    for (size_t i = static_cast<size_t>(rate); i < static_cast<size_t>(rate * 1.5); ++i) stereo[2 * i] = 0.5f * std::sin(0.1f * static_cast<float>(i));
    for (size_t i = static_cast<size_t>(rate * 2); i < static_cast<size_t>(rate * 2.5); ++i) stereo[2 * i + 1] = 0.5f;
    test::writeWav(dir / "guide.wav", stereo, rate, 2);
    const auto found = GuideSlicer::phrases(dir / "guide.wav");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].start, 0.96, 0.021);
    EXPECT_NEAR(found[0].end, 1.54, 0.021);
    test::writeBytes(dir / "broken.wav", "no audio");
    EXPECT_TRUE(GuideSlicer::phrases(dir / "broken.wav").empty());
}

TEST(GuideSlicer, ExportWritesTheRegionAsTwentyFourBitAtTheSourceRate)
{
    test::TempDir dir;
    const double rate = 22050;
    std::vector<float> stereo(static_cast<size_t>(rate) * 2 * 2);
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<float>(i % 200) / 400.0f;
    test::writeWav(dir / "source.wav", stereo, rate, 2);

    GuideSlicer::exportSlice(dir / "source.wav", 0.5, 0.75, dir / "cut.wav");
    const std::string bytes = test::readBytes(dir / "cut.wav");
    ASSERT_GE(bytes.size(), 44u);
    auto little = [&](size_t at, size_t size) {
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return value;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little(22, 2), 2u);       // channels
    EXPECT_EQ(little(24, 4), 22050u);   // rate
    EXPECT_EQ(little(34, 2), 24u);      // bits per sample
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(little(data + 4, 4), static_cast<uint32_t>(0.25 * rate) * 2 * 3);
    const auto left = cues::detail::readFirstChannelAt(dir / "cut.wav", rate);
    ASSERT_TRUE(left.has_value());
    const size_t offset = static_cast<size_t>(0.5 * rate) * 2;
    EXPECT_NEAR((*left)[0], stereo[offset], 1e-6);
    EXPECT_NEAR((*left)[1], stereo[offset + 2], 1e-6);

    // An empty region writes nothing and throws nothing.
    EXPECT_NO_THROW(GuideSlicer::exportSlice(dir / "source.wav", 0.5, 0.5, dir / "empty.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.wav"));
    EXPECT_ANY_THROW(GuideSlicer::exportSlice(dir / "missing.wav", 0, 1, dir / "never.wav"));
}

}  // namespace
}  // namespace selvy
