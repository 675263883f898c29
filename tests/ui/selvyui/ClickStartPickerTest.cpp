/*
 * Checks how bar 1 of a click recording is placed, first on a plain model without a widget and
 * then through the picker that shows it. Bar 1 is the chosen hit plus an offset in seconds, never
 * before 0, and pointer positions become times through the visible window's start, span and width.
 * Clicking a hit or dragging the line changes the choice, while panning, zooming and scrolling
 * move the window. The last test loads peaks through a stub reader and follows a mouse click to
 * the widget's signals.
 */
#include "SelvyUI/ClickStartModel.h"
#include "SelvyUI/ClickStartPicker.h"

#include "model/ModelTestSupport.h"
#include "support/ParamNames.h"

#include <QApplication>
#include <QPushButton>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using selvy::ui::ClickStartModel;
using selvy::ui::ClickStartPicker;
using selvy::test::LabelName;

// Three hits half a second apart, a 300-point area showing 6 seconds (50 points a second) of a
// 12-second recording, bar 1 on the first hit (x = 26).
ClickStartModel threeHits()
{
    // At 50 points a second the hits lie at x = 26, 51 and 76, which is what the pointer cases
    // count their distances from.
    ClickStartModel model;
    model.onsets = {0.52, 1.02, 1.52};
    model.width = 300;
    model.duration = 12;
    return model;
}

struct StatusCase {
    std::string label;
    std::vector<double> onsets;
    int startIndex = 0;
    double nudge = 0;
    std::string status;
};
// GoogleTest finds this by its name and prints the label for a failing case; otherwise it would
// dump the struct's bytes.
void PrintTo(const StatusCase& value, std::ostream* out) { *out << value.label; }

class ClickStartStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ClickStartStatus, SaysWhereBarOneIs)
{
    ClickStartModel model;
    model.onsets = GetParam().onsets;
    model.startIndex = GetParam().startIndex;
    model.nudge = GetParam().nudge;
    EXPECT_EQ(model.statusLine(), GetParam().status);
}

// The offset shown is the one that took effect, not the one stored: with a hit at 0.01 s and a
// nudge of -0.5 s, bar 1 stops at 0 and the text says -10 ms, not -500. An empty hit list still
// gives a line instead of reading a hit that isn't there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickStartStatus,
    ::testing::Values(
        StatusCase{"under half a millisecond shows no offset", {0.52, 1.02, 1.52}, 0, 0.0004, "Bar 1 at 0.520 s, hit 1 of 3"},
        StatusCase{"earlier than the hit", {0.52, 1.02, 1.52}, 0, -0.012, "Bar 1 at 0.508 s, hit 1 of 3, -12 ms from the hit"},
        StatusCase{"later than the hit", {0.52, 1.02, 1.52}, 0, 0.012, "Bar 1 at 0.532 s, hit 1 of 3, +12 ms from the hit"},
        StatusCase{"bar 1 never lies before 0", {0.01}, 0, -0.5, "Bar 1 at 0.000 s, hit 1 of 1, -10 ms from the hit"},
        StatusCase{"no hits", {}, 0, 0, "Bar 1 at 0.000 s, hit 1 of 0"}),
    LabelName{});

// Positions are in points across the waveform; startIndex, nudge and viewStart are the values
// expected after the release, the last two in seconds.
struct PointerCase {
    std::string label;
    double pressX = 0;
    std::vector<double> moves;
    double releaseX = 0;
    int startIndex = 0;
    double nudge = 0;
    double viewStart = 0;
};
void PrintTo(const PointerCase& value, std::ostream* out) { *out << value.label; }

class ClickStartPointer : public ::testing::TestWithParam<PointerCase> {};

