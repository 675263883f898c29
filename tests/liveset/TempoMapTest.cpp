/*
 * Checks the tempo map: a list of tempo points sorted by beat that converts between beats and
 * seconds. Building a map drops unusable points and falls back to one constant tempo if none are
 * left, so the conversions always have a tempo to work with. The last tests read maps from set
 * files, where a file that cannot be read also ends in the fallback and not in an error.
 */
#include "liveset/ALSDocument.h"
#include "liveset/TempoMap.h"
#include "support/TestSupport.h"
#include "support/TimingPrinters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace selvy {

namespace {
using Point = TempoMap::Point;
using Points = std::vector<Point>;
}  // namespace

// Readable failure messages; file-local so other tests may print points their own way.
TEST(TempoMap, MakeKeepsUsableTempiSortedByBeat)
{
    // A tempo of 0 is dropped, not raised to 1. The floor of 1 applies to the fallback instead, as
    // the next check shows with 0.5.
    EXPECT_EQ(TempoMap::make({{4, 120}, {0, 0}, {2, 90}}).points(), (Points{{2, 90}, {4, 120}}));
    EXPECT_EQ(TempoMap::make({{0, -5}}, 0.5).points(), (Points{{0, 1}}));
    EXPECT_EQ(TempoMap::make({}).points(), (Points{{0, 120}}));
    EXPECT_EQ(TempoMap::make({}, 97).points(), (Points{{0, 97}}));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinite or NaN tempi and NaN beats are dropped. The 0.5 stays in the list as given and
    // counts as 1 only when the map is used.
    EXPECT_EQ(TempoMap::make({{0, inf}, {1, nan}, {nan, 100}, {2, 0.5}}).points(), (Points{{2, 0.5}}));
    EXPECT_EQ(TempoMap::make({}, nan).points(), (Points{{0, 120}}));
    // Equal beats keep their order.
    EXPECT_EQ(TempoMap::make({{8, 100}, {0, 120}, {8, 90}}).points(), (Points{{0, 120}, {8, 100}, {8, 90}}));
}

TEST(TempoMap, ConstantMapsHaveOneUsableTempo)
{
    EXPECT_EQ(TempoMap::constant(97).points(), (Points{{0, 97}}));
    EXPECT_EQ(TempoMap::constant(0).points(), (Points{{0, 1}}));
    EXPECT_EQ(TempoMap::constant(-30).points(), (Points{{0, 1}}));
    EXPECT_EQ(TempoMap(), TempoMap::constant(TempoMap::fallbackBPM));
}

