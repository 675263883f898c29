/*
 * Checks how tempo and meter changes are read from a set's XML and how the resulting points
 * convert between beats and seconds. The reading tests wrap a snippet in a minimal set, pass its
 * root element to the reader and compare the whole event list. Automation may sit inside the
 * parameter itself or in an envelope elsewhere that names the parameter's target Id, and both
 * layouts are covered. The later tests need no XML: they feed plain tempo points to the
 * conversions and to the cue search, which relies on those conversions to place cues on beats.
 */
#include "liveset/ALSDocument.h"
#include "liveset/TempoAutomation.h"
#include "support/TestSupport.h"
#include "support/TimingPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace selvy {


namespace {

using Points = std::vector<TempoMap::Point>;
using Meters = std::vector<liveset::TimeSignatureEvent>;

// The returned document owns every node, so a test must keep the pointer for as long as it uses
// document_element().
std::unique_ptr<pugi::xml_document> setWith(const std::string& liveSetBody)
{
    return parseFragment("<Ableton><LiveSet>" + liveSetBody + "</LiveSet></Ableton>", "fixture");
}

// Times and values are text and not numbers, so a case can also write unreadable ones such as soon
// or an empty value.
std::string floatEvents(const std::vector<std::pair<std::string, std::string>>& timeValue)
{
    std::string xml;
    for (const auto& [time, value] : timeValue) xml += "<FloatEvent Time=\"" + time + "\" Value=\"" + value + "\"/>";
    return xml;
}

// The fixed tempo 99 appears in no event list of the cases, so a 99 in a result proves that the
// reader fell back to Manual.
std::string ownTempoAutomation(const std::string& events)
{
    return "<Tempo><Manual Value=\"99\"/><ArrangerAutomation><Events>" + events + "</Events></ArrangerAutomation></Tempo>";
}

}  // namespace

// Readable failure messages; file-local so other tests may print these types their own way.
TEST(TempoAutomation, TempoEventsAreSortedDedupedAndStartAtBeatZero)
{
    struct Case {
        const char* what;
        std::string events;
        Points expected;
    };
    // Times below 0 or unreadable count as beat 0, while events with an unreadable tempo are
    // dropped. An event that repeats the tempo before it goes too: 120, 120, 140, 140 leaves {0,
    // 120} and {32, 140}. Only neighbours are compared, so 120, 140, 120 stays whole. If the first
    // event comes later, its tempo is also set at beat 0, and the event itself stays: {8, 100}
    // gives {0, 100} and {8, 100}. Manual is used only when no event is left.
    const Case cases[] = {
        {"parked value, repeats", floatEvents({{"-63072000", "120"}, {"0", "120"}, {"32", "140"}, {"64", "140"}}), {{0, 120}, {32, 140}}},
        {"first change later", floatEvents({{"8", "100"}}), {{0, 100}, {8, 100}}},
        {"out of order", floatEvents({{"64", "90"}, {"0", "120"}, {"32", "140"}}), {{0, 120}, {32, 140}, {64, 90}}},
        {"unreadable time is 0", floatEvents({{"soon", "130"}, {"16", "120"}}), {{0, 130}, {16, 120}}},
        {"missing time is 0", "<FloatEvent Value=\"111\"/>", {{0, 111}}},
        {"unreadable tempo skipped", floatEvents({{"0", "fast"}, {"4", "120 "}, {"8", ""}, {"12", "128"}}), {{0, 128}, {12, 128}}},
        {"a tempo may come back", floatEvents({{"0", "120"}, {"8", "140"}, {"16", "120"}}), {{0, 120}, {8, 140}, {16, 120}}},
        {"only unreadable: fixed tempo", floatEvents({{"0", "x"}}), {{0, 99}}},
        {"no events: fixed tempo", "", {{0, 99}}},
    };
    for (const auto& c : cases) {
        const auto doc = setWith(ownTempoAutomation(c.events));
        EXPECT_EQ(liveset::tempoEvents(doc->document_element()), c.expected) << c.what;
    }
}

