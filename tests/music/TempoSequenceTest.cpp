/*
 * Checks the conversion between beats and seconds through a list of tempo changes, where a rule
 * set decides how awkward input is treated. The same kinds of points go through several rule sets,
 * because these differ on zero tempos, times before 0, empty lists and rounding. Two tables cover
 * the two directions, and a round trip shows that they undo each other under the map rules. The
 * remaining tests cover the typed wrappers, the fallback tempo and the single-tempo formulas,
 * whose results must match to the last bit.
 */
#include "music/SteadyTempo.h"
#include "music/TempoSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace selvy::music;

namespace {

using Points = std::vector<TempoPoint>;

// The name goes into the failure trace, since a table row may hold the same points as another and
// differ just in its rules.
struct RuleSet {
    const char* name;
    TempoRules rules;
};

const RuleSet kMap{"map", tempoRules::map};
const RuleSet kSetSeconds{"setSeconds", tempoRules::setSeconds};
const RuleSet kSetBeats{"setBeats", tempoRules::setBeats};
const RuleSet kMerged{"merged", tempoRules::merged};
const RuleSet kDownload{"download", tempoRules::download};
const RuleSet kFirstChange{"fromFirstChange", tempoRules::fromFirstChange};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TempoSequence, SecondsAtBeatUnderEachRuleSet)
{
    struct Case {
        const char* what;
        RuleSet rules;
        Points points;
        double beat;
        double seconds;
    };
    // Each stretch runs at the tempo of the point that opens it: four beats at 100 take 2.4 s and
    // four at 110 about 2.18 s. The 120 at beat 8 adds nothing to the time at beat 8.
    const double ramp = 4 * 60.0 / 100 + 4 * 60.0 / 110;
    // Time adds up stretch by stretch as beats times 60 over tempo. In "steps", 8 beats at 120
    // take 4 s and one beat at 60 takes 1 s, so 5. With two points on beat 4 the later one counts:
    // 2 s plus 4 beats at 240, 1 s, makes 3. A zero tempo splits the rules: map drops the point,
    // setSeconds treats it as 1 (2 s + 60 s = 62), while merged and fromFirstChange let the
    // stretch pass in no time (2 s + 0 + 2 s = 4).
    const Case cases[] = {
        {"steps", kMap, {{0, 120}, {8, 60}}, 9, 5},
        {"a change inside a bar", kMap, {{0, 120}, {2, 60}}, 4, 3},
        {"a ramp is read as steps at its breakpoints", kMap, {{0, 100}, {4, 110}, {8, 120}}, 8, ramp},
        {"count-in runs backwards", kMap, {{0, 120}, {8, 60}}, -4, -2},
        {"the first tempo holds before the first point", kMap, {{8, 100}}, 8, 4.8},
        {"unsorted points", kMap, {{8, 60}, {0, 120}}, 9, 5},
        {"the last of two points on a beat governs", kMap, {{0, 120}, {4, 60}, {4, 240}}, 8, 3},
        {"zero and negative tempos dropped", kMap, {{0, 120}, {4, 0}, {6, -5}}, 8, 4},
        {"no usable tempo: 120", kMap, {{0, 0}}, 4, 2},
        {"far past the end", kMap, {{0, 120}, {8, 60}}, 1e9, 4 + (1e9 - 8)},
        {"set: negative beats give 0", kSetSeconds, {{0, 120}}, -4, 0},
        {"set: no points is 120", kSetSeconds, {}, 4, 2},
        {"set: a tempo below 1 counts as 1", kSetSeconds, {{0, 0.5}}, 1, 60},
        {"set: a zero tempo counts as 1", kSetSeconds, {{0, 120}, {4, 0}}, 5, 62},
        {"merged: the initial event is dropped", kMerged, {{-63072000, 60}, {0, 120}, {32, 140}}, 32, 16},
        {"merged: a stopped stretch takes no time", kMerged, {{0, 120}, {4, 0}, {8, 120}}, 12, 4},
        {"merged: the first tempo is repeated at 0", kMerged, {{8, 100}}, 8, 4.8},
        {"merged: nothing before beat 0", kMerged, {{0, 120}}, -4, 0},
        {"merged: no beat", kMerged, {{0, 120}}, kNaN, 0},
        {"first change: timed from it", kFirstChange, {{4, 120}}, 8, 2},
        {"first change: before it is 0", kFirstChange, {{4, 120}}, 2, 0},
        {"first change: steps", kFirstChange, {{0, 120}, {8, 60}}, 9, 5},
        {"first change: a stopped stretch takes no time", kFirstChange, {{0, 120}, {4, 0}, {8, 120}}, 12, 4},
        {"first change: no changes", kFirstChange, {}, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules.name) + ": " + c.what);
        EXPECT_DOUBLE_EQ(TempoSequence(c.points, c.rules.rules).secondsAt(c.beat), c.seconds);
    }
}

