/*
 * Checks the conversion from beats to seconds, its inverse, and a linear interpolation against
 * tables of small inputs. Tempo points are pairs of beat and BPM, and a stretch of n beats at
 * tempo t lasts n * 60 / t seconds. A negative or NaN position gives 0 in both directions.
 */
#include "merger/ALSMergerTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace selvy {

namespace {

using Points = std::vector<TempoMap::Point>;

}  // namespace

TEST(MergerSecondsAtBeat, ReadsTheTempoPointsAsTheyAreMeant)
{
    struct Case {
        const char* label;
        Points points;
        double beat;
        double seconds;
    };
    // With 60 at beat 8 and 120 at beat 0, sorting comes first: 8 beats take 4 s and 2 more take 2
    // s, so beat 10 is at 6 s. A first point of 100 at beat 4 also covers the beats before it, 4 *
    // 60 / 100 = 2.4 s.
    const Case cases[] = {
        {"no points is 120 BPM", {}, 8, 4},
        {"points before beat 0 count as none", {{-4, 60}, {-1, 90}}, 8, 4},
        {"the first tempo holds before the first point", {{4, 100}}, 4, 2.4},
        {"sorted first", {{8, 60}, {0, 120}}, 10, 6},
        {"the last of equal beats governs", {{0, 120}, {0, 60}}, 1, 1},
        {"a tempo of 0 takes no time", {{0, 120}, {4, 0}, {8, 120}}, 12, 4},
        {"a negative tempo takes no time", {{0, 120}, {4, -30}, {8, 120}}, 12, 4},
        {"beat 0", {{0, 90}}, 0, 0},
        {"a negative beat", {{0, 90}}, -3, 0},
        {"a negative beat without points", {}, -3, 0},
        {"not a number", {{0, 90}}, NAN, 0},
        {"a NaN point is dropped", {{NAN, 30}, {0, 60}}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(ALSMerger::secondsAtBeat(c.points, c.beat), c.seconds);
    }
}

TEST(MergerBeatAtSeconds, InvertsTheSecondsByBisection)
{
    struct Case {
        const char* label;
        Points points;
        double seconds;
        double beat;
    };
    // Second 2 fits the beats from 4 to 8 alike, since that stretch takes no time, and the lowest
    // is returned.
    const Case cases[] = {
        {"no points", {}, 3, 6},
        {"a tempo change", {{0, 120}, {8, 60}}, 6, 10},
        {"the start of a timeless stretch", {{0, 120}, {4, 0}, {8, 120}}, 2, 4},
        {"zero", {{0, 120}}, 0, 0},
        {"negative", {{0, 120}}, -5, 0},
        {"not a number", {{0, 120}}, NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(ALSMerger::beatAtSeconds(c.points, c.seconds), c.beat, 1e-9);
    }
    // At 120 BPM, 1e12 s would be 2e12 beats, so the search stops at its upper bound and must not
    // pass it.
    const double far = ALSMerger::beatAtSeconds({}, 1e12);
    EXPECT_LE(far, 1073741824.0);
    EXPECT_NEAR(far, 1073741824.0, 1e-6);
}

TEST(MergerInterpolate, IsPiecewiseLinearAndExtrapolatesAlongTheEndSegments)
{
    using Pairs = std::vector<std::pair<double, double>>;
    struct Case {
        const char* label;
        Pairs pairs;
        double x;
        double y;
    };
    // Outside the pairs the end segment's slope goes on: 5 per unit from (0, 10) to (2, 20), so 3
    // gives 25. A segment of equal x has no slope, and its earlier y is returned instead of
    // dividing by 0.
    const Case cases[] = {
        {"none", {}, 3, 0},
        {"one", {{1, 7}}, 30, 7},
        {"inside", {{0, 10}, {2, 20}}, 1, 15},
        {"beyond the end", {{0, 10}, {2, 20}}, 3, 25},
        {"before the start", {{0, 10}, {2, 20}}, -1, 5},
        {"equal x", {{1, 7}, {1, 9}}, 4, 7},
        {"later segment", {{0, 0}, {1, 10}, {3, 12}}, 2, 11},
        {"beyond a last segment of equal x", {{0, 0}, {2, 5}, {2, 9}}, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(ALSMerger::interpolate(c.pairs, c.x), c.y);
    }
}

}  // namespace selvy