TEST(TempoAutomation, TempoEventsFollowTheEnvelopeThatTargetsTheTempo)
{
    const auto doc = setWith(R"(
        <Tracks><AudioTrack><AutomationEnvelopes><Envelopes>
          <AutomationEnvelope><EnvelopeTarget><PointeeId Value="80"/></EnvelopeTarget>
            <Automation><Events><FloatEvent Time="0" Value="0.5"/></Events></Automation></AutomationEnvelope>
        </Envelopes></AutomationEnvelopes></AudioTrack></Tracks>
        <MainTrack>
          <AutomationEnvelopes><Envelopes>
            <AutomationEnvelope><EnvelopeTarget/></AutomationEnvelope>
            <AutomationEnvelope><EnvelopeTarget><PointeeId Value="8"/></EnvelopeTarget>
              <Automation><Events><FloatEvent Time="-63072000" Value="120"/><Deeper><FloatEvent Time="16" Value="92.5"/></Deeper></Events></Automation>
            </AutomationEnvelope>
          </Envelopes></AutomationEnvelopes>
          <DeviceChain><Mixer>
            <Tempo><Manual Value="120"/><AutomationTarget Id="8"/></Tempo>
            <Tempo><Manual Value="60"/><ArrangerAutomation><Events><FloatEvent Time="0" Value="60"/></Events></ArrangerAutomation></Tempo>
          </Mixer></DeviceChain>
        </MainTrack>)");
    // The tempo's target Id is 8, and Ids must match in full, so the track envelope for 80 is
    // passed over, as is the one without a PointeeId. The event inside Deeper is read although it
    // is no direct child of Events. The second Tempo element has automation of its own at 60, but
    // the first element decides.
    EXPECT_EQ(liveset::tempoEvents(doc->document_element()), (Points{{0, 120}, {16, 92.5}}));
}

TEST(TempoAutomation, TempoEventsAreEmptyWithoutAUsableTempo)
{
    // The first four have a Tempo element whose fixed value is zero, negative, unreadable or
    // missing, and the fifth has no Tempo at all. An empty list tells callers that there is no
    // tempo, rather than handing them an invented one.
    const char* sets[] = {
        "<Tempo><Manual Value=\"0\"/></Tempo>",
        "<Tempo><Manual Value=\"-120\"/></Tempo>",
        "<Tempo><Manual Value=\"fast\"/></Tempo>",
        "<Tempo/>",
        "<Mixer/>",
        // The target names no envelope, and the envelope without an Id is never taken.
        ("<Tempo><AutomationTarget Id=\"8\"/></Tempo><AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"9\"/></EnvelopeTarget>"
         "<Automation><Events><FloatEvent Time=\"0\" Value=\"120\"/></Events></Automation></AutomationEnvelope>"),
    };
    for (const char* body : sets) {
        const auto doc = setWith(body);
        EXPECT_TRUE(liveset::tempoEvents(doc->document_element()).empty()) << body;
    }
    // Tempo is looked up inside LiveSet only, so a valid value directly under the root does not
    // count.
    const auto noLiveSet = parseFragment("<Ableton><Tempo><Manual Value=\"120\"/></Tempo></Ableton>", "fixture");
    EXPECT_TRUE(liveset::tempoEvents(noLiveSet->document_element()).empty());
    EXPECT_TRUE(liveset::tempoEvents(pugi::xml_node()).empty());
}

TEST(TempoAutomation, ReadsTempoAndMeterOfRealSets)
{
    SKIP_WITHOUT_CORPUS();
    const ALSDocument fresh = ALSDocument::load(test::corpusDir() / "als/live12-default.als");
    EXPECT_EQ(liveset::tempoEvents(fresh.root()), (Points{{0, 120}}));
    EXPECT_EQ(liveset::timeSignatureEvents(fresh.root()), (Meters{{0, 201}}));

    const ALSDocument changes = ALSDocument::load(test::corpusDir() / "als/live11-locators.als");
    EXPECT_EQ(liveset::tempoEvents(changes.root()), (Points{{0, 120}}));
    const Meters meters = liveset::timeSignatureEvents(changes.root());
    EXPECT_EQ(meters, (Meters{{0, 201}, {48, 200}, {100, 201}, {132, 203}, {176, 201}, {256, 302}}));
    // The codes fit one rule: the remainder of dividing by 99, plus 1, is the upper number, and
    // the quotient is the power of two below it. So 201 = 2 * 99 + 3 is 4/4, and 302 = 3 * 99 + 5
    // is 6/8.
    EXPECT_EQ(liveset::timeSignatureLabels(meters), (std::vector<liveset::TimeSignatureLabel>{
                                                    {0, "4/4"}, {48, "3/4"}, {100, "4/4"}, {132, "6/4"}, {176, "4/4"}, {256, "6/8"}}));
}