TEST(TempoSequence, BeatAtSecondsUnderEachRuleSet)
{
    struct Case {
        const char* what;
        RuleSet rules;
        Points points;
        double seconds;
        // Empty means the rules give no beat for that time, which differs from an answer of beat
        // 0.
        std::optional<double> beat;
    };
    // Zero tempos split the rules here too. With 120, then 0 at beat 4, setBeats stays at beat 4
    // however long the clock runs, while download has no answer. If 120 returns at beat 8,
    // download at 3 s uses 2 s to reach beat 4, jumps to 8 and spends the last second on 2 beats,
    // giving 10. Download also rounds: 97 / 60 is 1.61666…, reported as 1.617.
    const Case cases[] = {
        {"steps", kMap, {{0, 120}, {8, 60}}, 5, 9},
        {"count-in runs backwards", kMap, {{0, 120}}, -2, -4},
        {"far past the end", kMap, {{0, 120}, {8, 60}}, 1e9, 8 + (1e9 - 4)},
        {"set: no points has no beat", kSetBeats, {}, 12, std::nullopt},
        {"set: backwards before 0", kSetBeats, {{0, 120}}, -1, -2},
        {"set: a slow tempo is used as it is", kSetBeats, {{0, 0.5}}, 60, 0.5},
        {"set: the clock stops at a zero tempo", kSetBeats, {{0, 120}, {4, 0}}, 60, 4},
        {"merged: found by search", kMerged, {{0, 120}, {8, 60}}, 5, 9},
        {"merged: the start of a stopped stretch", kMerged, {{0, 120}, {4, 0}, {8, 120}}, 2, 4},
        {"merged: nothing before 0", kMerged, {{0, 120}}, -1, 0},
        {"download: rounded to a thousandth", kDownload, {{0, 97}}, 1, 1.617},
        {"download: unsorted", kDownload, {{16, 120}, {0, 60}}, 20, 24},
        {"download: a stopped stretch is skipped", kDownload, {{0, 120}, {4, 0}, {8, 120}}, 3, 10},
        {"download: the clock stops for good", kDownload, {{0, 120}, {4, 0}}, 3, std::nullopt},
        {"download: no tempo", kDownload, {{0, 0}}, 3, std::nullopt},
        {"download: no points", kDownload, {}, 3, std::nullopt},
        {"download: negative times go backwards", kDownload, {{0, 120}}, -1, -2},
        {"download: a later point on a beat replaces the earlier", kDownload, {{0, 60}, {0, 120}}, 1, 2},
        {"download: points before 0 count at 0", kDownload, {{-8, 60}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules.name) + ": " + c.what);
        const std::optional<double> beat = TempoSequence(c.points, c.rules.rules).tryBeatAt(c.seconds);
        // An assertion rather than an expectation, because the comparison below dereferences the
        // result whenever a beat is expected.
        ASSERT_EQ(beat.has_value(), c.beat.has_value());
        if (c.beat) {
            EXPECT_NEAR(*beat, *c.beat, 1e-9);
        }
    }
}

TEST(TempoSequence, SecondsAndBeatsAreInverseUnderTheMapRules)
{
    // The lists include one whose first point lies after beat 0 and one with uneven beats and
    // tempos. The inverse exists because the map rules drop zero and negative tempos, so time
    // keeps rising with the beat and no two beats share a second.
    const std::vector<Points> lists = {
        {{0, 120}},
        {{0, 120}, {8, 60}, {16, 140}},
        {{4, 90}, {10, 180}},
        {{0, 133.7}, {3.3333333, 71.25}, {17.1, 181.9}},
    };
    for (const Points& points : lists) {
        const TempoSequence sequence(points);
        // Starting at -8 takes in the backward count-in, and 0.37 steps land on both sides of the
        // changes instead of on a neat grid.
        for (double beat = -8; beat < 64; beat += 0.37) {
            SCOPED_TRACE(beat);
            EXPECT_NEAR(sequence.beatAt(sequence.secondsAt(beat)), beat, 1e-9);
        }
    }
}