TEST_P(ClickStartPointer, ClicksDragsAndPans)
{
    const PointerCase& c = GetParam();
    ClickStartModel model = threeHits();
    // The press itself is a drag change with no movement. It has to come first, because its
    // distance from the line decides whether the line is grabbed.
    model.dragChanged(c.pressX, c.pressX, 0);
    for (const double x : c.moves) model.dragChanged(c.pressX, x, x - c.pressX);
    model.dragEnded(c.releaseX);
    EXPECT_EQ(model.startIndex, c.startIndex);
    EXPECT_NEAR(model.nudge, c.nudge, 1e-9);
    EXPECT_NEAR(model.viewStart, c.viewStart, 1e-9);
    EXPECT_FALSE(model.drag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClickStartPointer,
    ::testing::Values(
        PointerCase{"a click 2 points beside a hit selects it", 53, {}, 53, 1, 0, 0},
        PointerCase{"the line dropped 4 points from a hit snaps onto it", 26, {40, 55}, 55, 1, 0, 0},
        PointerCase{"the line dropped 6 points from a hit keeps the offset", 26, {40, 57}, 57, 1, 0.12, 0},
        PointerCase{"a press 8 points from the line grabs it at once", 34, {}, 34, 0, 0.16, 0},
        PointerCase{"a press 9 points away that moves 4 points pans", 35, {31, 31}, 31, 0, 0, 0.08},
        PointerCase{"a press that moves 2 points is a click", 100, {102}, 102, 2, 0, 0},
        PointerCase{"a pan can't pass the start", 100, {110, 150}, 150, 0, 0, 0},
        PointerCase{"the line dragged before 0 stays at 0", 26, {10, -40}, -40, 0, -0.52, 0}),
    LabelName{});

TEST(ClickStartModel, WithoutHitsAClickOrDropChangesNothing)
{
    ClickStartModel model;
    model.width = 300;
    model.startIndex = 0;
    model.nudge = 0.25;
    model.dragChanged(100, 100, 0);
    model.dragEnded(100);
    model.dragChanged(12, 12, 0);  // on the line (bar 1 at 0.25 s, x = 12.5)
    model.dragChanged(12, 80, 68);
    model.dragEnded(80);
    EXPECT_EQ(model.startIndex, 0);
    EXPECT_DOUBLE_EQ(model.nudge, 0.25);
}

TEST(ClickStartModel, NearestHitPrefersTheEarlierOfTwo)
{
    // The midpoint of the first two hits is 0.77 s, so that query is a tie. Times past the last
    // hit give the last one, and a model without hits gives no index.
    const ClickStartModel model = threeHits();
    EXPECT_EQ(model.nearestHit(0.77), 0);
    EXPECT_EQ(model.nearestHit(0.78), 1);
    EXPECT_EQ(model.nearestHit(50), 2);
    EXPECT_EQ(ClickStartModel{}.nearestHit(1), std::nullopt);
}

TEST(ClickStartModel, ZoomKeepsTheAnchorAndStaysInBounds)
{
    ClickStartModel model = threeHits();
    model.duration = 100;
    // The slider runs from the widest span at 0 to the narrowest at 1 on a logarithmic scale: for
    // 6 s, ln(60 / 6) / ln(60 / 0.25) is about 0.42.
    model.setZoomSliderValue(1);
    EXPECT_DOUBLE_EQ(model.span, 0.25);
    model.setZoomSliderValue(0);
    EXPECT_DOUBLE_EQ(model.span, 60);
    model.span = 6;
    EXPECT_NEAR(model.zoomSliderValue(), 0.42, 0.01);
    model.viewStart = 10;
    // The anchor is the middle of the view, 10 + 3 = 13 s. At a span of 3 s it stays in the middle
    // only if the view starts at 13 - 1.5 = 11.5.
    model.zoom(3, 0.5);
    EXPECT_DOUBLE_EQ(model.viewStart, 11.5);
    model.magnify(1000, 150);
    EXPECT_DOUBLE_EQ(model.span, 0.25);
    // A negative factor must not turn the span negative; it acts as 0.1 here, so 0.25 s becomes
    // 2.5 s.
    model.magnify(-5, 150);
    EXPECT_DOUBLE_EQ(model.span, 2.5);
    model.zoom(1000, 0.5);
    EXPECT_DOUBLE_EQ(model.span, 60);
    EXPECT_DOUBLE_EQ(model.viewStart, 0);
    // Near the end the view stops at the recording's end.
    model.span = 10;
    model.viewStart = 90;
    // Anchored at its left edge the view would run from 90 to 110 s, so its start is pulled back
    // to 100 - 20 = 80.
    model.zoom(20, 0);
    EXPECT_DOUBLE_EQ(model.viewStart, 80);
}

TEST(ClickStartModel, ScrollFollowsTheLargerAxis)
{
    ClickStartModel model = threeHits();
    model.duration = 100;
    model.viewStart = 10;
    model.scroll(0, 1, false);  // a wheel notch: 10 points
    EXPECT_DOUBLE_EQ(model.viewStart, 9.8);
    // Two points at 50 a second are 0.04 s, giving 9.76; following the vertical axis would have
    // given 9.84.
    model.scroll(2, -2, true);  // a tie goes to the horizontal axis
    EXPECT_DOUBLE_EQ(model.viewStart, 9.76);
    model.scroll(0, 0, true);
    EXPECT_DOUBLE_EQ(model.viewStart, 9.76);
    // The furthest start is the duration less the span, 100 - 6 = 94.
    model.scroll(-100000, 0, true);
    EXPECT_DOUBLE_EQ(model.viewStart, 94);
    // A recording shorter than the view does not scroll.
    ClickStartModel shortOne = threeHits();
    shortOne.duration = 4;
    shortOne.scroll(-300, 0, true);
    EXPECT_DOUBLE_EQ(shortOne.viewStart, 0);
    EXPECT_DOUBLE_EQ(shortOne.maxViewStart(), 0);
}

TEST(ClickStartModel, ButtonsStepSnapAndReveal)
{
    ClickStartModel model = threeHits();
    model.duration = 100;
    model.onsets = {0.52, 1.02, 10};
    EXPECT_FALSE(model.canStepBack());
    EXPECT_FALSE(model.canGoToFirstHit());
    EXPECT_FALSE(model.canSnap());
    model.stepForward();
    model.stepForward();
    EXPECT_EQ(model.startIndex, 2);
    EXPECT_FALSE(model.canStepForward());
    // Bar 1 at 10 s lay outside 0 … 6: it comes back a quarter of the way in.
    EXPECT_DOUBLE_EQ(model.viewStart, 8.5);
    model.nudge = 0.03;
    EXPECT_TRUE(model.canSnap());
    model.snapToHit();
    EXPECT_DOUBLE_EQ(model.nudge, 0);
    model.nudge = 0.02;
    // Going to the first hit also clears the offset. A quarter-span lead would start the view at
    // 0.52 - 1.5, below 0, so it stops at 0.
    model.firstHit();
    EXPECT_EQ(model.startIndex, 0);
    EXPECT_DOUBLE_EQ(model.nudge, 0);
    EXPECT_DOUBLE_EQ(model.viewStart, 0);
}

TEST(ClickStartModel, ListenAndOpenStartASecondBeforeBarOne)
{
    ClickStartModel model = threeHits();
    model.onsets = {0.4, 5};
    EXPECT_DOUBLE_EQ(model.listenStart(), 0);
    model.startIndex = 1;
    EXPECT_DOUBLE_EQ(model.listenStart(), 4);
    model.open(30);
    EXPECT_DOUBLE_EQ(model.viewStart, 4);
    model.open(7);  // a short recording: the view ends with it
    EXPECT_DOUBLE_EQ(model.viewStart, 1);
    // A duration that is not a number counts as 0, which keeps it out of the later view
    // arithmetic.
    model.open(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(model.duration, 0);
    EXPECT_DOUBLE_EQ(model.viewStart, 0);
}

TEST(ClickStartModel, GridStepsAndTimeLabels)
{
    // The steps are 100, 150 and 30 points wide in turn; the last shows that a very narrow area
    // still gets a step of 60 s.
    EXPECT_DOUBLE_EQ(ClickStartModel::gridStep(6, 300), 2);
    EXPECT_DOUBLE_EQ(ClickStartModel::gridStep(0.5, 300), 0.25);
    EXPECT_DOUBLE_EQ(ClickStartModel::gridStep(60, 30), 60);
    EXPECT_EQ(ClickStartModel::timeLabel(0.25, true), "0:00.250");
    EXPECT_EQ(ClickStartModel::timeLabel(75.3, false), "1:15.3");
    EXPECT_EQ(ClickStartModel::timeLabel(-3, false), "0:00.0");
    ClickStartModel model = threeHits();
    model.viewStart = 3;
    model.duration = 8;
    // The view would reach 3 + 6 = 9 s, but the label ends it at the recording's 8 s.
    EXPECT_EQ(model.rangeLabel(), "0:03.0 to 0:08.0 of 0:08.0");
}

TEST(ClickStartModel, PeaksOfAMovedViewAreDroppedOnceAWindowIsShown)
{
    ClickStartModel model = threeHits();
    const auto first = model.windowToLoad();
    ASSERT_EQ(first, (std::pair<double, double>{0, 6}));
    model.viewStart = 1;
    // Nothing shown yet: the late answer is better than a blank view.
    EXPECT_TRUE(model.acceptPeaks(*first, {0.5f}));
    EXPECT_EQ(model.windowToLoad(), (std::pair<double, double>{1, 7}));
    model.viewStart = 2;
    // Peaks are on screen by now and the view has moved from 1 to 2, so the answer for 1 to 7 is
    // refused and the old peaks stay. Only the window matching the view is taken, after which
    // nothing is left to load.
    EXPECT_FALSE(model.acceptPeaks({1, 7}, {0.7f}));
    EXPECT_EQ(model.peaks(), std::vector<float>{0.5f});
    EXPECT_TRUE(model.acceptPeaks({2, 8}, {0.9f}));
    EXPECT_EQ(model.windowToLoad(), std::nullopt);
    model.forgetPeaks();
    EXPECT_EQ(model.windowToLoad(), (std::pair<double, double>{2, 8}));
}

TEST(ClickStartPickerWidget, LoadsOffTheGuiThreadAndReportsAClickedHit)
{
    // The stub reader ignores the path, so the test needs no recording on disk.
    ClickStartPicker::Reader reader;
    reader.duration = [](const std::filesystem::path&) { return 12.0; };
    reader.windowPeaks = [](const std::filesystem::path&, int bins, double, double) {
        return std::vector<float>(static_cast<std::size_t>(bins), 0.5f);
    };
    ClickStartPicker picker("/recordings/click.wav", {0.52, 1.02, 1.52, 2.02}, 0, 0, *QThreadPool::globalInstance(), reader);
    picker.resize(600, 220);
    picker.show();
    ASSERT_TRUE(kestrova::testing::waitUntil([&] { return picker.isLoaded(); }));
    EXPECT_EQ(picker.model().peaks().size(), static_cast<std::size_t>(ClickStartPicker::windowBins));

    QSignalSpy chosen(&picker, &ClickStartPicker::startChanged);
    QSignalSpy listen(&picker, &ClickStartPicker::listenRequested);
    // The waveform's real width is used because the layout decides it. The click lands 2 points
    // beside the third hit, well away from the line at the first, so it selects that hit with no
    // offset.
    const double x = picker.model().xOf(1.52, picker.waveform()->width());
    QTest::mouseClick(picker.waveform(), Qt::LeftButton, {}, QPoint(static_cast<int>(x) + 2, 60));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().at(0).toInt(), 2);
    EXPECT_EQ(chosen.front().at(1).toDouble(), 0.0);
    const QList<QPushButton*> buttons = picker.findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        if (button->text().endsWith("Listen")) button->click();
    ASSERT_EQ(listen.count(), 1);
    // Listening starts a second before the newly clicked bar 1, 1.52 - 1 = 0.52; from the first
    // hit it would have been 0.
    EXPECT_DOUBLE_EQ(listen.front().at(1).toDouble(), 0.52);
    EXPECT_DOUBLE_EQ(listen.front().at(2).toDouble(), 6.0);
}

}  // namespace
