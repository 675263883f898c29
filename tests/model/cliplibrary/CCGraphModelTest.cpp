// The envelope graph without its painting: positions, grid, readouts and the drag that adds,
// moves and bends points, on a graph 800 × 254 pixels over 8 beats (100 pixels a beat, 2 pixels
// a value).
#include "cliplibrary/CCGraphModel.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using GraphPoint = CCGraphModel::Point;

// The scale is 8 beats, 4 beats to a bar, the snapping step and a meter beat of 1. Pixels follow
// from both scale and size, so a test changing either one changes what its coordinates mean.
CCGraphModel graphOver(std::vector<CCPoint> points, double step = 1)
{
    CCGraphModel graph;
    graph.setScale(8, 4, step, 1);
    graph.setSize(800, 254);
    graph.setPoints(std::move(points));
    return graph;
}

// Compares points by position only; ids and curves are left out.
std::vector<std::pair<double, int64_t>> graphBeatsAndValues(const std::vector<CCPoint>& points)
{
    std::vector<std::pair<double, int64_t>> out;
    for (const CCPoint& point : points) out.emplace_back(point.beat, point.value);
    return out;
}

// Labels count bar, beat and step from 1. For 5.5 with a step of 0.25: one whole bar gives 2, the
// remaining 1.5 gives beat 2, and 0.5 / 0.25 = 2 gives step 3, so "2.2.3". The third part is left
// off when it would be the first step.
TEST(CCGraphModel, PositionLabels)
{
    struct Case {
        double barBeats, step, meterBeat, beat;
        const char* text;
    };
    // Without a bar length the plain beat is shown. A step and meter beat of 0 work like 0.25 and
    // 1, so 0.75 becomes "1.1.4" with no division by zero.
    const Case cases[] = {{4, 0.25, 1, 0, "1.1"},     {4, 0.25, 1, 5.5, "2.2.3"}, {4, 0.25, 1, 7, "2.4"},
                          {0, 0.25, 1, 3.25, "3.25"}, {4, 0.5, 1, 4.5, "2.1.2"},  {4, 1, 1, 5.4, "2.2"},
                          {4, 0, 0, 0.75, "1.1.4"}};
    for (const Case& c : cases) {
        CCGraphModel graph;
        graph.setScale(8, c.barBeats, c.step, c.meterBeat);
        EXPECT_EQ(graph.positionLabel(c.beat), c.text) << c.beat;
    }
}

TEST(CCGraphModel, ValueAtIsTheStraightChordEvenOfABentSegment)
{
    // The points are given out of order, so the lookup must order them by beat itself. Halfway
    // from beat 2 to 6 the value is 50, whatever the curve of 2.5 says.
    CCGraphModel graph = graphOver({CCPoint{6, 100, 0}, CCPoint{2, 0, 2.5}});
    // Before the first point its value holds, and after the last point that one's; with no points
    // the value is 0.
    EXPECT_EQ(graph.valueAt(0), 0);
    EXPECT_EQ(graph.valueAt(4), 50);
    EXPECT_EQ(graph.valueAt(5), 75);
    EXPECT_EQ(graph.valueAt(8), 100);
    EXPECT_EQ(graphOver({}).valueAt(3), 0);
}

TEST(CCGraphModel, BendFractions)
{
    struct Case {
        double curve, fx1, fy1, fx2, fy2;
    };
    // Control points start at a third and two thirds, a straight line. One unit of curve moves
    // both by -0.11 in x and +0.22 in y: 1/3 - 0.11 = 0.2233 and 1/3 + 0.22 = 0.5533. The curve is
    // limited to 3 either way, so 9 equals 3, and the fractions stay within 0..1: 2/3 + 0.66
    // becomes 1.
    const Case cases[] = {{0, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3},
                          {1, 0.2233, 0.5533, 0.5567, 0.8867},
                          {3, 0.0033, 0.9933, 0.3367, 1},
                          {9, 0.0033, 0.9933, 0.3367, 1},
                          {-3, 0.6633, 0, 0.9967, 0.0067}};
    for (const Case& c : cases) {
        const CCGraphModel::Bend bend = CCGraphModel::bend(c.curve);
        EXPECT_NEAR(bend.fx1, c.fx1, 0.0001) << c.curve;
        EXPECT_NEAR(bend.fy1, c.fy1, 0.0001) << c.curve;
        EXPECT_NEAR(bend.fx2, c.fx2, 0.0001) << c.curve;
        EXPECT_NEAR(bend.fy2, c.fy2, 0.0001) << c.curve;
    }
}

TEST(CCGraphModel, OnlyBarLinesWhenStepsAreUnderNinePixelsApart)
{
    CCGraphModel graph = graphOver({});
    // Steps of one beat over 8 beats give 9 lines, because both ends are drawn.
    EXPECT_EQ(graph.beatLines().size(), 9u);
    graph.setScale(8, 4, 0.25, 1);
    graph.setSize(200, 100);  // a quarter beat is 6.25 pixels
    const auto lines = graph.beatLines();
    // With 4 beats to a bar only beats 0, 4 and 8 are left.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_TRUE(line.bar);
    graph.setScale(8, 0, 0.25, 1);
    EXPECT_TRUE(graph.beatLines().empty()) << "without bars nothing is left";
}

