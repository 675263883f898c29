// The envelope sheet's working copy: what a message opens as, lanes added and removed, the
// length against the grid, and the message Save writes back.
#include "cliplibrary/CCEnvelopeModel.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using EnvelopeGrid = CCEnvelopeModel::GridUnit;

// Leaves out id and curve so that expected points can be written as plain pairs; tests that care
// about those two check them separately.
std::vector<std::pair<double, int64_t>> envelopeBeatsAndValues(const std::vector<CCPoint>& points)
{
    std::vector<std::pair<double, int64_t>> out;
    for (const CCPoint& point : points) out.emplace_back(point.beat, point.value);
    return out;
}

// Leaves isCC alone, so the message counts as a note. Its length of 4 differs from the 8 beats a
// new envelope gets, which shows that a note's length is not taken over.
MidiMsg envelopeNote(int64_t number)
{
    MidiMsg message;
    message.number = number;
    message.value = 100;
    message.lengthBeats = 4;
    return message;
}

// A note lends only its number, as the controller; without a message the controller is 74. The
// model is built with a bar of 4 beats, so 8 beats read as 2 bars.
TEST(CCEnvelopeModel, ANoteOrNoMessageOpensAsOneRampOverEightBeats)
{
    struct Case {
        const char* what;
        std::optional<MidiMsg> midi;
        int64_t controller;
    };
    const Case cases[] = {{"no message", std::nullopt, 74}, {"note 74", envelopeNote(74), 74}, {"note 60", envelopeNote(60), 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCEnvelopeModel model(4);
        model.loadLanes(c.midi);
        ASSERT_EQ(model.lanes().size(), 1u);
        EXPECT_EQ(model.lanes()[0].controller, c.controller);
        EXPECT_EQ(model.lanes()[0].value, 100);
        EXPECT_EQ(envelopeBeatsAndValues(model.lanes()[0].points), (std::vector<std::pair<double, int64_t>>{{0, 0}, {8, 127}}));
        EXPECT_EQ(model.lenBeats(), 8);
        EXPECT_EQ(model.sel(), 0);
        EXPECT_EQ(CCEnvelopeModel::lengthLabel(model.lenBeats(), model.bar()), "8 beats \u00b7 2 bars");
    }
}

TEST(CCEnvelopeModel, ACCWithoutLanesOpensAsOneLaneAndSavesItIntoLanes)
{
    MidiMsg cc;
    cc.isCC = true;
    cc.number = 11;
    cc.value = 90;
    cc.ccPoints = {CCPoint{0, 10, 0}, CCPoint{2, 20, 0.5}};
    cc.lengthBeats = 0.1;
    CCEnvelopeModel model(4);
    model.loadLanes(cc);
    ASSERT_EQ(model.lanes().size(), 1u);
    EXPECT_EQ(model.lanes()[0].controller, 11);
    EXPECT_EQ(model.lanes()[0].value, 90);
    // Loading leaves the points as they are: the one at beat 2 stays although the clip's length
    // becomes 0.25.
    EXPECT_EQ(model.lanes()[0].points, cc.ccPoints);
    EXPECT_EQ(model.lenBeats(), 0.25) << "a clip is at least a quarter beat long";

    const std::optional<MidiMsg> saved = model.save();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->isCC);
    EXPECT_EQ(saved->number, 11);
    // The message's own value is written as 127 while the lane keeps its 90, so the original value
    // has to be read from the lane. The points likewise move into ccLanes and ccPoints is left
    // empty.
    EXPECT_EQ(saved->value, 127);
    EXPECT_TRUE(saved->ccPoints.empty());
    ASSERT_TRUE(saved->ccLanes);
    EXPECT_EQ(*saved->ccLanes, model.lanes());
    EXPECT_EQ(saved->lengthBeats, 0.25);

    // Opened again, the saved lanes come back as they were.
    CCEnvelopeModel again(4);
    again.loadLanes(saved);
    EXPECT_EQ(again.lanes(), model.lanes());
}

// The search starts at 1, not 0. With 2 taken by the first lane, the first addition gets 1 and the
// second skips to 3. A new lane is flat at 64 from beat 0 to the current length, here 6.
TEST(CCEnvelopeModel, AddingPicksTheSmallestFreeControllerAndSelectsIt)
{
    CCEnvelopeModel model(4);
    model.loadLanes(envelopeNote(2));
    model.setLenBeats(6);
    ASSERT_TRUE(model.addLane());
    ASSERT_TRUE(model.addLane());
    ASSERT_EQ(model.lanes().size(), 3u);
    EXPECT_EQ(model.lanes()[1].controller, 1);
    EXPECT_EQ(model.lanes()[2].controller, 3) << "2 is taken by the first lane";
    EXPECT_EQ(model.sel(), 2);
    EXPECT_EQ(envelopeBeatsAndValues(model.lanes()[2].points), (std::vector<std::pair<double, int64_t>>{{0, 64}, {6, 64}}));
    EXPECT_EQ(model.lanes()[2].value, 100);
    // Points need ids of their own even within one new lane, since beat and value can be the same
    // for several points.
    EXPECT_NE(model.lanes()[2].points[0].id, model.lanes()[2].points[1].id);
    // The ghosts are the lanes other than the selected one: 3 lanes less 1 gives 2.
    EXPECT_EQ(model.ghosts().size(), 2u);

    model.setController(2, 0);
    EXPECT_EQ(model.lanes()[2].controller, 0) << "a lane's stepper still reaches 0";
    // Out-of-range controllers are limited to 0..127 rather than refused.
    model.setController(2, 500);
    EXPECT_EQ(model.lanes()[2].controller, 127);
}

