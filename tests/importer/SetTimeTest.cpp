/*
 * Checks the conversion between seconds and beats, the text form of numbers, the decoding of time
 * signature codes and the filters that split events around beat 0. The functions are called with
 * plain values, and no set or file is involved. beatAtSeconds builds on the idea of tempo points
 * and adds fallback tempos, so its cases follow those of beatFromTempoPoints.
 */
#include "importer/SetTime.h"

#include <cmath>
#include <gtest/gtest.h>

namespace selvy {

using MultiTracksImporter::TimedValue;
using Points = std::vector<TempoMap::Point>;

TEST(SetTime, NumbersAreWholeWithoutAFractionAndShortestOtherwise)
{
    // Minus zero loses its sign, and 1e15 is written out in full without an exponent.
    const std::pair<double, const char*> cases[] = {{4.0, "4"}, {2.5, "2.5"}, {-0.0, "0"}, {-3, "-3"}, {1e15, "1000000000000000"},
                                                    {0.1, "0.1"}, {-63072000, "-63072000"}, {130.3, "130.3"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(MultiTracksImporter::xmlNumber(value), text) << value;
}

TEST(SetTime, BeatFromTempoPointsWalksTheTempoSegments)
{
    struct Case {
        const char* what;
        Points points;
        double seconds;
        std::optional<double> expected;
    };
    // Each tempo holds until the next point. For the unsorted pair, 16 beats at 60 bpm take 16
    // seconds, and the remaining 4 seconds at 120 bpm add 8 beats, giving 24. With a zero tempo up
    // to beat 4, the clock starts at beat 4 and one second at 120 bpm leads to 6.
    const Case cases[] = {
        {"one tempo", {{0, 120}}, 30, 60},
        {"unsorted points", {{16, 120}, {0, 60}}, 20, 24},
        {"the first tempo holds before the first point", {{8, 90}}, 10, 15},
        {"zero-bpm stretches are skipped", {{0, 0}, {4, 120}}, 1, 6},
        {"points before 0 count at 0, the later one wins", {{-63072000, 60}, {0, 120}}, 1, 2},
        {"rounded to a thousandth", {{0, 60}}, 1.23456, 1.235},
        {"halves round away from zero", {{0, 60}}, 0.0005, 0.001},
        {"negative times extrapolate", {{0, 120}}, -1, -2},
        {"no points", {}, 1, std::nullopt},
        {"only zero tempos", {{0, 0}, {8, 0}}, 1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MultiTracksImporter::beatFromTempoPoints(c.points, c.seconds), c.expected) << c.what;
}

TEST(SetTime, BeatAtSecondsFallsBackToAConstantTempo)
{
    // Times of zero, below zero or not a number give no beat, even with a usable tempo at hand.
    EXPECT_EQ(MultiTracksImporter::beatAtSeconds({}, std::nullopt, 0, 120), std::nullopt);
    EXPECT_EQ(MultiTracksImporter::beatAtSeconds({{0, 90}}, 100.0, -1, 120), std::nullopt);
    EXPECT_EQ(MultiTracksImporter::beatAtSeconds({}, std::nullopt, std::nan(""), 120), std::nullopt);
    EXPECT_EQ(MultiTracksImporter::beatAtSeconds({}, std::nullopt, 1.5, 120), 3);
    EXPECT_EQ(MultiTracksImporter::beatAtSeconds({}, 60.0, 1.5, 120), 1.5) << "the override wins over the default";
    EXPECT_EQ(MultiTracksImporter::beatAtSeconds({{0, 0}}, 60.0, 1.5, 120), 1.5) << "no tempo point answers";
    // Tempo points come first, then the override, then the default: 1.5 seconds at 240 bpm are 6
    // beats.
    EXPECT_EQ(MultiTracksImporter::beatAtSeconds({{0, 240}}, 60.0, 1.5, 120), 6) << "the points win";
}

TEST(SetTime, BeatsPerBarDecodesLiveTimeSignatureCodes)
{
    // The values fit a code of 99 times the power of two of the denominator, plus the numerator
    // less one. So 302 is 3 * 99 + 5, which is 6/8 or 3 beats. Code 526 is 32/32, while 527 and 32
    // would need a numerator of 33 and fall back to 4, as does text that is no whole number or too
    // large.
    const std::pair<const char*, double> cases[] = {
        {"201", 4}, {"302", 3},   {"101", 6},  {"0", 4},    {"32", 4},  {"99", 2},   {"206", 9},    {"303", 3.5},
        {"500", 0.75}, {"526", 4}, {"527", 4}, {"-1", 4}, {"+201", 4}, {"", 4}, {"abc", 4}, {"2.5", 4}, {"99999999999999999999", 4}};
    for (const auto& [code, beats] : cases) EXPECT_EQ(MultiTracksImporter::beatsPerBar(code), beats) << code;
}

TEST(SetTime, EventFiltersKeepOrder)
{
    // The second number marks the place in the input, which shows that the filters do not sort.
    // The event at 0 passes the first filter and neither of the other two.
    const std::vector<TimedValue> events{{5, 1}, {0, 2}, {-4, 3}, {2, 4}, {-1, 5}};
    EXPECT_EQ(MultiTracksImporter::eventsAtOrBeforeZero(events), (std::vector<TimedValue>{{0, 2}, {-4, 3}, {-1, 5}}));
    EXPECT_EQ(MultiTracksImporter::eventsBeforeZero(events), (std::vector<TimedValue>{{-4, 3}, {-1, 5}}));
    EXPECT_EQ(MultiTracksImporter::eventsAfterZero(events), (std::vector<TimedValue>{{5, 1}, {2, 4}}));
}

}  // namespace selvy