TEST(CCGraphModel, AClickNearAHandleGrabsItAndElsewhereAddsASnappedPoint)
{
    // Point 0 at (200, 127), point 1 at (220, 127): a click at (211, 127) is nearer point 1.
    CCGraphModel graph = graphOver({CCPoint{2, 64, 0}, CCPoint{2.2, 64, 0}});
    const GraphPoint between{211, graph.y(64)};
    graph.dragChanged(between, between, {});
    EXPECT_EQ(graph.dragIndex(), 1);
    graph.dragEnded();
    EXPECT_EQ(graph.points().size(), 2u);
    // The snap takes the point from 2.2 to 2, onto its neighbour. Two points on one beat are
    // allowed and are not merged.
    EXPECT_EQ(graph.points()[1].beat, 2) << "a click snaps the grabbed point to the grid";

    // Far from both: a new point snapped to the beat, its value from the height.
    const GraphPoint empty{540, 254 - 100 * 2};
    // x 540 is beat 5.4, snapped to 5; the pointer is 200 pixels above the bottom, which at 2
    // pixels a value makes 100.
    graph.dragChanged(empty, empty, {});
    ASSERT_TRUE(graph.readout());
    EXPECT_EQ(graph.readout()->text, "100  \u00b7  bar 2.2");
    EXPECT_TRUE(graph.readout()->dragging);
    EXPECT_TRUE(graph.dragEnded());
    EXPECT_EQ(graphBeatsAndValues(graph.points()), (std::vector<std::pair<double, int64_t>>{{2, 64}, {2, 64}, {5, 100}}));

    // With command held the new point keeps its exact beat.
    const GraphPoint fine{530, 254};
    // The last argument holds the option key first, then command.
    graph.dragChanged(fine, fine, {false, true});
    graph.dragEnded();
    EXPECT_DOUBLE_EQ(graph.points().back().beat, 5.3);
    EXPECT_EQ(graph.points().back().value, 0);
}

// While dragging, displayed() carries the change and points() stays as it was. The dragged point
// keeps its index even beyond a neighbour, as reordering midway would make the index mean another
// point.
TEST(CCGraphModel, DraggingPastANeighbourSortsOnlyWhenTheDragEnds)
{
    CCGraphModel graph = graphOver({CCPoint{1, 0, 0}, CCPoint{3, 127, 0}, CCPoint{5, 0, 0}});
    const GraphPoint start{100, graph.y(0)};
    // 420 pixels is beat 4.2, snapped to 4, and a pointer below the graph gives value 0.
    graph.dragChanged(start, {420, 1000}, {});
    EXPECT_EQ(graphBeatsAndValues(graph.displayed()), (std::vector<std::pair<double, int64_t>>{{4, 0}, {3, 127}, {5, 0}}));
    EXPECT_EQ(graph.points()[0].beat, 1) << "the lane changes once, at the end";
    graph.dragChanged(start, {2000, -50}, {});
    EXPECT_EQ(graph.displayed()[0].beat, 8);
    EXPECT_EQ(graph.displayed()[0].value, 127);
    // Command: a quarter of the pointer's speed, from where the point started.
    graph.dragChanged(start, {500, graph.y(0) - 254}, {false, true});
    EXPECT_EQ(graph.displayed()[0].beat, 2);
    EXPECT_EQ(graph.displayed()[0].value, 32);
    EXPECT_TRUE(graph.dragEnded());
    EXPECT_EQ(graphBeatsAndValues(graph.points()), (std::vector<std::pair<double, int64_t>>{{2, 32}, {3, 127}, {5, 0}}));
    EXPECT_FALSE(graph.dragIndex());
}

TEST(CCGraphModel, OptionDragBendsTheSegmentUnderThePointer)
{
    struct Case {
        double startX;
        double expectedBeat;  ///< of the point that starts the bent segment
    };
    // Beyond either end the last segment bends.
    const Case cases[] = {{250, 1}, {450, 3}, {50, 3}, {750, 3}};
    for (const Case& c : cases) {
        CCGraphModel graph = graphOver({CCPoint{5, 64, 0}, CCPoint{1, 0, 0}, CCPoint{3, 127, 0}});
        graph.dragChanged({c.startX, 10}, {c.startX, 10 - 127}, {true, false});
        ASSERT_TRUE(graph.dragSegIdx()) << c.startX;
        // The segment's index refers to the displayed list, which holds the bend before the drag
        // ends.
        const CCPoint& bent = graph.displayed()[static_cast<size_t>(*graph.dragSegIdx())];
        EXPECT_EQ(bent.beat, c.expectedBeat) << c.startX;
        // The full height of 254 pixels is worth 3, so 127 pixels give 1.5; dragging further stops
        // at 3.
        EXPECT_DOUBLE_EQ(bent.curve, 1.5) << "half the height up bends by 1.5";
        EXPECT_EQ(graph.readout()->text, "curve 150%");
        graph.dragChanged({c.startX, 10}, {c.startX, 10 - 2000}, {true, false});
        EXPECT_EQ(graph.displayed()[static_cast<size_t>(*graph.dragSegIdx())].curve, 3);
        graph.dragEnded();
    }
    // Starting on a handle moves the point instead.
    CCGraphModel graph = graphOver({CCPoint{1, 0, 0}, CCPoint{3, 127, 0}});
    // 5 pixels from the handle at x 100 still counts as being on it, and that wins over the option
    // key.
    graph.dragChanged({105, graph.y(0)}, {105, graph.y(0)}, {true, false});
    EXPECT_EQ(graph.dragIndex(), 0);
    EXPECT_FALSE(graph.dragSegIdx());
}