TEST(TempoAutomation, MeterEventsReadWholeCodesOnly)
{
    const auto doc = setWith(R"(
        <TimeSignature><Manual Value="201"/><ArrangerAutomation><Events>
          <EnumEvent Time="16" Value="201"/><EnumEvent Time="0" Value="201"/><EnumEvent Time="8" Value="4.0"/>
          <EnumEvent Time="24" Value="+302"/><EnumEvent Time="32"/><EnumEvent Time="40" Value=" 200"/>
        </Events></ArrangerAutomation></TimeSignature>)");
    // A code must be a whole number with nothing around it: 4.0 and the value with a leading space
    // are skipped, as is the event without a value, while +302 passes. After sorting, the 201 at
    // beat 16 repeats the one at 0 and is dropped.
    EXPECT_EQ(liveset::timeSignatureEvents(doc->document_element()), (Meters{{0, 201}, {24, 302}}));

    // A negative time counts as beat 0 and keeps its place among the events at 0.
    const auto parked = setWith(R"(
        <TimeSignature><ArrangerAutomation><Events>
          <EnumEvent Time="0" Value="201"/><EnumEvent Time="-63072000" Value="200"/><EnumEvent Value="200"/>
        </Events></ArrangerAutomation></TimeSignature>)");
    // All three events fall on beat 0, so the order in the file decides: 201, 200, 200, of which
    // the last is a repeat. Sorting by the raw times would wrongly put the 200 at -63072000 first.
    EXPECT_EQ(liveset::timeSignatureEvents(parked->document_element()), (Meters{{0, 201}, {0, 200}}));
}

TEST(TempoAutomation, MeterEventsPreferTheParametersOwnAutomation)
{
    const auto doc = setWith(R"(
        <AutomationEnvelope><EnvelopeTarget><PointeeId Value="10"/></EnvelopeTarget>
          <Automation><Events><EnumEvent Time="0" Value="302"/></Events></Automation></AutomationEnvelope>
        <TimeSignature><Manual Value="201"/><AutomationTarget Id="10"/><ArrangerAutomation><Events/></ArrangerAutomation></TimeSignature>
        <TimeSignature><ArrangerAutomation><Events><EnumEvent Time="4" Value="200"/></Events></ArrangerAutomation></TimeSignature>)");
    // The envelope for Id 10 would give 302, but events inside a TimeSignature element win, even
    // though they sit in the second element and the first one's list is empty. The single event at
    // beat 4 also supplies the meter at beat 0, not the Manual value 201.
    EXPECT_EQ(liveset::timeSignatureEvents(doc->document_element()), (Meters{{0, 200}, {4, 200}}));
}

TEST(TempoAutomation, MeterEventsFollowTheEnvelopeOfTheSetsParameter)
{
    const auto doc = setWith(R"(
        <Tracks><MidiTrack><ClipSlot><MidiClip><TimeSignature><TimeSignatures/></TimeSignature></MidiClip></ClipSlot></MidiTrack></Tracks>
        <MainTrack><AutomationEnvelopes><Envelopes>
          <AutomationEnvelope><Automation><Events><EnumEvent Time="0" Value="100"/></Events></Automation></AutomationEnvelope>
          <AutomationEnvelope><EnvelopeTarget><PointeeId Value="10"/></EnvelopeTarget>
            <Automation><Events><EnumEvent Time="0" Value="201"/><EnumEvent Time="16" Value="201"/><Nested><EnumEvent Time="20" Value="99"/></Nested><EnumEvent Time="32" Value="302"/></Events></Automation>
          </AutomationEnvelope>
        </Envelopes></AutomationEnvelopes>
        <DeviceChain><Mixer><TimeSignature><Manual Value="201"/><AutomationTarget Id="10"/></TimeSignature></Mixer></DeviceChain></MainTrack>)");
    // The clip's TimeSignature comes first in the file but has neither Manual nor a target, so the
    // mixer's parameter is used. The envelope without a target is passed over. Unlike tempo
    // events, meter events count only as direct children of Events, so the nested code 99 is
    // ignored, and the 201 at beat 16 is a repeat.
    EXPECT_EQ(liveset::timeSignatureEvents(doc->document_element()), (Meters{{0, 201}, {32, 302}}));
}

