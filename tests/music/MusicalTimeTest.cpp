/*
 * Checks that musical time is held as whole ticks, 960 to a beat, so that values computed in
 * different ways compare equal. Beats given as doubles are rounded once on the way in, and sums,
 * differences and comparisons then work on exact integers. The tests also cover the edges of that
 * conversion, the split between positions and durations, and the ordering that map keys and bar
 * numbers depend on.
 */
#include "music/MusicalTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace selvy::music;

namespace {

TEST(MusicalTime, GridsMusiciansUseAreWholeTicks)
{
    struct Case {
        const char* grid;
        double beats;
        int64_t ticks;
    };
    // The tick counts are beats times 960: 0.25 gives 240, a third gives 320 and 3.5 gives 3360.
    // Half a tick moves away from zero on both sides, and NaN becomes 0 because it has no integer
    // value to convert to.
    const Case cases[] = {
        {"sixteenth", 0.25, 240},
        {"eighth triplet", 1.0 / 3, 320},
        {"sixteenth triplet", 1.0 / 6, 160},
        {"quintuplet", 0.2, 192},
        {"6/8 bar", 3, 2880},
        {"7/8 bar", 3.5, 3360},
        {"quarter-beat pickup", -0.25, -240},
        {"count-in bar", -4, -3840},
        {"half a tick rounds away from zero", 0.5 / ticksPerBeat, 1},
        {"half a tick back rounds away from zero", -0.5 / ticksPerBeat, -1},
        {"not a number", std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        EXPECT_EQ(BeatPosition::fromBeats(c.beats).ticks(), c.ticks);
        EXPECT_EQ(BeatDuration::fromBeats(c.beats).ticks(), c.ticks);
    }
    // Three eighth triplets make a beat exactly, where doubles would not add up.
    EXPECT_EQ(BeatDuration::fromBeats(1.0 / 3) * 3, BeatDuration::fromBeats(1));
    // As doubles, 0.1 + 0.2 and 0.3 differ in the last bit; both round to 288 ticks.
    EXPECT_EQ(BeatPosition::fromBeats(0.1 + 0.2), BeatPosition::fromBeats(0.3));
}

TEST(MusicalTime, FarPositionsSaturateInsteadOfOverflowing)
{
    // 1e300 beats is far beyond what 64 bits of ticks can hold, and converting such a double
    // straight to an integer is undefined. The limit is the same size on both sides, so the
    // negative one can be negated without overflow.
    const BeatPosition far = BeatPosition::fromBeats(1e300);
    EXPECT_GT(far, BeatPosition::fromBeats(1e12));
    EXPECT_EQ(BeatPosition::fromBeats(-1e300).ticks(), -far.ticks());
    EXPECT_EQ(BeatPosition::fromBeats(1e12).beats(), 1e12);
}

TEST(MusicalTime, PositionsAndDurationsKeepTheirKinds)
{
    const BeatPosition bar5 = BeatPosition::fromBeats(16);
    const BeatPosition pickup = BeatPosition::fromBeats(15.75);
    const BeatDuration gap = bar5 - pickup;
    EXPECT_EQ(gap, BeatDuration::fromBeats(0.25));
    EXPECT_EQ(pickup + gap, bar5);
    EXPECT_EQ(bar5 - gap, pickup);
    EXPECT_EQ(pickup - bar5, -gap);
    BeatPosition moving = pickup;
    // The gap is 240 ticks, so four of them add one beat: 15.75 becomes 16.75.
    moving += gap * 4;
    EXPECT_EQ(moving.beats(), 16.75);
    EXPECT_EQ((Seconds(1.5) + Seconds(0.25)).value(), 1.75);
    EXPECT_LT(Seconds(-1), Seconds(0));
}

TEST(MusicalTime, PositionsAreExactMapKeys)
{
    std::map<BeatPosition, std::string> sections;
    // 0.1 * 3 is slightly more than 0.3 as a double, yet both land on tick 288. The second
    // assignment therefore replaces "Intro", leaving two entries with the negative position first.
    sections[BeatPosition::fromBeats(0.1 * 3)] = "Intro";
    sections[BeatPosition::fromBeats(0.3)] = "Verse";
    sections[BeatPosition::fromBeats(-0.25)] = "Count";
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections.begin()->second, "Count");
    EXPECT_EQ(sections.at(BeatPosition::fromBeats(0.3)), "Verse");
}

TEST(MusicalTime, BarBeatsOrderByBarThenBeat)
{
    // The bar decides before the beat does, so beat 3 of bar 0 still comes before the start of bar
    // 1.
    const BarBeat countIn{0, BeatDuration::fromBeats(3)};
    const BarBeat first{1, {}};
    const BarBeat laterInFirst{1, BeatDuration::fromBeats(2.5)};
    EXPECT_LT(countIn, first);
    EXPECT_LT(first, laterInFirst);
    EXPECT_LT(laterInFirst, (BarBeat{2, {}}));
}

}  // namespace
