/*
 * Follows clicks through the tempo mapper: a peak envelope becomes onset times, onset times become
 * tempo points, and the points give a main tempo. Many tests pass in computed click times, so the
 * expected beats and tempos can be worked out by hand. One test writes whole click stems and runs
 * analyze on the files, which joins the steps. A point holds the beat it starts at and the tempo
 * from there to the next point.
 */
#include "cues/ClickTempoMapper.h"
#include "cues/CueAudioFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

using namespace ClickTempoMapper;
using Point = TempoMap::Point;

// Click times for stretches of (bpm, clicks) at `beatsPerClick` beats per click.
std::vector<double> clicksAt(const std::vector<std::pair<double, int>>& stretches, double beatsPerClick = 1,
                             double start = 0.25)
{
    std::vector<double> times;
    double t = start;
    for (const auto& [bpm, count] : stretches) {
        for (int i = 0; i < count; ++i) {
            times.push_back(t);
            t += 60.0 / bpm * beatsPerClick;
        }
    }
    // The closing click ends the last stretch, so there is one click more than the counts add up
    // to: stretches of 12 and 10 give 23 clicks.
    times.push_back(t);
    return times;
}

// Gives `count` clicks, so one interval fewer. Multiplying by the index keeps rounding errors from
// adding up along the list.
std::vector<double> spaced(double step, int count, double start = 0)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(start + step * i);
    return times;
}

TEST(ClickTempoMapper, ATempoChangeMidSongKeepsTheMeasuredTemposToTheLastBit)
{
    // Clicks × 60 × beats a click ÷ seconds, as the map has always measured them.
    const double a = beatsPerHit(Subdivision::eighth);
    const std::vector<double> onsets = clicksAt({{97.3, 12}, {131.7, 10}}, a);
    // EXPECT_EQ compares doubles exactly, so the order of these operations matters: a reordered
    // formula could differ in the last bit.
    const auto measured = [&](size_t i, size_t k) { return static_cast<double>(k - i) * 60.0 * a / (onsets[k] - onsets[i]); };
    const std::vector<Point> points = tempoPoints(onsets, Subdivision::eighth, toleranceSeconds);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (Point{0, measured(0, 12)}));
    // The stretches share click 12. At half a beat a click it lies on beat 6, and the second tempo
    // is measured from there to the last click.
    EXPECT_EQ(points[1], (Point{12 * a, measured(12, onsets.size() - 1)}));
    EXPECT_EQ(averageBPM(onsets, Subdivision::eighth),
              tidy(static_cast<double>(onsets.size() - 1) * a * 60.0 / (onsets.back() - onsets.front())));

    // A stretch snapped to a whole tempo lays the next stretch's grid from where its own ends.
    const std::vector<double> snapped = clicksAt({{120.002, 8}, {90, 8}});
    const std::vector<Point> snappedPoints = tempoPoints(snapped, Subdivision::quarter, toleranceSeconds);
    ASSERT_EQ(snappedPoints.size(), 2u);
    EXPECT_EQ(snappedPoints[0], (Point{0, 120}));
    // Eight quarter clicks put the change on beat 8 exactly, also after the first tempo was
    // snapped from 120.002 to 120.
    EXPECT_EQ(snappedPoints[1].beat, 8);
}

TEST(ClickTempoMapper, SteadyClicksGiveOneTempo)
{
    const auto onsets = spaced(0.5, 16);
    EXPECT_EQ(tempoPoints(onsets, Subdivision::quarter, 0.03), (std::vector<Point>{{0, 120}}));
    // The same clicks count half a beat each, so the tempo is halved.
    EXPECT_EQ(tempoPoints(onsets, Subdivision::eighth, 0.03), (std::vector<Point>{{0, 60}}));
    EXPECT_EQ(averageBPM(onsets, Subdivision::quarter), 120);
}

TEST(ClickTempoMapper, ATempoChangeStartsANewPointAtTheSharedClick)
{
    auto onsets = spaced(0.5, 9);           // 0 … 4.0
    // The click at 4.0 s is the ninth, on beat 8. It ends the steps of 0.5 s (120 BPM) and begins
    // those of 0.4 s (150 BPM).
    for (const double t : spaced(0.4, 10, 4.4)) onsets.push_back(t);
    EXPECT_EQ(tempoPoints(onsets, Subdivision::quarter, 0.03), (std::vector<Point>{{0, 120}, {8, 150}}));
}

TEST(ClickTempoMapper, NearlyWholeTempoSnapsOnlyWhenTheGridFits)
{
    // 120.004 BPM over 20 clicks drifts 0.03 ms a click: the 120 grid fits.
    const double step = 60.0 / 120.004;
    const auto points = tempoPoints(spaced(step, 20), Subdivision::quarter, 0.03);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].bpm, 120);
    // With a tolerance too tight for the drift the measured tempo stays.
    const auto strict = tempoPoints(spaced(step, 20), Subdivision::quarter, 0.0000001);
    // Needed before strict[0] is read. The number of points is left open.
    ASSERT_FALSE(strict.empty());
    EXPECT_NE(strict[0].bpm, 120);
}

TEST(ClickTempoMapper, FewClicksAndCrowdedClicks)
{
    // One click has no interval to measure: there are no points, and the average falls back to
    // 120.
    EXPECT_TRUE(tempoPoints({1.0}, Subdivision::quarter, 0.03).empty());
    EXPECT_EQ(averageBPM({1.0}, Subdivision::quarter), 120);
    EXPECT_EQ(averageBPM({}, Subdivision::quarter), 120);
    const auto crowded = spaced(0.01, 6);
    // A step of 0.01 s would be 6000 BPM, and the result is held at 400.
    EXPECT_EQ(averageBPM(crowded, Subdivision::quarter), 400);
    const auto points = tempoPoints(crowded, Subdivision::quarter, 0.03);
    for (const auto& point : points) EXPECT_EQ(point.bpm, 400);
}

