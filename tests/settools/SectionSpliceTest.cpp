// Planning a section splice: span, song, cuts, shifts and warnings.
#include "settools/SectionSplice.h"

#include "liveset/SetFixtures.h"
#include "support/BeatLiterals.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::SectionSplice {

using selvy::music::operator""_beat;

namespace {

// The start goes into both the Time attribute and CurrentStart, which must agree. std::to_string
// writes six decimals, so 16.5 becomes "16.500000" and the fractions used here survive.
std::string clip(double start, double end, const std::string& name, bool warped = false)
{
    return "<MidiClip Id=\"0\" Time=\"" + std::to_string(start) + "\"><CurrentStart Value=\"" + std::to_string(start) +
           "\"/><CurrentEnd Value=\"" + std::to_string(end) + "\"/><Name Value=\"" + name + "\"/><IsWarped Value=\"" +
           (warped ? "true" : "false") + "\"/></MidiClip>";
}

// Takes times and names in the order given and does not sort them. In these tests a name ending in
// {} opens a song and "SONG END" closes it.
std::string locators(const std::vector<std::pair<double, std::string>>& marks)
{
    std::string xml = "<Locators><Locators>";
    for (const auto& [time, name] : marks)
        xml += "<Locator Id=\"0\"><Time Value=\"" + std::to_string(time) + "\"/><Name Value=\"" + name + "\"/></Locator>";
    return xml + "</Locators></Locators>";
}

// The envelope belongs to the tempo only because its PointeeId equals the AutomationTarget id, 10.
// Change one and the other must follow.
std::string tempoMain(const std::string& events)
{
    return "<MainTrack><DeviceChain><Mixer><Tempo><AutomationTarget Id=\"10\"/></Tempo></Mixer></DeviceChain>"
           "<AutomationEnvelopes><Envelopes><AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"10\"/></EnvelopeTarget>"
           "<Automation><Events>" + events + "</Events></Automation></AutomationEnvelope></Envelopes></AutomationEnvelopes></MainTrack>";
}

// Two songs: A from 0 to 64 with sections at 0, 16 and 32 (and a 16.5 variant), B from 64 to 96.
ALSDocument twoSongs(const std::string& sectionClips, const std::string& otherClips = "", const std::string& main = "")
{
    // The end of A and the start of B share beat 64, and Bridge at 80 is listed after the locator
    // at 96, so the planner cannot rely on locators being in time order.
    return test::parseSet(test::trackXML("MidiTrack", "SECTIONS +CC", sectionClips) + test::trackXML("MidiTrack", "Keys", otherClips),
                          locators({{0, "A {}"}, {64, "SONG END"}, {64, "B {}"}, {96, "SONG END"}, {80, "Bridge"}}) + main);
}

// The clips meet without gaps, and the section most tests plan for is VERSE, from 16 to 32. B1
// belongs to the second song.
const std::string kSections = clip(0, 16, "INTRO") + clip(16, 32, "VERSE") + clip(32, 64, "CHORUS") + clip(64, 96, "B1");

// start and end place one clip on the Keys lane. The two counts cover that clip alone, and the
// test adds what the SECTIONS lane contributes.
struct ClipCase {
    std::string label;
    double start, end;
    int64_t shifted, inRange;
    std::vector<double> cuts;
};
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.label; }

struct SpliceClips : ::testing::TestWithParam<ClipCase> {};

}  // namespace

// Beat 20 lies inside VERSE, so the plan covers 16 to 32, and each row places the Keys clip
// differently against those two edges.
TEST_P(SpliceClips, SortsEachClipAgainstTheSectionFrom16To32)
{
    const ClipCase& c = GetParam();
    const auto set = twoSongs(kSections, clip(c.start, c.end, "k", true));
    const auto plan = SectionSplice::plan(set.root(), Operation::duplicate, 20_beat);
    ASSERT_TRUE(plan);
    // The SECTIONS lane adds CHORUS and B1 after the section and VERSE inside it.
    EXPECT_EQ(plan->clipsShifted, c.shifted + 2);
    EXPECT_EQ(plan->clipsInRange, c.inRange + 1);
    std::vector<double> cuts;
    for (const ClipCut& cut : plan->cuts) {
        cuts.push_back(cut.cutAt.beats());
        // Section clips touch the edges but never cross them, so the cuts can only come from Keys.
        EXPECT_EQ(cut.laneName, "Keys");
        EXPECT_TRUE(cut.isWarped);
    }
    EXPECT_EQ(cuts, c.cuts);
}