TEST(CCGraphModel, TheLastPointCannotBeDeleted)
{
    CCGraphModel graph = graphOver({CCPoint{1, 0, 0}, CCPoint{3, 127, 0}});
    // Deletion goes by id, which stays right when sorting changes the indices.
    EXPECT_TRUE(graph.deletePoint(graph.points()[0].id));
    ASSERT_EQ(graph.points().size(), 1u);
    EXPECT_FALSE(graph.deletePoint(graph.points()[0].id));
    EXPECT_EQ(graph.points().size(), 1u);

    // An empty lane: a click adds the first point.
    CCGraphModel empty = graphOver({});
    empty.dragChanged({400, 127}, {400, 127}, {});
    empty.dragEnded();
    // The height gives (254 - 127) / 2 = 63.5, which rounds up to 64.
    EXPECT_EQ(graphBeatsAndValues(empty.points()), (std::vector<std::pair<double, int64_t>>{{4, 64}}));
}

TEST(CCGraphModel, HoverReadsTheLineAndIsIgnoredDuringADrag)
{
    CCGraphModel graph = graphOver({CCPoint{0, 0, 0}, CCPoint{8, 127, 0}}, 0.25);
    // The pointer's height plays no part: at beat 5.5 the line is at 127 * 5.5 / 8 = 87.3, shown
    // as 87.
    graph.hoverChanged(GraphPoint{550, 3});
    ASSERT_TRUE(graph.readout());
    EXPECT_EQ(graph.readout()->text, "87  \u00b7  bar 2.2.3");
    EXPECT_FALSE(graph.readout()->dragging);
    ASSERT_TRUE(graph.readout()->dot);
    EXPECT_DOUBLE_EQ(graph.readout()->dot->x, 550);
    graph.dragChanged({0, 254}, {0, 254}, {});
    // This leave arrives during a drag and is dropped, so the earlier hover is still there
    // afterwards; the same call after the drag clears it.
    graph.hoverChanged(std::nullopt);
    graph.dragEnded();
    EXPECT_TRUE(graph.readout()) << "the hover outlives the drag";
    graph.hoverChanged(std::nullopt);
    EXPECT_FALSE(graph.readout());
}

// Keyboard edits change points() at once, without the drag's two stages, and return whether
// anything changed.
TEST(CCGraphModel, KeyboardEditingOfTheFocusedPoint)
{
    CCGraphModel graph = graphOver({CCPoint{0, 0, 0}, CCPoint{4, 100, 0}, CCPoint{8, 127, 0}});
    graph.moveFocus(1);
    EXPECT_EQ(graph.focusedPoint(), 1);
    EXPECT_TRUE(graph.nudgeValue(50));
    EXPECT_EQ(graph.points()[1].value, 127);
    EXPECT_FALSE(graph.nudgeValue(1)) << "values stop at 127";
    EXPECT_TRUE(graph.nudgeBeat(5));
    // 4 + 5 = 9 is limited to the clip's end at 8. The point now shares its beat with the last one
    // but stays before it, so the focus index remains right.
    EXPECT_EQ(graph.points()[1].beat, 8) << "kept within the clip";
    EXPECT_EQ(graph.focusedPoint(), 1);
    EXPECT_TRUE(graph.nudgeCurve(-0.25));
    EXPECT_EQ(graph.points()[1].curve, -0.25);
    graph.moveFocus(-1);
    EXPECT_TRUE(graph.addPointAfterFocus());
    // The new point goes halfway to the next one: beat (0 + 8) / 2 = 4 and value 127 / 2 = 63.5,
    // rounded to 64. The focus moves onto it, so the delete that follows removes just this point.
    EXPECT_EQ(graphBeatsAndValues(graph.points()), (std::vector<std::pair<double, int64_t>>{{0, 0}, {4, 64}, {8, 127}, {8, 127}}));
    EXPECT_EQ(graph.focusedPoint(), 1);
    EXPECT_TRUE(graph.deleteFocused());
    EXPECT_EQ(graphBeatsAndValues(graph.points()), (std::vector<std::pair<double, int64_t>>{{0, 0}, {8, 127}, {8, 127}}));
}

}  // namespace
}  // namespace kestrova