TEST(ClickTempoMapper, MainTempoCoversTheMostBeats)
{
    // The second argument is the beat the song ends on: 120 covers beats 0 to 8 and 150 only 8 to
    // 12.
    EXPECT_EQ(mainBPM({{0, 120}, {8, 150}}, 12), 120);
    EXPECT_EQ(mainBPM({{0, 120}, {4, 150}}, 12), 150);
    // Tempos are tidied before they are added up: 119.999 and 120.001 both count as 120, with 4 +
    // 8 = 12 beats against 4.
    EXPECT_EQ(mainBPM({{0, 119.999}, {4, 150}, {8, 120.001}}, 16), 120);
    EXPECT_EQ(mainBPM({{0, 150}, {4, 120}}, 8), 120);  // equal totals: the lower tempo
    EXPECT_FALSE(mainBPM({}, 8).has_value());
}

TEST(ClickTempoMapper, TidyRoundsToWholeOrTwoDecimals)
{
    struct Case {
        double in, out;
    };
    // 120.004 and 120.006 lie on either side of the limit: the first becomes 120, the second keeps
    // two decimals as 120.01.
    for (const auto& [in, out] : std::vector<Case>{{120.004, 120}, {119.995, 120}, {120.006, 120.01}, {87.456, 87.46}, {92.25, 92.25}}) {
        EXPECT_DOUBLE_EQ(tidy(in), out) << in;
    }
}

TEST(ClickTempoMapper, OnsetsComeFromRisesOfThePeakEnvelope)
{
    // Windows of 0.01 s: two rises within the refractory time count once, at the larger.
    std::vector<float> env(100, 0.0f);
    env[10] = 0.5f;
    env[12] = 1.0f;
    env[50] = 0.3f;   // 30 % of the loudest, rises enough
    env[80] = 0.05f;  // below the level fraction
    // After the envelope come the window length, the refractory time and the level fraction, here
    // 0.15 of the loudest window.
    const auto onsets = onsetsFromEnvelope(env, 0.01, 0.06, 0.15f, 0.1f);
    ASSERT_EQ(onsets.size(), 2u);
    // Window 12 at 0.01 s each. The rise at window 10 is only 0.02 s earlier, inside the 0.06 s,
    // so the louder one stands for both.
    EXPECT_DOUBLE_EQ(onsets[0], 0.12);
    EXPECT_DOUBLE_EQ(onsets[1], 0.50);
    EXPECT_TRUE(onsetsFromEnvelope(std::vector<float>(10, 0.0f), 0.01, 0.06, 0.15f, 0.1f).empty());
    // An envelope that begins at its loudest and then falls has no onset.
    EXPECT_TRUE(onsetsFromEnvelope({1.0f, 0.5f}, 0.01, 0.06, 0.15f, 0.1f).empty());
}

// One click stem to write and the tempo map it must give. `what` also names the stem's file, so it
// must be unique and fit for a file name.
struct StemCase {
    const char* what;
    std::vector<std::pair<double, int>> stretches;
    Subdivision subdivision;
    int accentEvery;
    std::vector<Point> expected;
};

TEST(ClickTempoMapper, ClickStemsBecomeTempoMapsWithinAHundredthOfABeatPerMinute)
{
    const std::vector<StemCase> cases = {
        {"constant", {{128, 200}}, Subdivision::quarter, 4, {{0, 128}}},
        {"tempo change", {{90, 64}, {140, 96}}, Subdivision::quarter, 4, {{0, 90}, {64, 140}}},
        {"six-eight in eighths", {{72, 288}}, Subdivision::eighth, 3, {{0, 72}}},
        {"fractional", {{97.5, 160}}, Subdivision::quarter, 4, {{0, 97.5}}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const double beatsPerClick = beatsPerHit(c.subdivision);
        const auto times = clicksAt(c.stretches, beatsPerClick);
        const auto file = dir / (std::string(c.what) + ".wav");
        test::writeClickStem(file, times, 44100, c.accentEvery, 2);
        const auto analysis = analyze(file, c.subdivision);
        // Accented clicks and those half as loud must each be heard exactly once.
        EXPECT_EQ(analysis.onsets.size(), times.size()) << c.what;
        // Stops the test on a wrong count, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(analysis.tempoPoints.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(analysis.tempoPoints[i].beat, c.expected[i].beat) << c.what;
            // The beat follows from counting clicks and is exact, while the tempo is measured from
            // audio and only comes close.
            EXPECT_NEAR(analysis.tempoPoints[i].bpm, c.expected[i].bpm, 0.01) << c.what;
        }
    }
}

TEST(ClickTempoMapper, UnreadableFileHasNoOnsets)
{
    test::TempDir dir;
    test::writeBytes(dir / "click.wav", "nothing");
    const auto analysis = analyze(dir / "click.wav", Subdivision::quarter);
    // A file that can't be decoded gives the same result as too few clicks, not an exception.
    EXPECT_TRUE(analysis.onsets.empty());
    EXPECT_TRUE(analysis.tempoPoints.empty());
    EXPECT_EQ(analysis.averageBPM, 120);
}

TEST(ClickTempoMapper, SubdivisionsHaveTheirRawValues)
{
    EXPECT_EQ(rawValue(Subdivision::quarter), "quarter");
    EXPECT_EQ(subdivisionNamed("eighth"), Subdivision::eighth);
    // Raw values are matched with their case.
    EXPECT_FALSE(subdivisionNamed("Eighth").has_value());
}

}  // namespace
}  // namespace selvy