// An edge cuts a clip only when it falls strictly inside it: 16 to 32 has no cut, 8 to 24 is cut
// at 16, and 0 to 100 at both 16 and 32. A clip that is cut adds to neither count. A clip starting
// exactly at 32 is shifted, and one ending exactly at 16 is left alone.
INSTANTIATE_TEST_SUITE_P(SectionSplice, SpliceClips,
                         ::testing::Values(ClipCase{"ends at the start", 0, 16, 0, 0, {}}, ClipCase{"starts at the end", 32, 40, 1, 0, {}},
                                           ClipCase{"fills the section", 16, 32, 0, 1, {}},
                                           ClipCase{"crosses the start", 8, 24, 0, 0, {16}},
                                           ClipCase{"crosses the end", 24, 40, 0, 0, {32}},
                                           ClipCase{"spans the section", 0, 100, 0, 0, {16, 32}}),
                         test::LabelName{});

TEST(SectionSplice, PlansTheSpanSongAndBars)
{
    // The tempo events are deliberately out of time order, with 32 before 8. Only the one at 32,
    // the section's end, is to move.
    const auto set = twoSongs(kSections, "", tempoMain("<FloatEvent Time=\"-63072000\" Value=\"120\"/><FloatEvent Time=\"32\" Value=\"90\"/>"
                                                       "<FloatEvent Time=\"8\" Value=\"100\"/>"));
    // A request a hair before 16 must still select VERSE and not INTRO, and the planned start must
    // be exactly 16.
    auto plan = SectionSplice::plan(set.root(), Operation::duplicate, music::BeatPosition::fromBeats(16 - 1e-7));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->sectionName, "VERSE");
    EXPECT_EQ(plan->songTitle, "A");
    EXPECT_EQ(plan->startBeat, 16_beat);
    EXPECT_EQ(plan->endBeat, 32_beat);
    // With four beats to the bar, beat 16 is 16 / 4 + 1 = bar 5, and the 16 beats up to 32 make 4
    // bars.
    EXPECT_EQ(plan->startBar, 5);
    EXPECT_EQ(plan->barCount, 4);
    EXPECT_EQ(plan->shift, 16_beat - 0_beat);
    EXPECT_TRUE(plan->warnings.empty());
    // "SONG END", "B {}", "SONG END" and "Bridge" lie after it; the tempo point at the end moves.
    EXPECT_EQ(plan->locatorsShifted, 4);
    EXPECT_EQ(plan->tempoPointsShifted, 1);

    plan = SectionSplice::plan(set.root(), Operation::remove, 20_beat);
    ASSERT_TRUE(plan);
    // Removing pulls later material back by the section's length, so the shift is the duplicate's
    // with its sign reversed: -16.
    EXPECT_EQ(plan->shift, 0_beat - 16_beat);
    EXPECT_FALSE(plan->isNoOp());

    // Beat -1 lies before the first section, so there is nothing to plan.
    EXPECT_FALSE(SectionSplice::plan(set.root(), Operation::duplicate, music::BeatPosition::fromBeats(-1)));
}

