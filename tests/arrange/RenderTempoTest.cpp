/*
 * Checks how arrange::rewriteMasterAutomation rewrites one envelope of the main track, Tempo or
 * TimeSignature, so that it follows the pieces of a plan. Each test builds a small set as XML,
 * rewrites it in place for a list of pieces and compares the result with a literal expectation,
 * mostly through pointsOf. The tables cover where events land and which meter codes are written;
 * the separate tests cover Ids, NextPointeeId, events without a time, sets without an envelope and
 * the other main track element name. A jump shows as two events at one time, the old value first,
 * so the order of points matters in each comparison.
 */
#include "arrange/RenderTempo.h"

#include "arrange/StepSets.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/ArrangementReaders.h"
#include "music/SetNumbers.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace selvy::render_tempo_test {
namespace {

using namespace test::steps;
using arrange::Plan;
using arrange::Segment;

// Source end for a last piece that runs on without limit: such a piece has no end at which a
// closing event could fall.
constexpr double kEnd = std::numeric_limits<double>::infinity();

/// A timed point of an envelope: its time and value as written.
struct Point {
    // Kept as text, so a comparison also pins the number format: "16" and "16.0" would differ. A
    // missing attribute reads as an empty string.
    std::string time;
    std::string value;
    bool operator==(const Point&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Point;
// failed comparisons then print (time, value) pairs.
void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.time << ", " << p.value << ")"; }

// Takes the Id counter by reference so that numbering runs on from one envelope to the next and no
// two events share an Id.
std::string events(const std::string& element, const std::vector<Point>& points, int& id)
{
    std::string xml;
    for (const Point& p : points)
        xml += "<" + element + " Id=\"" + std::to_string(id++) + "\" Time=\"" + p.time + "\" Value=\"" + p.value + "\" />";
    return xml;
}

/// A set whose main track automates Tempo (target 8) and TimeSignature (target 9).
std::string automatedSet(const std::vector<Point>& tempo, const std::vector<Point>& meter, const std::string& mainTrack = "MasterTrack")
{
    // Tempo events are numbered first, then meter events: three tempo points get 1 to 3 and the
    // first meter point gets 4. The Id test below relies on this order.
    int id = 1;
    const std::string tempoEvents = events("FloatEvent", tempo, id);
    const std::string meterEvents = events("EnumEvent", meter, id);
    return setXml({}, "<" + mainTrack + "><AutomationEnvelopes><Envelopes>"
                          "<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"8\" /></EnvelopeTarget>"
                          "<Automation><Events>" + tempoEvents + "</Events></Automation></AutomationEnvelope>"
                          "<AutomationEnvelope Id=\"1\"><EnvelopeTarget><PointeeId Value=\"9\" /></EnvelopeTarget>"
                          "<Automation><Events>" + meterEvents + "</Events></Automation></AutomationEnvelope>"
                          "</Envelopes></AutomationEnvelopes><DeviceChain><Mixer>"
                          "<Tempo><Manual Value=\"120\" /><AutomationTarget Id=\"8\" /></Tempo>"
                          "<TimeSignature><Manual Value=\"201\" /><AutomationTarget Id=\"9\" /></TimeSignature>"
                          "</Mixer></DeviceChain></" + mainTrack + ">");
}

// Reads the envelope back through the liveset reader, so the tests see what other readers of the
// set would see. An envelope without events gives an empty list.
std::vector<Point> pointsOf(pugi::xml_node root, const std::string& parameter)
{
    std::vector<Point> points;
    for (const pugi::xml_node event : liveset::mainTrackAutomationEvents(root, parameter))
        points.push_back({event.attribute("Time").value(), event.attribute("Value").value()});
    return points;
}

// The event far before beat 0 that holds the value in force until the first timed event. It has to
// be defined above kTempoCases, which copies it during the same static initialisation.
const Point kInitial{"-63072000", "120"};

struct TempoCase {
    const char* label;
    std::vector<Point> source;
    std::vector<Segment> segments;
    std::vector<Point> expected;  // after the initial event
};
void PrintTo(const TempoCase& c, std::ostream* out) { *out << c.label; }

// In the reordered case output 0 plays source 32, where the last event is 130 from 16. The value
// is held, not interpolated to 135, so an event 130 is added at 0. Source 48 lands on 16 with 140.
// At 32 the next piece starts at source 0, so 140 closes the old piece and 120 opens the new one.
// Where the value does not change across a seam, as between two loops at 100, no event is added.
const TempoCase kTempoCases[] = {
    {"identity keeps every event",
     {kInitial, {"16", "130"}, {"48", "140"}},
     {piece(0, kEnd, 0)},
     {{"16", "130"}, {"48", "140"}}},
    {"reordered pieces jump at their seams",
     {kInitial, {"16", "130"}, {"48", "140"}},
     {piece(32, 64, 0), piece(0, 32, 32), piece(64, kEnd, 64)},
     {{"0", "130"}, {"16", "140"}, {"32", "140"}, {"32", "120"}, {"48", "130"}, {"64", "130"}, {"64", "140"}}},
    {"click loop between pieces of one tempo",
     {kInitial, {"0", "120"}},
     {piece(0, 32, 0), controlPiece(28, 4, 32, 100), piece(32, kEnd, 36)},
     {{"0", "120"}, {"32", "120"}, {"32", "100"}, {"36", "100"}, {"36", "120"}}},
    {"a second loop of the same tempo adds nothing",
     {kInitial, {"0", "120"}},
     {piece(0, 32, 0), controlPiece(28, 4, 32, 100), controlPiece(28, 4, 36, 100), piece(32, kEnd, 40)},
     {{"0", "120"}, {"32", "120"}, {"32", "100"}, {"40", "100"}, {"40", "120"}}},
    {"initial value only and a loop with a tempo",
     {kInitial},
     {piece(0, 32, 0), controlPiece(28, 4, 32, 100), piece(32, kEnd, 36)},
     {{"32", "120"}, {"32", "100"}, {"36", "100"}, {"36", "120"}}},
    {"initial value only and no override stays",
     {kInitial},
     {piece(32, 64, 0), piece(0, 32, 32)},
     {}},
    {"event on a piece end belongs to the next piece",
     {kInitial, {"0", "120"}, {"32", "90"}},
     {piece(0, 32, 0), piece(32, 64, 40)},
     {{"0", "120"}, {"40", "120"}, {"40", "90"}}},
    {"event on the last piece end stays in it",
     {kInitial, {"0", "120"}, {"32", "90"}},
     {piece(0, 32, 0)},
     {{"0", "120"}, {"32", "90"}}},
    {"a loop at the song tempo needs no jump",
     {kInitial, {"0", "120"}},
     {piece(0, 32, 0), controlPiece(28, 4, 32, 120), piece(32, kEnd, 36)},
     {{"0", "120"}}},
    {"a piece before the first event plays the initial value",
     {kInitial, {"16", "140"}},
     {piece(16, 32, 0), piece(0, 16, 16)},
     {{"0", "140"}, {"16", "140"}, {"16", "120"}, {"32", "140"}}},
};

class MasterTempoAutomation : public ::testing::TestWithParam<TempoCase> {};

TEST_P(MasterTempoAutomation, FollowsThePiecesOfThePlan)
{
    const TempoCase& c = GetParam();
    // No meter points are passed: the TimeSignature envelope is there but empty, and only Tempo is
    // rewritten.
    ALSDocument set = parseSet(automatedSet(c.source, {}));
    arrange::rewriteMasterAutomation(set.root(), segmentPlan(c.segments), "Tempo");
    // The initial event must come through unchanged and in front in each case, so the table lists
    // only what follows it.
    std::vector<Point> expected{kInitial};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(pointsOf(set.root(), "Tempo"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MasterTempoAutomation, ::testing::ValuesIn(kTempoCases), test::LabelName{});

TEST(MasterTempoEnvelope, CopiesKeepTheirIdsOnceAndNewEventsTakeIdsAboveTheSet)
{
    // The tempo events get Ids 1 to 3 and the meter event 4. Event 3 at source 16 is the start of
    // the first piece and also the end of the last one, so it is wanted at output 0 and again at
    // 32, but just one of the two may keep Id 3.
    ALSDocument set = parseSet(automatedSet({kInitial, {"0", "120"}, {"16", "130"}}, {{"-63072000", "201"}}));
    const int64_t before = ALSMerger::maxId(set.root());
    arrange::rewriteMasterAutomation(set.root(), segmentPlan({piece(16, 32, 0), piece(0, 16, 16)}), "Tempo");
    const std::vector<pugi::xml_node> events = liveset::mainTrackAutomationEvents(set.root(), "Tempo");
    // Has to stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_STREQ(events[0].attribute("Id").value(), "1");
    // 130 from 0 and 120 from 16 are the source's events 3 and 2 moved; the jumps at 16 and 32
    // are added and count on above the set.
    std::set<int64_t> ids;
    size_t fresh = 0;
    // Starts at 1 because the initial event was checked above. An Id up to the old maximum must be
    // one of the two source events; a higher one counts as new.
    for (size_t i = 1; i < events.size(); ++i) {
        const int64_t id = *music::parseInteger(events[i].attribute("Id").value());
        if (id > before) ++fresh;
        else EXPECT_TRUE(id == 2 || id == 3) << id;
        ids.insert(id);
    }
    // Four events follow the initial one, so four different Ids mean that none was given out
    // twice.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(fresh, 2u);
    // The highest Id of the whole set now belongs to one of these events.
    EXPECT_EQ(ALSMerger::maxId(set.root()), *ids.rbegin());
}

TEST(MasterTempoEnvelope, RaisesTheNextPointeeIdAboveTheNewEvents)
{
    std::string xml = automatedSet({kInitial, {"0", "120"}}, {});
    // Replacing zero characters inserts the text before the tag. The value 10 is just above 9, the
    // highest Id automatedSet writes. The loop adds two events at 16 with new Ids, so a
    // NextPointeeId left at 10 would no longer lie above them all.
    xml.replace(xml.find("</LiveSet>"), 0, "<NextPointeeId Value=\"10\" />");
    ALSDocument set = parseSet(xml);
    arrange::rewriteMasterAutomation(set.root(), segmentPlan({piece(0, 16, 0), controlPiece(12, 4, 16, 90)}), "Tempo");
    const int64_t next = *music::parseInteger(valueAt(set.root(), "LiveSet/NextPointeeId"));
    EXPECT_GT(next, ALSMerger::maxId(set.root()));
}

TEST(MasterTempoEnvelope, KeepsAnEventWithoutATime)
{
    std::string xml = automatedSet({kInitial, {"0", "120"}}, {});
    const std::string odd = "<FloatEvent Id=\"77\" Value=\"99\" />";
    // The first closing tag belongs to the Tempo envelope, so the odd event stands after the timed
    // one in the source.
    xml.replace(xml.find("</Events>"), 0, odd);
    ALSDocument set = parseSet(xml);
    arrange::rewriteMasterAutomation(set.root(), segmentPlan({piece(0, kEnd, 8)}), "Tempo");
    const std::vector<Point> points = pointsOf(set.root(), "Tempo");
    // Without a time the event cannot be moved by 8 beats. It is kept as it is and comes out
    // between the initial event and the moved ones.
    EXPECT_EQ(points, (std::vector<Point>{kInitial, {"", "99"}, {"8", "120"}}));
}

TEST(MasterTempoEnvelope, LeavesASetWithoutAnEnvelopeAlone)
{
    const std::string xml = setXml({trackXml("Drums", {{0, 4, "a"}})});
    ALSDocument set = parseSet(xml);
    // The override asks for tempo 100, yet no envelope is created to hold it.
    arrange::rewriteMasterAutomation(set.root(), segmentPlan({controlPiece(0, 4, 0, 100)}), "Tempo");
    // The expected text is parsed and written once as well, so both sides have gone through the
    // same formatting.
    EXPECT_EQ(set.xmlText(), parseSet(xml).xmlText());
}

TEST(MasterTempoEnvelope, ReadsTheMainTrackOfLive12)
{
    ALSDocument set = parseSet(automatedSet({kInitial, {"0", "120"}}, {}, "MainTrack"));
    arrange::rewriteMasterAutomation(set.root(), segmentPlan({piece(0, 16, 0), controlPiece(12, 4, 16, 90)}), "Tempo");
    // The loop is the last piece, so its tempo of 90 stands to the end and no event at 20 returns
    // to 120.
    EXPECT_EQ(pointsOf(set.root(), "Tempo"), (std::vector<Point>{kInitial, {"0", "120"}, {"16", "120"}, {"16", "90"}}));
}

// The expected codes fit numerator less one plus 99 for each doubling of the denominator: 7/8
// gives 6 + 3 * 99 = 303 and 4/4 gives 3 + 2 * 99 = 201. A denominator of 0 gives the same code as
// 1.
struct MeterCase {
    const char* label;
    TimeSignature meter;
    const char* code;
};
void PrintTo(const MeterCase& c, std::ostream* out) { *out << c.label; }

class MasterMeterAutomation : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MasterMeterAutomation, WritesTheLoopMeterAsLivesCode)
{
    ALSDocument set = parseSet(automatedSet({kInitial}, {{"-63072000", "201"}, {"0", "201"}}));
    // The loop overrides the meter but leaves the tempo empty. At 16 the held code 201 is written
    // first, then the new one.
    arrange::rewriteMasterAutomation(set.root(), segmentPlan({piece(0, 16, 0), controlPiece(12, 4, 16, std::nullopt, GetParam().meter)}),
                                     "TimeSignature");
    EXPECT_EQ(pointsOf(set.root(), "TimeSignature"),
              (std::vector<Point>{{"-63072000", "201"}, {"0", "201"}, {"16", "201"}, {"16", GetParam().code}}));
    // Rewriting one parameter must leave the envelope of the other as it was.
    EXPECT_EQ(pointsOf(set.root(), "Tempo"), (std::vector<Point>{kInitial}));
}

INSTANTIATE_TEST_SUITE_P(Meters, MasterMeterAutomation,
                         ::testing::Values(MeterCase{"seven eight", {7, 8}, "303"}, MeterCase{"five four", {5, 4}, "202"},
                                           MeterCase{"twelve eight", {12, 8}, "308"}, MeterCase{"four one", {4, 1}, "3"},
                                           MeterCase{"denominator zero", {4, 0}, "3"}, MeterCase{"six eight", {6, 8}, "302"}),
                         test::LabelName{});

}  // namespace
}  // namespace selvy::render_tempo_test