TEST(TempoAutomation, MeterEventsAreEmptyWithoutAutomation)
{
    // Meter has no fallback to Manual, unlike tempo. The list stays empty when no envelope exists
    // for the target, when the target has no Id, and when the envelope has no Automation. In the
    // last case the envelope matches, but the parameter lacks Manual and is not accepted.
    const char* sets[] = {
        "<TimeSignature><Manual Value=\"201\"/><AutomationTarget Id=\"10\"/></TimeSignature>",
        "<TimeSignature><Manual Value=\"201\"/><AutomationTarget/></TimeSignature>"
        "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"\"/></EnvelopeTarget><Automation><Events>"
        "<EnumEvent Time=\"0\" Value=\"302\"/></Events></Automation></AutomationEnvelope>",
        "<TimeSignature><Manual Value=\"201\"/><AutomationTarget Id=\"10\"/></TimeSignature>"
        "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"10\"/></EnvelopeTarget></AutomationEnvelope>",
        "<TimeSignature><AutomationTarget Id=\"10\"/></TimeSignature>"
        "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"10\"/></EnvelopeTarget><Automation><Events>"
        "<EnumEvent Time=\"0\" Value=\"302\"/></Events></Automation></AutomationEnvelope>",
    };
    for (const char* body : sets) {
        const auto doc = setWith(body);
        EXPECT_TRUE(liveset::timeSignatureEvents(doc->document_element()).empty()) << body;
    }
}

TEST(TempoAutomation, MeterLabelsDecodeEveryCode)
{
    // Code 0 is the smallest case, 0 * 99 + 0, and reads 1/1. A code far out of range, 6336 = 64 *
    // 99, still gets a label, so labels and events stay paired one to one.
    EXPECT_EQ(liveset::timeSignatureLabels({{0, 201}, {16, 302}, {20, 0}, {24, 6336}}),
              (std::vector<liveset::TimeSignatureLabel>{{0, "4/4"}, {16, "6/8"}, {20, "1/1"}, {24, "1/0"}}));
    EXPECT_TRUE(liveset::timeSignatureLabels({}).empty());
}