TEST(SectionSplice, EndsAtTheNextSectionOrTheSongsEnd)
{
    const auto set = twoSongs(kSections);
    // A's last section ends at B's first section clip, and later songs shift with it.
    auto plan = SectionSplice::plan(set.root(), Operation::duplicate, 40_beat);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->endBeat, 64_beat);
    EXPECT_EQ(plan->warnings, std::vector<std::string>{"section runs to this song's end; later songs shift with it"});
    // The set's last section ends with its song region.
    plan = SectionSplice::plan(set.root(), Operation::duplicate, 70_beat);
    ASSERT_TRUE(plan);
    // Beat 70 is in B1, which has no section after it, so the end comes from the "SONG END"
    // locator at 96.
    EXPECT_EQ(plan->endBeat, 96_beat);

    // One song alone: running to its end is no warning; outside every region there is no plan.
    const auto one = test::parseSet(test::trackXML("MidiTrack", "SECTIONS +CC", clip(0, 16, "INTRO") + clip(16, 32, "OUTRO") + clip(40, 48, "X")),
                                    locators({{0, "A {}"}, {32, "SONG END"}}));
    plan = SectionSplice::plan(one.root(), Operation::duplicate, 20_beat);
    ASSERT_TRUE(plan);
    // OUTRO's own clip and the song region both end at 32, but the next section clip starts at 40,
    // and that start decides the end.
    EXPECT_EQ(plan->endBeat, 40_beat);
    // Beat 41 is inside the clip X, yet the only song region ended at 32, so no plan is made.
    EXPECT_FALSE(SectionSplice::plan(one.root(), Operation::duplicate, 41_beat));
}

TEST(SectionSplice, WarnsAboutSectionsOffTheBarLine)
{
    // The offset is signed and measured to the nearest bar line, with four decimals. 16.5 is 0.5
    // past 16, while 15.75 is reported as 0.25 before 16 and not as 3.75 after 12.
    for (const auto& [start, warning] : std::vector<std::pair<double, std::string>>{
             {16.5, "section starts 0.5000 beats off the bar line"}, {15.75, "section starts -0.2500 beats off the bar line"}}) {
        const auto set = twoSongs(clip(0, start, "INTRO") + clip(start, 32, "VERSE") + clip(32, 64, "CHORUS"));
        const auto plan = SectionSplice::plan(set.root(), Operation::duplicate, music::BeatPosition::fromBeats(start));
        ASSERT_TRUE(plan) << start;
        EXPECT_EQ(plan->warnings, std::vector<std::string>{warning});
    }
}

TEST(SectionSplice, AMeterWithoutABarLengthStillPlans)
{
    // Codes that decode to n/0 (no bar length) must not turn into bar numbers through an
    // infinite or undefined division.
    for (const char* code : {"6435", "-5", "98"}) {
        // The manual value stays a valid 201 and only the automation event carries the odd code,
        // joined to the meter by id 11. The event is therefore what exercises the decoding.
        const std::string meter =
            std::string("<MainTrack><DeviceChain><Mixer><TimeSignature><Manual Value=\"201\"/><AutomationTarget Id=\"11\"/>"
                        "</TimeSignature></Mixer></DeviceChain><AutomationEnvelopes><Envelopes><AutomationEnvelope><EnvelopeTarget>"
                        "<PointeeId Value=\"11\"/></EnvelopeTarget><Automation><Events><EnumEvent Time=\"-63072000\" Value=\"") +
            code + "\"/></Events></Automation></AutomationEnvelope></Envelopes></AutomationEnvelopes></MainTrack>";
        const auto set = twoSongs(kSections, "", meter);
        const auto plan = SectionSplice::plan(set.root(), Operation::duplicate, 20_beat);
        ASSERT_TRUE(plan) << code;
        // Only lower bounds are checked, since no exact bar number is defined for such a meter. A
        // NaN would fail both comparisons.
        EXPECT_GE(plan->startBar, 1) << code;
        EXPECT_GE(plan->barCount, 0) << code;
        // A remainder taken by a zero bar length is NaN and would reach the user as "nan" in the
        // off-bar warning.
        for (const std::string& warning : plan->warnings) EXPECT_EQ(warning.find("nan"), std::string::npos) << warning;
    }
}

// The path version reports an unparseable file as an empty plan, not as an exception.
TEST(SectionSplice, AnUnreadableSetHasNoPlan)
{
    test::TempDir dir;
    test::writeBytes(dir / "bad.als", "not a set");
    EXPECT_FALSE(SectionSplice::plan(dir / "bad.als", Operation::duplicate, 0_beat));
    // The raw text for remove is "delete", so it cannot be derived from the enumerator's name.
    // Matching is case-sensitive, as "Delete" below shows.
    EXPECT_EQ(operationFromRaw("delete"), Operation::remove);
    EXPECT_EQ(rawValue(Operation::duplicate), "duplicate");
    EXPECT_FALSE(operationFromRaw("Delete"));
}

}  // namespace selvy::SectionSplice