TEST(CCEnvelopeModel, PlusAddsNothingWhenEveryControllerIsTaken)
{
    CCEnvelopeModel model(4);
    model.loadLanes(envelopeNote(1));
    while (model.canAddLane()) ASSERT_TRUE(model.addLane());
    // One loaded lane plus 126 added ones cover controllers 1 to 127; 0 is not handed out by
    // addLane.
    EXPECT_EQ(model.lanes().size(), 127u);
    const int selected = model.sel();
    EXPECT_FALSE(model.addLane());
    EXPECT_EQ(model.lanes().size(), 127u) << "no second lane on controller 1";
    EXPECT_EQ(model.sel(), selected);
    EXPECT_TRUE(model.canSave());
    // Controller 0 is still free for a lane's own stepper.
    model.setController(0, 0);
    // Moving the first lane from 1 to 0 frees controller 1, so there is room for one more lane.
    EXPECT_TRUE(model.canAddLane());
}

// A clash is allowed while editing and stops only the save. The added lane starts on 1, is moved
// onto 7 beside the first lane, and save returns nothing until it moves on to 8.
TEST(CCEnvelopeModel, TwoLanesOnOneControllerCannotBeSaved)
{
    CCEnvelopeModel model(4);
    model.loadLanes(envelopeNote(7));
    model.addLane();
    EXPECT_TRUE(model.canSave());
    // Without a clash sharedController holds no number and the text for it is empty, so the text
    // can be asked for at any time.
    EXPECT_TRUE(CCEnvelopeModel::sharedControllerText(model.sharedController()).empty());
    model.setController(1, 7);
    EXPECT_EQ(model.sharedController(), 7);
    EXPECT_FALSE(model.canSave());
    EXPECT_FALSE(model.save());
    const std::string sentence = CCEnvelopeModel::sharedControllerText(model.sharedController());
    EXPECT_NE(sentence.find("CC 7"), std::string::npos) << sentence;
    model.setController(1, 8);
    EXPECT_TRUE(model.save());

    // A stored clip that already has two lanes on one controller opens, but is not saved so.
    MidiMsg stored = *model.save();
    (*stored.ccLanes)[1].controller = 7;
    // Loading does not repair or drop the doubled lane; the clip opens with both and the user has
    // to separate them before saving.
    CCEnvelopeModel reopened(4);
    reopened.loadLanes(stored);
    EXPECT_FALSE(reopened.canSave());
}

// The lanes start on 74, and two additions take 1 and 2. Deleting index 2 leaves 74 and 1, and
// deleting index 0 then leaves only 1.
TEST(CCEnvelopeModel, TheLastLaneCannotBeDeleted)
{
    CCEnvelopeModel model(4);
    model.loadLanes(std::nullopt);
    model.deleteLane(0);
    EXPECT_EQ(model.lanes().size(), 1u);
    model.addLane();
    model.addLane();
    // An index beyond the lanes is ignored and changes nothing.
    model.deleteLane(5);
    EXPECT_EQ(model.lanes().size(), 3u);
    model.deleteLane(2);
    EXPECT_EQ(model.lanes().size(), 2u);
    EXPECT_EQ(model.sel(), 1) << "the selection moves to the lane now last";
    model.selectLane(0);
    model.deleteLane(0);
    // Deleting the selected first lane keeps the selection at index 0, which now means the lane
    // that moved up.
    EXPECT_EQ(model.sel(), 0);
    EXPECT_EQ(model.lanes()[0].controller, 1);
    EXPECT_EQ(model.save()->number, 1) << "the message's number is the first lane's controller";
}

// Points beyond the new end are moved to it, not removed, so those at 7 and 8 both end up at 5.
// The original beats are not remembered: going on to 12 beats leaves them at 5.
TEST(CCEnvelopeModel, ShorteningPullsLaterPointsOntoTheEndAndLengtheningMovesNothing)
{
    CCEnvelopeModel model(4);
    model.loadLanes(std::nullopt);
    model.setPoints(0, {CCPoint{0, 0, 0.5}, CCPoint{3, 300, 0}, CCPoint{7, 127, 0}, CCPoint{8, 127, 0}});
    const selvy::Uuid laneID = model.lanes()[0].id;
    model.setLenBeats(5);
    // The value 300 comes out as 127, the highest value of a lane.
    EXPECT_EQ(envelopeBeatsAndValues(model.lanes()[0].points), (std::vector<std::pair<double, int64_t>>{{0, 0}, {3, 127}, {5, 127}, {5, 127}}));
    // Pulling points in must keep curves and the lane's id, or a change of length would lose bends
    // and whatever refers to the lane by id.
    EXPECT_EQ(model.lanes()[0].points[0].curve, 0.5);
    EXPECT_EQ(model.lanes()[0].id, laneID);
    model.setLenBeats(12);
    EXPECT_EQ(envelopeBeatsAndValues(model.lanes()[0].points), (std::vector<std::pair<double, int64_t>>{{0, 0}, {3, 127}, {5, 127}, {5, 127}}));
    // The stepper stays within one grid step and 256 beats.
    model.setLenBeats(0);
    // With the grid still at its default, one step is 1 beat, so a length of 0 becomes 1.
    EXPECT_EQ(model.lenBeats(), 1);
    model.setLenBeats(1000);
    EXPECT_EQ(model.lenBeats(), 256);
}

