// Bar numbers over beats while the meter changes.
#include "racks/BarMap.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

BarMap mapOf(const std::vector<std::pair<double, std::string>>& changes) { return BarMap::fromMeterChanges(changes); }

}  // namespace

TEST(BarMap, WithoutChangesCountsFourFourFromBeatZero)
{
    const BarMap map;
    ASSERT_EQ(map.segments().size(), 1u);
    EXPECT_EQ(map.segments()[0], (BarMap::Segment{0, 1, TimeSignature{4, 4}}));
    EXPECT_EQ(map.position(0), (BarMap::Position{1, 0, true}));
    EXPECT_EQ(map.beatOfBar(5), 16);
    EXPECT_EQ(map.beatOfBar(0), -4);
    EXPECT_EQ(mapOf({{0, "x"}, {4, "4"}}), map) << "texts that do not read are skipped";
}

TEST(BarMap, AMeterChangeStartsAtTheNearestWholeBar)
{
    const BarMap onBar = mapOf({{0, "4/4"}, {16, "3/4"}});
    EXPECT_EQ(onBar.segments()[1], (BarMap::Segment{16, 5, TimeSignature{3, 4}}));
    EXPECT_EQ(onBar.beatOfBar(6), 19);
    EXPECT_EQ(onBar.position(19), (BarMap::Position{6, 0, true}));

    const BarMap offBar = mapOf({{0, "4/4"}, {18, "3:4"}});
    EXPECT_EQ(offBar.segments()[1].startBar, 6) << "4.5 bars round up";
    EXPECT_EQ(offBar.beatOfBar(6), 18);
    EXPECT_EQ(offBar.beatOfBar(5), 16);
    EXPECT_EQ(mapOf({{0, "4/4"}, {17, "3/4"}}).segments()[1].startBar, 5) << "4.25 bars round down";

    const BarMap unsorted = mapOf({{16, "6/8"}, {0, "4/4"}, {16, "7/8"}});
    ASSERT_EQ(unsorted.segments().size(), 3u);
    EXPECT_EQ(unsorted.segments()[1].startBar, unsorted.segments()[2].startBar);
    EXPECT_EQ(unsorted.signatureAt(16), (TimeSignature{7, 8})) << "the later change at a beat wins";
}

TEST(BarMap, PositionsRoundTheBarDownAndMeasureFromTheNearestLine)
{
    const BarMap map;
    EXPECT_EQ(map.position(15.99).bar, 4);
    EXPECT_NEAR(map.position(15.99).offset, -0.01, 1e-9);
    EXPECT_TRUE(map.position(15.99).isOnBar);
    EXPECT_EQ(map.snap(15.99), (std::pair<int64_t, double>{4, 16.0}));
    EXPECT_EQ(map.position(2), (BarMap::Position{1, -2, false})) << "half a bar rounds away from zero";
    EXPECT_EQ(map.snap(2), (std::pair<int64_t, double>{1, 2.0}));
    EXPECT_EQ(map.barsBetween(0, 16), 4);
    EXPECT_EQ(map.barsBetween(16, 0), 0);
    EXPECT_EQ(map.lengthOfBarBefore(2), 0);
    EXPECT_EQ(mapOf({{0, "4/4"}, {8, "3/4"}}).lengthOfBarBefore(12), 3);

    const BarMap late = mapOf({{8, "4/4"}});
    EXPECT_EQ(late.position(0), (BarMap::Position{-1, 0, true}));
    EXPECT_FALSE(late.signatureAt(0));
    EXPECT_EQ(late.signatureAt(7.9999995), (TimeSignature{4, 4}));

    const BarMap silent = mapOf({{0, "4/4"}, {8, "0/4"}});
    EXPECT_EQ(silent.position(20), (BarMap::Position{3, 0, true})) << "a bar of no length advances nothing";
}

TEST(BarMap, ReadsTheMeterOfASetFile)
{
    test::TempDir dir;
    test::writeBytes(dir / "plain.als", "not a set");
    EXPECT_EQ(BarMap::fromSetFile(dir / "plain.als"), BarMap());
    EXPECT_EQ(BarMap::fromSetFile(dir / "missing.als"), BarMap());
}

}  // namespace selvy
