/*
 * Pins down AudioOutput as a value with three kinds, main, stereo pair and mono channel, and its
 * conversions to and from raw text, routing strings and labels. Indices count from zero in the raw
 * text and from one in the labels. Equality and hashing must agree with the parsed value, and
 * OutputRouting builds its defaults from these outputs.
 */
#include "liveset/AudioOutput.h"
#include "merger/MergeOptions.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace selvy {

TEST(AudioOutput, ReadsRawText)
{
    // After s or m comes a whole number from zero up to the 64-bit signed maximum. A plus sign,
    // leading zeros and "-0" are accepted, so different texts can give equal outputs, while
    // capitals, spaces and the maximum plus one are refused.
    const std::pair<const char*, std::optional<AudioOutput>> cases[] = {
        {"main", AudioOutput::main()},
        {"s0", AudioOutput::stereo(0)},
        {"m3", AudioOutput::mono(3)},
        {"s+3", AudioOutput::stereo(3)},
        {"m007", AudioOutput::mono(7)},
        {"s-0", AudioOutput::stereo(0)},
        {"s9223372036854775807", AudioOutput::stereo(INT64_MAX)},
        {"Main", std::nullopt},
        {"S1", std::nullopt},
        {"s", std::nullopt},
        {"m", std::nullopt},
        {"s-1", std::nullopt},
        {"s1.5", std::nullopt},
        {"s 1", std::nullopt},
        {"s+", std::nullopt},
        {"main2", std::nullopt},
        {"mono1", std::nullopt},
        {"x1", std::nullopt},
        {"", std::nullopt},
        {"s9223372036854775808", std::nullopt},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(AudioOutput::fromRawValue(raw), expected) << raw;
}

TEST(AudioOutput, PrintsTheRoutingTripleAndLabel)
{
    struct Case {
        AudioOutput output;
        const char *raw, *target, *upper, *lower, *label;
    };
    // A stereo index n is shown as channels 2n+1 and 2n+2, so s2 reads 5/6; a mono index n is
    // shown as n+1, so m2 reads 3.
    const Case cases[] = {
        {AudioOutput::stereo(0), "s0", "AudioOut/External/S0", "Ext. Out", "1/2", "Ext. Out 1/2"},
        {AudioOutput::stereo(2), "s2", "AudioOut/External/S2", "Ext. Out", "5/6", "Ext. Out 5/6"},
        {AudioOutput::mono(0), "m0", "AudioOut/External/M0", "Ext. Out", "1", "Ext. Out 1"},
        {AudioOutput::mono(2), "m2", "AudioOut/External/M2", "Ext. Out", "3", "Ext. Out 3"},
        {AudioOutput::main(), "main", "AudioOut/Main", "Main", "", "Main"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.output.rawValue(), c.raw);
        EXPECT_EQ(c.output.target(), c.target) << c.raw;
        EXPECT_EQ(c.output.upperDisplay(), c.upper) << c.raw;
        EXPECT_EQ(c.output.lowerDisplay(), c.lower) << c.raw;
        EXPECT_EQ(c.output.label(), c.label) << c.raw;
        EXPECT_EQ(AudioOutput::fromRawValue(c.output.rawValue()), c.output) << c.raw;
    }
}

TEST(AudioOutput, ListsMainThenPairsThenChannels)
{
    std::vector<std::string> raws;
    // The arguments are the number of stereo pairs, then of mono channels; main is listed even
    // when both are zero.
    for (const auto& output : AudioOutput::options(2, 4)) raws.push_back(output.rawValue());
    EXPECT_EQ(raws, (std::vector<std::string>{"main", "s0", "s1", "m0", "m1", "m2", "m3"}));
    EXPECT_EQ(AudioOutput::options(0, 0), std::vector<AudioOutput>{AudioOutput::main()});
}

TEST(AudioOutput, HashesAsItsRawText)
{
    std::unordered_set<AudioOutput> outputs{AudioOutput::stereo(1), AudioOutput::mono(1), AudioOutput::main()};
    EXPECT_EQ(outputs.size(), 3u);
    // "s+1" parses to the same value as stereo(1), so it must also hash to the same place.
    EXPECT_TRUE(outputs.count(*AudioOutput::fromRawValue("s+1")));
    EXPECT_NE(AudioOutput::stereo(1), AudioOutput::mono(1));
}

TEST(OutputRouting, DefaultsToMainWithClickAndGuideOnOutputsThreeAndFour)
{
    const OutputRouting routing;
    EXPECT_EQ(routing, OutputRouting::defaultRouting());
    EXPECT_EQ(routing.stems, AudioOutput::main());
    // The labels count from one: click is mono index 2 and guide is mono index 3.
    EXPECT_EQ(routing.click.label(), "Ext. Out 3");
    EXPECT_EQ(routing.guide.label(), "Ext. Out 4");
    EXPECT_NE((OutputRouting{AudioOutput::main(), AudioOutput::mono(2), AudioOutput::mono(4)}), routing);
    EXPECT_EQ(MergeOptions{}.routing, routing);
}

}  // namespace selvy