// The length is divided by the new step, rounded and multiplied back, with one step as the least.
// 1.75 / 0.5 = 3.5 rounds to 4 steps, giving 2 beats; 0.5 / 4 = 0.125 would round to 0 and becomes
// 1 bar, 4 beats.
TEST(CCEnvelopeModel, ChangingTheGridSnapsTheLength)
{
    struct Case {
        EnvelopeGrid from;
        double length;
        EnvelopeGrid to;
        double snapped;
    };
    // 5.5 / 4 rounds to 1 bar; 6 / 4 = 1.5 rounds away from zero to 2 bars.
    const Case cases[] = {{EnvelopeGrid::sixteenth, 5.5, EnvelopeGrid::bar, 4}, {EnvelopeGrid::sixteenth, 6, EnvelopeGrid::bar, 8}, {EnvelopeGrid::eighth, 0.5, EnvelopeGrid::bar, 4},
                          {EnvelopeGrid::sixteenth, 1.75, EnvelopeGrid::eighth, 2}, {EnvelopeGrid::sixteenth, 1.25, EnvelopeGrid::beat, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CCEnvelopeModel::label(c.from)) + " " + std::to_string(c.length) + " -> " +
                     std::string(CCEnvelopeModel::label(c.to)));
        CCEnvelopeModel model(4);
        model.loadLanes(std::nullopt);
        model.setGridUnit(c.from);
        model.setLenBeats(c.length);
        // Makes sure the starting length was taken unchanged; otherwise the snapped result would
        // not show what the change of grid did.
        EXPECT_EQ(model.lenBeats(), c.length);
        model.setGridUnit(c.to);
        EXPECT_EQ(model.lenBeats(), c.snapped);
        // Snapping can shorten the clip, and points must then be pulled in just as when the length
        // is set directly.
        for (const CCPoint& point : model.lanes()[0].points) EXPECT_LE(point.beat, c.snapped);
    }
}

TEST(CCEnvelopeModel, GridStepsLabelsAndLengthTexts)
{
    // Steps are fractions of the bar, not fixed beats: a "beat" is a quarter of it, so a 3-beat
    // bar gives 0.75. The bar's own step is at least 0.25, which keeps a tiny bar from giving a
    // tiny step.
    EXPECT_EQ(CCEnvelopeModel::gridStep(EnvelopeGrid::bar, 4), 4);
    EXPECT_EQ(CCEnvelopeModel::gridStep(EnvelopeGrid::bar, 0.1), 0.25);
    EXPECT_EQ(CCEnvelopeModel::gridStep(EnvelopeGrid::beat, 3), 0.75);
    EXPECT_EQ(CCEnvelopeModel::gridStep(EnvelopeGrid::eighth, 4), 0.5);
    EXPECT_EQ(CCEnvelopeModel::gridStep(EnvelopeGrid::sixteenth, 4), 0.25);
    for (const EnvelopeGrid unit : CCEnvelopeModel::gridUnits) EXPECT_EQ(CCEnvelopeModel::gridUnit(CCEnvelopeModel::rawValue(unit)), unit);
    // Raw values are matched exactly, and text that is not one of them gives nothing instead of a
    // default unit.
    EXPECT_FALSE(CCEnvelopeModel::gridUnit("Bar"));

    struct Case {
        double beats;
        const char* text;
    };
    // The bar count is rounded to two decimals without trailing zeros: 1.75 / 4 = 0.4375 shows as
    // 0.44. The singular is used for exactly 1, so 0.25 still reads "bars".
    const Case cases[] = {{8, "8 beats \u00b7 2 bars"}, {1, "1 beat \u00b7 0.25 bars"}, {1.75, "1.75 beats \u00b7 0.44 bars"},
                          {4, "4 beats \u00b7 1 bar"}};
    for (const Case& c : cases) {
        CCEnvelopeModel model(4);
        // The finest grid is set first because the length can't go below one step and 1.75 needs
        // quarter-beat precision.
        model.setGridUnit(EnvelopeGrid::sixteenth);
        model.setLenBeats(c.beats);
        EXPECT_EQ(CCEnvelopeModel::lengthLabel(model.lenBeats(), model.bar()), c.text);
    }
}

}  // namespace
}  // namespace kestrova