TEST(TempoMap, ConvertsBeatsToSecondsAcrossTempoChanges)
{
    const TempoMap map = TempoMap::make({{0, 120}, {32, 140}});
    struct Case {
        double beat, seconds;
    };
    // Unlike secondsAtBeat, the map goes on below zero: beat -4 at 120 bpm is -2 s.
    const Case cases[] = {{-4, -2}, {0, 0}, {4, 2}, {32, 16}, {46, 22}, {64, 16 + 32 * 60.0 / 140}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(map.seconds(c.beat), c.seconds) << c.beat;
    // The span crosses the change at 32: 2 beats at 120 take 1 s, and 2 more at 140 take 2 * 60 /
    // 140 s.
    EXPECT_DOUBLE_EQ(map.duration(30, 34), 1 + 2 * 60.0 / 140);
    EXPECT_DOUBLE_EQ(TempoMap::make({{0, 100}, {8, 100}}).seconds(8), 4.8);
    // Tempi below 1 bpm count as 1.
    EXPECT_DOUBLE_EQ(TempoMap::make({{0, 0.5}}).seconds(2), 120);
}

TEST(TempoMap, TempoAtABeatToleratesRoundingJustBeforeAChange)
{
    const TempoMap map = TempoMap::make({{0, 120}, {32, 140}});
    // A beat that was computed from seconds can land a hair before the change it stands for. Being
    // 0.0000005 short still gives the new tempo, 0.01 short does not.
    EXPECT_EQ(map.bpm(31.9999995), 140);
    EXPECT_EQ(map.bpm(31.99), 120);
    EXPECT_EQ(map.bpm(-8), 120);
    EXPECT_EQ(map.bpm(1000), 140);
    EXPECT_EQ(TempoMap::make({{4, 90}, {8, 100}}).bpm(0), 90);
    EXPECT_EQ(TempoMap::make({{0, 0.25}}).bpm(0), 1);
}

TEST(TempoMap, ClockStartsAtBeatZeroWhenTheFirstChangeComesLater)
{
    // The first tempo holds from the song start up to its point, as in Live.
    const TempoMap map = TempoMap::make({{8, 100}, {16, 150}});
    EXPECT_DOUBLE_EQ(map.seconds(4), 2.4);
    EXPECT_DOUBLE_EQ(map.seconds(8), 4.8);
    EXPECT_DOUBLE_EQ(map.seconds(16), 9.6);
    EXPECT_DOUBLE_EQ(map.seconds(20), 11.2);
    EXPECT_DOUBLE_EQ(map.beat(2.4), 4);
    EXPECT_DOUBLE_EQ(map.beat(11.2), 20);
    // Before beat 0 the first tempo goes on too: 0.6 s at 100 bpm is one beat.
    EXPECT_DOUBLE_EQ(map.beat(-0.6), -1);
    EXPECT_EQ(map, TempoMap::make({{16, 150}, {8, 100}}));
}

TEST(TempoMap, SecondsAndBeatsAreInverseAndNeverRunBackwards)
{
    // The last map has two points on beat 4, so the slow 0.5 lasts for no time at all and must not
    // disturb either direction.
    const TempoMap maps[] = {
        TempoMap::constant(120),
        TempoMap::make({{0, 120}, {32, 140}, {64, 70.5}}),
        TempoMap::make({{8, 100}, {16, 150}}),
        TempoMap::make({{-4, 60}, {2, 180}}),
        TempoMap::make({{0, 90}, {4, 0.5}, {4, 200}, {12, 60}}),
    };
    for (const TempoMap& map : maps) {
        // Seconds are negative for the beats before 0, so the first comparison needs a start value
        // below all of them.
        double lastSeconds = -std::numeric_limits<double>::infinity();
        for (double beat = -8; beat <= 80; beat += 0.25) {
            const double seconds = map.seconds(beat);
            EXPECT_GE(seconds, lastSeconds) << "beat " << beat;
            EXPECT_NEAR(map.beat(seconds), beat, 1e-9) << "beat " << beat;
            lastSeconds = seconds;
        }
    }
}

TEST(TempoMap, ReadsTheTempoOfASetFile)
{
    SKIP_WITHOUT_CORPUS();
    // The set's own 120 must win over the fallback of 90 passed in.
    EXPECT_EQ(TempoMap::fromSetFile(test::corpusDir() / "als/live12-default.als", 90).points(), (Points{{0, 120}}));
    EXPECT_EQ(TempoMap::fromSetFile(test::corpusDir() / "als/live11-vocal.als").points(), (Points{{0, 160}}));
}

TEST(TempoMap, FallsBackWhenASetHasNoTempo)
{
    test::TempDir dir;
    EXPECT_EQ(TempoMap::fromSetFile(dir / "missing.als", 95).points(), (Points{{0, 95}}));
    test::writeBytes(dir / "garbage.als", "not a set");
    // The fallback passes through the same floor as elsewhere, so 0.5 becomes 1.
    EXPECT_EQ(TempoMap::fromSetFile(dir / "garbage.als", 0.5).points(), (Points{{0, 1}}));

    ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tempo><Manual Value=\"0\"/></Tempo></LiveSet></Ableton>",
                       "fixture")
        .write(dir / "still.als");
    // The file reads well, but its tempo of 0 is unusable, so the default fallback applies.
    EXPECT_EQ(TempoMap::fromSetFile(dir / "still.als").points(), (Points{{0, TempoMap::fallbackBPM}}));

    ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tempo><Manual Value=\"87.5\"/></Tempo></LiveSet></Ableton>",
                       "fixture")
        .write(dir / "fixed.als");
    // A set without tempo automation gives one point at beat 0 with its fixed tempo.
    EXPECT_EQ(TempoMap::fromSetFile(dir / "fixed.als").points(), (Points{{0, 87.5}}));
}

}  // namespace selvy