TEST(TempoSequence, TypedConversionsKeepBeatsAndSecondsApart)
{
    const TempoSequence sequence({{0, 120}, {8, 60}});
    EXPECT_EQ(sequence.seconds(BeatPosition::fromBeats(9)), Seconds(5));
    EXPECT_EQ(sequence.beat(Seconds(5)), BeatPosition::fromBeats(9));
    // Beat -4 lies at -2 s and beat 8 at 4 s, so the length is 6 s across beat 0.
    EXPECT_EQ(sequence.duration(BeatPosition::fromBeats(-4), BeatPosition::fromBeats(8)), Seconds(6));
    // At 60 a beat lasts a second, so 4 + 1/3 s is 8 + 1/3 beats, or 7680 + 320 = 8000 ticks.
    // Rounding to ticks is what allows exact equality here.
    EXPECT_EQ(sequence.beat(Seconds(4 + 1.0 / 3)), BeatPosition::fromBeats(8 + 1.0 / 3)) << "a triplet lands on its tick";
}

TEST(TempoSequence, MissingTempoIsARule)
{
    // A copy of the map rules with one field changed, showing that the tempo used for an empty
    // list comes from the rules and not from a fixed 120.
    TempoRules slowFallback = tempoRules::map;
    slowFallback.fallbackTempo = 60;
    EXPECT_EQ(TempoSequence({}, slowFallback).points(), (Points{{0, 60}}));
    EXPECT_TRUE(TempoSequence({}, tempoRules::fromFirstChange).points().empty());
    // The merger's rate without points is exactly half a second a beat.
    const TempoSequence merged({{-63072000, 97}}, tempoRules::merged);
    EXPECT_TRUE(merged.points().empty());
    EXPECT_EQ(merged.secondsAt(0.1), 0.05);
    EXPECT_EQ(merged.secondsAt(-3), 0);
    EXPECT_NEAR(merged.beatAt(1.5), 3, 1e-9);
    // No NaN may reach the stored points, as it would spoil each sum it enters and cannot be
    // sorted. What remains is 120 at beat 0, the same as for a list without a usable tempo.
    EXPECT_EQ(TempoSequence({{kNaN, 120}, {4, kNaN}}).points(), (Points{{0, 120}}));
}

TEST(TempoSequence, RoundsToAThousandth)
{
    // The nearest thousandth is taken, not the lower one: 2468.49 goes to 2468, and -1000.51 goes
    // to -1001.
    EXPECT_EQ(roundedToThousandth(2.46849), 2.468);
    EXPECT_EQ(roundedToThousandth(-1.00051), -1.001);
    EXPECT_EQ(roundedToThousandth(3), 3);
}

TEST(SteadyTempo, ConvertsInTheOrderTheStoredNumbersWereWrittenWith)
{
    // Beats × 60 ÷ tempo (and seconds × tempo ÷ 60) to the last bit: click maps, cue beats and
    // click bars keep the numbers they had when each worked the sum out itself.
    for (const double bpm : {97.3, 131.7, 120.0, 59.99, 0.5}) {
        for (const double value : {1.0 / 3, 0.5, 7.25, 1234.5678, -4.0 / 7}) {
            SCOPED_TRACE(std::to_string(bpm) + " bpm, " + std::to_string(value));
            // Exact equality is deliberate. Dividing 60 by the tempo first and multiplying
            // afterwards can round differently in the last bit, so regrouping the formula would
            // fail here even though it is equal on paper.
            EXPECT_EQ(secondsAtTempo(value, bpm), value * 60.0 / bpm);
            EXPECT_EQ(beatsAtTempo(value, bpm), value * bpm / 60.0);
            // The second argument is a length in seconds; bpm is passed there simply as a number
            // to divide by.
            EXPECT_EQ(tempoOf(value, bpm), value * 60.0 / bpm) << "beats over seconds";
        }
        EXPECT_EQ(secondsAtTempo(1, bpm), 60.0 / bpm) << "one beat";
    }
}

}  // namespace