TEST(TempoAutomation, SecondsAtBeatOverPlainPoints)
{
    struct Case {
        const char* what;
        Points points;
        double beat, seconds;
    };
    // Each stretch adds beats * 60 / bpm. For beat 46 that is 32 beats at 120, 16 s, plus 14 beats
    // at 140, 6 s, so 22 s. The first tempo also covers the beats before its point: beat 20 in the
    // last case is 16 * 0.6 + 4 * 0.4 = 11.2 s. Beats below 0 give 0 s.
    const Case cases[] = {
        {"no points, 120 bpm", {}, 4, 2},
        {"no points, negative beat", {}, -4, 0},
        {"negative beat", {{0, 60}}, -4, 0},
        {"across a change", {{0, 120}, {32, 140}}, 46, 22},
        {"any order", {{32, 140}, {0, 120}}, 46, 22},
        {"on a change", {{0, 120}, {32, 140}}, 32, 16},
        {"below 1 bpm counts as 1", {{0, 0}}, 1, 60},
        {"before a later first point", {{8, 100}}, 4, 2.4},
        {"after a later first point", {{8, 100}, {16, 150}}, 20, 11.2},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(liveset::secondsAtBeat(c.points, c.beat), c.seconds) << c.what;
}

TEST(TempoAutomation, BeatAtSecondsUndoesSecondsAtBeat)
{
    // Without points this answers 0, while secondsAtBeat assumes 120 bpm, so an empty list is left
    // out of the round trip below.
    EXPECT_EQ(liveset::beatAtSeconds({}, 12), 0);
    // Negative seconds run on backwards at the first tempo, but secondsAtBeat stops at 0. The two
    // undo each other only from beat 0 on, which is where the loop starts.
    EXPECT_DOUBLE_EQ(liveset::beatAtSeconds({{0, 120}}, -1), -2);
    // The harder lists have a first point after beat 0, a first point before it, and two tempi on
    // the same beat.
    const Points lists[] = {
        {{0, 120}},
        {{0, 120}, {32, 140}, {64, 70.5}},
        {{8, 100}, {16, 150}},
        {{-4, 60}, {2, 180}},
        {{0, 90}, {4, 200}, {4, 60}},
    };
    for (const Points& points : lists) {
        double lastSeconds = -1;
        for (double beat = 0; beat <= 80; beat += 0.5) {
            const double seconds = liveset::secondsAtBeat(points, beat);
            EXPECT_GE(seconds, lastSeconds) << points.size() << " points, beat " << beat;
            EXPECT_NEAR(liveset::beatAtSeconds(points, seconds), beat, 1e-9) << points.size() << " points, beat " << beat;
            lastSeconds = seconds;
        }
    }
}

TEST(TempoAutomation, CueHeardNearCountsOnlyMatchingAudioCuesWithinFourBeats)
{
    const Points tempo{{0, 120}};  // 2 beats a second
    const cuenames::FoundCue verse{"VERSE 2", 2.0, 0.6, "audio", 0.95f};  // heard at beat 4
    struct Case {
        const char* what;
        std::vector<cuenames::FoundCue> cues;
        const char* wanted;
        double beat;
        bool heard;
    };
    // The cue at 2 s lies on beat 4, and the window includes its edges: beats 0 and 8 match, 8.01
    // does not. Case is ignored, and a wanted name without a number accepts any number, so Verse
    // finds VERSE 2 while VERSE 1 does not. A cue at -3 s is placed on beat 0, which is 4 beats
    // from beat 4; run on backwards it would be beat -6, too far away.
    const Case cases[] = {
        {"at the beat", {verse}, "Verse", 4, true},
        {"four beats later", {verse}, "verse", 8, true},
        {"four beats earlier", {verse}, "VERSE", 0, true},
        {"4.01 beats away", {verse}, "VERSE", 8.01, false},
        {"another cue", {verse}, "CHORUS", 4, false},
        {"another number", {verse}, "VERSE 1", 4, false},
        {"spoken, not recorded", {{"VERSE", 2.0, 0.8, "speech", 0}}, "VERSE", 4, false},
        {"source is exact", {{"VERSE", 2.0, 0.6, "Audio", 0.9f}}, "VERSE", 4, false},
        {"negative time counts as 0", {{"VERSE", -3.0, 0.6, "audio", 0.9f}}, "VERSE", 4, true},
        {"negative time is not extrapolated", {{"VERSE", -3.0, 0.6, "audio", 0.9f}}, "VERSE", -2, true},
        {"one of several", {{"CHORUS", 2.0, 0.6, "audio", 0.9f}, {"VERSE", 30.0, 0.6, "speech", 0}, verse}, "VERSE", 6, true},
        {"no cues", {}, "VERSE", 4, false},
    };
    for (const auto& c : cases) EXPECT_EQ(liveset::cueHeardNear(c.cues, c.wanted, tempo, c.beat), c.heard) << c.what;

    // Times become beats over the tempo points: 3 s at 60 bpm is beat 3, not 6.
    EXPECT_TRUE(liveset::cueHeardNear({{"VERSE", 3.0, 0.6, "audio", 0.9f}}, "VERSE", {{0, 60}}, 7));
    // This check tells the tempi apart: beat 3 is 7 beats from beat 10, but at 120 bpm the cue
    // would be on beat 6 and just within reach.
    EXPECT_FALSE(liveset::cueHeardNear({{"VERSE", 3.0, 0.6, "audio", 0.9f}}, "VERSE", {{0, 60}}, 10));
}

}  // namespace selvy
