// Planning arrangements against hand-worked values: the cut list, the placed sections, the
// skip fades and the warnings.
#include "arrange/Planner.h"

#include "arrange/ArrangeFixture.h"
#include "arrange/PlanPrinters.h"
#include "arrange/AbleSetArrangement.h"
#include "library/SongCardLocation.h"
#include "support/BeatLiterals.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace selvy::arrange {

using music::operator""_beat;

namespace {

using liveset::ArrangedSection;

// The source end of the tail segment, which plays on through whatever follows.
constexpr double kForever = std::numeric_limits<double>::infinity();

// A segment that plays source beats from..to at output beat `at`. `hard` marks its start as an
// edge that must not be merged away.
Segment play(double from, double to, double at, bool hard = false) { return {from, to, at, false, std::nullopt, std::nullopt, hard}; }

Segment control(double from, double to, double at, std::optional<TimeSignature> meter = std::nullopt,
                std::optional<double> tempo = std::nullopt)
{
    // The helper takes the meter first because tests set it more often, but Segment stores the
    // tempo first, so the two change places here.
    return {from, to, at, true, tempo, meter, false};
}

ArrangedSection section(int64_t mapIndex) { return AbleSetArrangement::defaultSection(mapIndex); }

// Head and tail are counted in whole bars, not beats.
ArrangedSection trimmed(int64_t mapIndex, int64_t head, int64_t tail)
{
    ArrangedSection s = section(mapIndex);
    s.trimStartBars = head;
    s.trimEndBars = tail;
    return s;
}

// A numerator of 0 stands for a loop without a meter of its own, which changes how it is laid out.
ArrangedSection clickLoop(int64_t bars, int64_t numerator, int64_t denominator, bool countIn, int64_t countInBars = 1)
{
    ArrangedSection loop = ArrangedSection::clickLoop(bars);
    loop.clickLoopNumerator = numerator;
    loop.clickLoopDenominator = denominator;
    loop.clickLoopCountIn = countIn;
    loop.clickLoopCountInBars = countInBars;
    return loop;
}

songcard::MapSection mapSection(std::string name, double beat, double endBeat, int64_t bar, int64_t barCount)
{
    return {std::move(name), beat, endBeat, bar, barCount, -1};
}

/// The arranged song of the shared fixture, as a map: A (bars 2–5), B (6–9), C (10–11) in 4/4
/// and D (12–15) in 3/4 from beat 44; SONG END at 56.
std::vector<songcard::MapSection> abcdMap()
{
    return {mapSection("A", 4, 20, 2, 4), mapSection("B", 20, 36, 6, 4), mapSection("C", 36, 44, 10, 2), mapSection("D", 44, 56, 12, 4)};
}

// Eleven bars of 4/4 reach beat 44, so bar 12, where D starts, is the first in 3/4; its four bars
// end at 44 + 12 = 56.
BarMap abcdBars() { return BarMap({{0_beat, TimeSignature{4, 4}}, {44_beat, TimeSignature{3, 4}}}); }

// Two sections of eight 4/4 bars, 32 beats each, after a lead-in of one bar: 4 to 36 and 36 to 68.
std::vector<songcard::MapSection> twoSections()
{
    return {mapSection("A", 4, 36, 2, 8), mapSection("B", 36, 68, 10, 8)};
}

const std::vector<std::string> kNoPads;

// Plans straight from values, with no files involved. The fixed name "Arrangement" comes back as
// the title override of a set made of click loops.
Plan planOf(const std::vector<songcard::MapSection>& map, const std::vector<ArrangedSection>& sections, double songEnd,
            bool viaAbleSet = false, const BarMap& bars = BarMap(), const std::vector<std::string>& pads = kNoPads)
{
    return buildPlan(map, "Arrangement", sections, viaAbleSet, bars, songEnd, pads);
}

/// The kind and the sentence of the failure of planning; (unreadable, "") when it does not fail.
std::pair<RenderError::Kind, std::string> planningFailure(const std::vector<songcard::MapSection>& map,
                                                          const std::vector<ArrangedSection>& sections)
{
    try {
        planOf(map, sections, 0);
    } catch (const RenderError& error) {
        return {error.kind(), error.what()};
    }
    // This records the failure and goes on, so something must still be returned; no test here
    // expects the kind used.
    ADD_FAILURE() << "planning did not fail";
    return {RenderError::Kind::unreadable, ""};
}

RenderError::Kind failureOf(const std::vector<songcard::MapSection>& map, const std::vector<ArrangedSection>& sections)
{
    return planningFailure(map, sections).first;
}

}  // namespace

// Lead-in, both sections and the tail continue one another in source and output, so they merge
// into one endless segment, which is what makes a plan the identity.
TEST(Planner, TheDefaultArrangementIsTheIdentity)
{
    const Plan plan = planOf(twoSections(), {section(0), section(1)}, 68);
    EXPECT_EQ(plan.segments, std::vector<Segment>{play(0, kForever, 0)});
    EXPECT_TRUE(plan.isIdentity);
    EXPECT_TRUE(plan.warnings.empty());
    EXPECT_EQ(plan.outputEnd, 68);
    EXPECT_FALSE(plan.titleOverride);

    EXPECT_TRUE(planOf(twoSections(), {section(0), section(1)}, 60).isIdentity) << "a song end before the map's end";
    // Cutting even the last bar breaks that chain, so the plan is no longer the identity.
    EXPECT_FALSE(planOf(twoSections(), {section(0), trimmed(1, 0, 1)}, 68).isIdentity) << "any trim";
}

// The tail starts at the song end, not at the end of the map. Source beats 68 to 76 belong to no
// section and drop out, and what follows 76 is placed at 68.
TEST(Planner, MaterialAfterTheSongEndFollowsTheLastSection)
{
    const Plan plan = planOf(twoSections(), {section(0), section(1)}, 76);
    EXPECT_EQ(plan.segments, (std::vector<Segment>{play(0, 68, 0), play(76, kForever, 68)}));
    EXPECT_FALSE(plan.isIdentity);
    EXPECT_EQ(plan.warnings, std::vector<std::string>{"the map ends at beat 68.000 but SONG END is at 76.000"});
}

// The lead-in of 4 beats comes first whatever section follows, and the tail comes last. B
// therefore lands at 4 and, being 32 beats long, puts A at 36.
TEST(Planner, ReorderedSectionsKeepTheLeadInAndTheTail)
{
    const Plan plan = planOf(twoSections(), {section(1), section(0)}, 68);
    EXPECT_EQ(plan.segments, (std::vector<Segment>{play(0, 4, 0), play(36, 68, 4), play(4, 36, 36), play(68, kForever, 68)}));
    EXPECT_EQ(plan.outputEnd, 68);
    ASSERT_EQ(plan.placed.size(), 2u);
    EXPECT_EQ(plan.placed[0].name, "B");
    EXPECT_EQ(plan.placed[0].beat, 4);
    EXPECT_EQ(plan.placed[0].endBeat, 36);
    // srcBeat points into the source while beat and endBeat are output positions; once sections
    // move, the two differ.
    EXPECT_EQ(plan.placed[0].srcBeat, 36);
    EXPECT_EQ(plan.placed[1].name, "A");
    EXPECT_EQ(plan.placed[1].beat, 36);
    EXPECT_EQ(plan.placed[1].endBeat, 68);
    EXPECT_EQ(plan.placed[1].srcBeat, 4);
    EXPECT_EQ(plan.placed[1].crossfade, (SeamCrossfade{0.125, 1.0}));
}

TEST(Planner, TrimsCutWholeBars)
{
    const std::vector<songcard::MapSection> map = {mapSection("A", 0, 16, 1, 4)};
    const Plan plan = planOf(map, {trimmed(0, 1, 1)}, 16);
    // One bar of four beats off each end of 0 to 16 leaves 4 to 12, played from 0.
    EXPECT_EQ(plan.segments.front(), play(4, 12, 0));
    EXPECT_EQ(plan.placed.front().srcBeat, 0) << "the section's start before its head trim";
    EXPECT_EQ(plan.placed.front().endBeat, 8);

    // Two bars off each end of a four-bar section leave nothing, so it is dropped with a warning
    // and the rest of the arrangement goes on.
    const Plan nothing = planOf({mapSection("A", 0, 16, 1, 4), mapSection("B", 16, 32, 5, 4)}, {trimmed(0, 2, 2), section(1)}, 32);
    EXPECT_EQ(nothing.warnings, std::vector<std::string>{"\"A\" is trimmed away to nothing and was skipped"});
    ASSERT_EQ(nothing.placed.size(), 1u);
    EXPECT_EQ(nothing.placed.front().name, "B");

    // Four bars by the count whose beats span five bars of 4/4.
    const Plan wide = planOf({mapSection("A", 0, 20, 1, 4)}, {trimmed(0, 2, 2)}, 20);
    // The trims add up to the counted four bars, hence the warning. Measured in beats, 8 off each
    // end of 0 to 20 still leaves 8 to 12, and the section is played.
    EXPECT_EQ(wide.warnings, std::vector<std::string>{"\"A\" is trimmed by its whole length"});
    EXPECT_EQ(wide.segments.front(), play(8, 12, 0));
}

TEST(Planner, TrimsFollowTheBarMapAcrossAMeterChange)
{
    // D is four bars of 3/4: a bar off each end leaves beats 47–53.
    const Plan plan = planOf(abcdMap(), {section(0), trimmed(3, 1, 1)}, 56, false, abcdBars());
    // One 3/4 bar is 3 beats, so 44 + 3 = 47 and 56 - 3 = 53. The output position 20 is where the
    // lead-in and A end.
    EXPECT_EQ(plan.segments[1], play(47, 53, 20));
}

// A 6/8 bar lasts 3 beats. One bar of count-in and two of loop need 9 beats of source, borrowed
// from the 9 beats before the loop: 100 - 9 = 91. Since the loop has its own meter, one segment
// covers it all.
TEST(Planner, AClickLoopWithAMeterBorrowsTheBarsBeforeIt)
{
    const std::vector<songcard::MapSection> map = {mapSection("A", 68, 100, 18, 8)};
    const Plan plan = planOf(map, {section(0), clickLoop(2, 6, 8, true)}, 100);
    ASSERT_EQ(plan.segments.size(), 3u);
    EXPECT_EQ(plan.segments[0], play(0, 100, 0));
    // Control only: these source beats are reused for the span, with the loop's meter in place of
    // the song's.
    EXPECT_EQ(plan.segments[1], control(91, 100, 100, TimeSignature{6, 8}));
    ASSERT_EQ(plan.placed.size(), 3u);
    EXPECT_EQ(plan.placed[1].name, "COUNT-IN");
    EXPECT_EQ(plan.placed[1].beat, 100);
    EXPECT_EQ(plan.placed[1].endBeat, 103);
    EXPECT_EQ(plan.placed[1].countBar, (TimeSignature{6, 8}));
    // Count-in and loop come from no map section, which index and source beat both show as -1.
    EXPECT_EQ(plan.placed[1].mapIndex, -1);
    EXPECT_EQ(plan.placed[1].srcBeat, -1.0);
    EXPECT_FALSE(plan.placed[1].crossfade);
    EXPECT_EQ(plan.placed[2].name, "LOOP");
    EXPECT_EQ(plan.placed[2].beat, 103);
    EXPECT_EQ(plan.placed[2].endBeat, 109);
    EXPECT_EQ(plan.placed[2].mapIndex, -1);
    EXPECT_EQ(plan.placed[2].srcBeat, -1.0);
    EXPECT_FALSE(plan.placed[2].countBar) << "only the count-in has count bars";
    // The tail resumes at source beat 100 and is moved by the 9 beats that were added.
    EXPECT_EQ(plan.segments.back(), play(100, kForever, 109));
}

// With no meter given, the last bar played is repeated, one segment per bar: one for the count-in
// and two for the loop.
TEST(Planner, AClickLoopWithoutAMeterRepeatsTheLastPlayedBar)
{
    // A starts at 68, so seven bars of 4/4 bring its eighth bar to 96, where 5/4 begins.
    const BarMap bars({{0_beat, TimeSignature{4, 4}}, {96_beat, TimeSignature{5, 4}}});
    const std::vector<songcard::MapSection> map = {mapSection("A", 68, 101, 18, 8)};
    // The numerator 0 alone makes the loop one without a meter; the 8 below it has no effect.
    ArrangedSection loop = clickLoop(2, 0, 8, true);
    loop.clickLoopBPM = 100;
    // Plus signs, braces and outer blanks have a meaning in section names, so they are taken out
    // and "Tag x" is left.
    loop.clickLoopName = " +Tag {x} ";
    const Plan plan = planOf(map, {section(0), loop}, 101, false, bars);
    ASSERT_EQ(plan.segments.size(), 5u);
    // The last bar A plays is its 8th, the 5/4 bar from beat 96.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(plan.segments[1 + k], control(96, 101, 101 + 5 * k, std::nullopt, 100.0)) << k;
    EXPECT_EQ(plan.placed[1].countBar, (TimeSignature{5, 4})) << "the bar map's meter at the borrowed bar";
    EXPECT_EQ(plan.placed[2].name, "Tag x");
    // Three bars of 5 beats from 101 end at 116; the first of them is the count-in, so the loop
    // itself runs from 106.
    EXPECT_EQ(plan.placed[2].endBeat, 116);
}

// With no map section in the arrangement there is neither lead-in nor tail, and the set starts at
// 0 with the loop. Four bars of 3 beats end at 12.
TEST(Planner, ClickLoopsAloneMakeASetOfTheirOwn)
{
    ArrangedSection loop = clickLoop(4, 0, 0, false);
    // Nothing is left of this name once its special characters are gone, so the loop is called
    // LOOP.
    loop.clickLoopName = "{+>}";
    for (const bool viaAbleSet : {false, true}) {
        const Plan plan = planOf(abcdMap(), {loop}, 56, viaAbleSet, abcdBars());
        // The song's last bar (3/4, from beat 53) lends its length.
        EXPECT_EQ(plan.segments, (std::vector<Segment>{control(53, 56, 0), control(53, 56, 3), control(53, 56, 6), control(53, 56, 9)}));
        ASSERT_EQ(plan.placed.size(), 1u);
        EXPECT_EQ(plan.placed.front().name, "LOOP");
        // The AbleSet flag is dropped here even when it was asked for, since there are no song
        // sections to skip or fade over.
        EXPECT_FALSE(plan.viaAbleSet);
        EXPECT_FALSE(plan.isIdentity);
        EXPECT_TRUE(plan.skipFades.empty());
        EXPECT_EQ(plan.titleOverride, "Arrangement");
        EXPECT_EQ(plan.outputEnd, 12);
    }
}

// Nothing to play is an error, not an empty plan. An index outside the map normally gives only a
// warning, but as the sole entry it leaves nothing.
TEST(Planner, FailsWithoutMapOrSongAudio)
{
    EXPECT_EQ(failureOf({}, {section(0)}), RenderError::Kind::emptyMap);
    EXPECT_EQ(failureOf(twoSections(), {}), RenderError::Kind::emptyArrangement);
    EXPECT_EQ(failureOf(twoSections(), {section(5)}), RenderError::Kind::emptyArrangement);
    // A click loop alone can be planned, as the test above shows, but it does not make up for song
    // sections that were all trimmed away.
    EXPECT_EQ(failureOf({mapSection("A", 0, 16, 1, 4)}, {trimmed(0, 2, 2), clickLoop(2, 4, 4, false)}),
              RenderError::Kind::emptyArrangement)
        << "every map section trimmed to nothing, even beside a click loop";
    EXPECT_EQ(planningFailure({}, {section(0)}).second, "the song has no default map (card older than v12?)");
    EXPECT_EQ(planningFailure(twoSections(), {}).second, "the arrangement has no sections");
}

// The number in the warning is the entry's index as stored, counted from 0.
TEST(Planner, AnEntryOutsideTheMapIsWarnedAboutAndLeftOut)
{
    const Plan plan = planOf(twoSections(), {section(7), section(0)}, 68);
    EXPECT_EQ(plan.warnings, std::vector<std::string>{"arrangement refers to section 7, which the map does not have"});
    EXPECT_EQ(plan.placed.size(), 1u);
}

TEST(Planner, RenamedSectionsKeepTheBracesAndAreCheckedAgainstTheGuide)
{
    std::vector<songcard::MapSection> map = twoSections();
    map[1].name = "B {blue}";
    ArrangedSection renamed = section(1);
    renamed.renameTo = " Big Chorus {x}";
    const std::vector<std::string> pads = {"A", "B"};
    const Plan plan = planOf(map, {section(0), renamed}, 68, false, BarMap(), pads);
    // The new name is trimmed and keeps its own braces, and the braces of the map's name are added
    // after it.
    EXPECT_EQ(plan.placed[1].name, "Big Chorus {x} {blue}");
    // The warning quotes the new name as entered, leading blank included.
    EXPECT_EQ(plan.warnings, std::vector<std::string>{"the guide cannot say \" Big Chorus {x}\" \u2014 its rack has no phrase for "
                                                      "it, so that section is announced by name on the timeline but not spoken"});
    // Names and guide pads are compared without regard to case.
    renamed.renameTo = "big chorus";
    EXPECT_TRUE(planOf(map, {section(0), renamed}, 68, false, BarMap(), {"BIG CHORUS"}).warnings.empty());
    EXPECT_TRUE(planOf(map, {section(0), renamed}, 68).warnings.empty()) << "a song without guide pads";
}

// The map end and the song end may lie up to one beat apart: 301 against 300 passes, 301.5 does
// not. A song end of 0 means there is none and switches the check off.
TEST(Planner, TheSongEndCheckAllowsABeat)
{
    const std::vector<songcard::MapSection> map = {mapSection("A", 0, 300, 1, 75)};
    EXPECT_TRUE(planOf(map, {section(0)}, 0).warnings.empty()) << "no song end";
    EXPECT_TRUE(planOf(map, {section(0)}, 301).warnings.empty());
    EXPECT_EQ(planOf(map, {section(0)}, 301.5).warnings,
              std::vector<std::string>{"the map ends at beat 300.000 but SONG END is at 301.500"});
}

// For AbleSet the left-out sections B and C stay in the timeline and are marked to be skipped, so
// nothing moves. A announces D, the next section that is really played, not B, which follows it in
// the set.
TEST(Planner, AbleSetKeepsLeftOutSectionsAsSkippedAndFadesOverThem)
{
    ArrangedSection d = section(3);
    // Different from the default 0.125, so the skip fade below shows that it uses the fade of the
    // section it lands on.
    d.crossfadeBefore = 0.5;
    d.crossfadeAfter = 1.0;
    const Plan plan = planOf(abcdMap(), {section(0), d}, 56, true, abcdBars(), {"A", "D"});
    ASSERT_EQ(plan.placed.size(), 4u);
    EXPECT_FALSE(plan.placed[0].flags.skip);
    EXPECT_TRUE(plan.placed[1].flags.skip);
    EXPECT_TRUE(plan.placed[2].flags.skip);
    EXPECT_EQ(plan.placed[1].name, "B");
    EXPECT_EQ(plan.placed[0].announce, "D");
    EXPECT_FALSE(plan.placed[2].announce) << "a skipped section announces nothing";
    // All three continue one another and would merge into one. The hard edges at 20 and 44 keep
    // the points where the jump starts and lands.
    EXPECT_EQ(plan.segments, (std::vector<Segment>{play(0, 20, 0), play(20, 44, 20, true), play(44, kForever, 44, true)}));
    EXPECT_TRUE(plan.viaAbleSet);
    EXPECT_FALSE(plan.isIdentity) << "the hard edges keep the seams";
    EXPECT_EQ(plan.skipFades, (std::vector<SkipFade>{SkipFade{20, 44, SeamCrossfade{0.5, 1.0}}}));
    EXPECT_TRUE(plan.warnings.empty());

    // With no fade there is no need for an edge at the jump, so the segments merge again although
    // sections are still skipped.
    d.crossfade = false;
    const Plan hard = planOf(abcdMap(), {section(0), d}, 56, true, abcdBars());
    EXPECT_TRUE(hard.skipFades.empty());
    EXPECT_EQ(hard.segments, std::vector<Segment>{play(0, kForever, 0)}) << "without a fade the song runs on";
}

// The arrangement B, A, a 2-bar 6/8 click loop with a count-in, D over the fixture's map.
TEST(Planner, PlansReorderedSectionsAClickLoopAndAMeterChange)
{
    const Plan plan = planOf(abcdMap(), {section(1), section(0), clickLoop(2, 6, 8, true), section(3)}, 56, false, abcdBars());
    // The click loop borrows from the section played just before it, A, which ends at source beat
    // 20: 20 - 9 = 11. C is not in the arrangement and leaves no trace, and D runs on into the
    // tail as one segment.
    EXPECT_EQ(plan.segments, (std::vector<Segment>{play(0, 4, 0), play(20, 36, 4), play(4, 20, 20),
                                                   control(11, 20, 36, TimeSignature{6, 8}), play(44, kForever, 45)}));
    std::vector<std::string> names;
    for (const PlacedSection& p : plan.placed) names.push_back(p.name + " " + std::to_string(int(p.beat)) + "-" + std::to_string(int(p.endBeat)));
    EXPECT_EQ(names, (std::vector<std::string>{"B 4-20", "A 20-36", "COUNT-IN 36-39", "LOOP 39-45", "D 45-57"}));
    // The 4 beats of lead-in, 16 each for B and A, 9 for the loop and 12 for D.
    EXPECT_EQ(plan.outputEnd, 57);
    EXPECT_TRUE(plan.warnings.empty());
    EXPECT_FALSE(plan.isIdentity);
    EXPECT_TRUE(plan.skipFades.empty());
    EXPECT_FALSE(plan.viaAbleSet);
}

TEST(Planner, PlansTheSameArrangementForAbleSet)
{
    const std::vector<ArrangedSection> sections = {section(1), section(0), clickLoop(2, 6, 8, true), section(3)};
    const Plan plan = planOf(abcdMap(), sections, 56, true, abcdBars(), {"A", "B", "C", "D"});
    // C follows B in the map, so it is kept as a skipped section of 8 beats right after B.
    // Everything later moves by those 8 beats compared with the plan above: A from 20 to 28, the
    // loop from 36 to 44, D from 45 to 53.
    EXPECT_EQ(plan.segments, (std::vector<Segment>{play(0, 4, 0), play(20, 36, 4), play(36, 44, 20, true), play(4, 20, 28, true),
                                                   control(11, 20, 44, TimeSignature{6, 8}), play(44, kForever, 53)}));
    std::vector<std::string> names;
    for (const PlacedSection& p : plan.placed) names.push_back(p.ableSetName());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C +SKIP", "A", "COUNT-IN", "LOOP", "D"}));
    // B announces A across the skipped C.
    EXPECT_EQ(plan.placed[0].announce, "A");
    // The fade spans exactly the output range of C, 20 to 28.
    EXPECT_EQ(plan.skipFades, (std::vector<SkipFade>{SkipFade{20, 28, SeamCrossfade{0.125, 1.0}}}));
    EXPECT_FALSE(plan.placed[1].restOfLyrics);
    EXPECT_TRUE(plan.warnings.empty());
    EXPECT_EQ(plan.outputEnd, 65);

    // Without a phrase for A the announcement before the jump cannot be changed, so the plan keeps
    // it and says so.
    EXPECT_EQ(planOf(abcdMap(), sections, 56, true, abcdBars(), {"B", "C", "D"}).warnings,
              std::vector<std::string>{"the guide has no phrase for \"A\", so the bar before it (after B) keeps announcing the skipped section"});
}

// A loop is played round and round on stage, so a bar count beyond any song is a slip: it is cut
// to the most a loop holds, with a warning, instead of filling the set bar by bar.
TEST(Planner, AnEnormousClickLoopIsCutWithAWarning)
{
    struct Case {
        std::string label;
        ArrangedSection loop;
        double barLength;      // beats of one of its bars
        size_t controlSegments; // one per bar without a meter of its own, else one for all
    };
    // The first loop also has a count-in, which adds one more segment to the 999 bars. The second
    // brings its own meter, so one segment is enough.
    const std::vector<Case> cases = {
        {"without a meter", clickLoop(1'000'000'000'000, 0, 0, true), 4.0, static_cast<size_t>(kMaxClickLoopBars) + 1},
        {"in 6/8", clickLoop(1'000'000'000'000, 6, 8, false), 3.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Plan plan = planOf(abcdMap(), {section(0), c.loop, section(1)}, 56, false, abcdBars());
        const size_t control = static_cast<size_t>(
            std::count_if(plan.segments.begin(), plan.segments.end(), [](const Segment& s) { return s.controlOnly; }));
        EXPECT_EQ(control, c.controlSegments);
        const auto loop = std::find_if(plan.placed.begin(), plan.placed.end(), [](const PlacedSection& p) { return p.name == "LOOP"; });
        // The iterator is used next, so a plan without the loop has to stop the test here.
        ASSERT_NE(loop, plan.placed.end());
        // The count-in is a placed section of its own, so this length covers the loop's bars
        // alone.
        EXPECT_DOUBLE_EQ(loop->endBeat - loop->beat, static_cast<double>(kMaxClickLoopBars) * c.barLength);
        EXPECT_EQ(plan.warnings, std::vector<std::string>{"the click loop \"LOOP\" asks for 1000000000000 bars; it plays 999, "
                                                          "the most a click loop holds"});
    }

    // The limit itself is still allowed; only larger counts are cut.
    const Plan justRight = planOf(abcdMap(), {section(0), clickLoop(kMaxClickLoopBars, 4, 4, false)}, 56, false, abcdBars());
    EXPECT_TRUE(justRight.warnings.empty());
    EXPECT_DOUBLE_EQ(justRight.placed.back().endBeat - justRight.placed.back().beat, static_cast<double>(kMaxClickLoopBars) * 4);
}

// A repeat count is carried as a tag in the section's name and does not touch the segments, so the
// plan stays the identity.
TEST(Planner, LoopCountsTravelOnThePlacedSections)
{
    ArrangedSection twice = section(1);
    twice.loopCount = 2;
    const Plan plan = planOf(abcdMap(), {section(0), twice, section(2), section(3)}, 56, true, abcdBars());
    EXPECT_EQ(plan.placed[1].loopCount, 2);
    EXPECT_EQ(plan.placed[1].ableSetName(), "B +LOOP:2");
    EXPECT_EQ(plan.placed[1].endBeat, 36) << "a loop is laid out once";
    EXPECT_TRUE(plan.isIdentity);
}

// ---- coalescing ----

namespace {

struct CoalesceCase {
    std::string label;
    std::vector<Segment> in;
    std::vector<Segment> out;
};

void PrintTo(const CoalesceCase& value, std::ostream* out) { *out << value.label; }

// Two segments merge when the second goes on where the first stops, in the source and in the
// output alike. From 0 to 4 at 0, the next must start at source 4 and output 4; 5 to 8 at 4 fails
// on the source side. Offsets of 0.0000005 count as equal. A hard edge guards only the start of
// its own segment, so what follows may still join it, and the merged segment stays hard. Nothing
// joins an endless segment, even one that starts at infinity.
const CoalesceCase kCoalesceCases[] = {
    {"continuing segments merge", {play(0, 4, 0), play(4, 8, 4), play(8, 12, 8)}, {play(0, 12, 0)}},
    {"a gap in the source stays", {play(0, 4, 0), play(5, 8, 4)}, {play(0, 4, 0), play(5, 8, 4)}},
    {"a gap in the output stays", {play(0, 4, 0), play(4, 8, 5)}, {play(0, 4, 0), play(4, 8, 5)}},
    {"within a millionth", {play(0, 4, 0), play(4.0000005, 8, 3.9999995)}, {play(0, 8, 0)}},
    {"a hard edge stops the merge into it", {play(0, 4, 0), play(4, 8, 4, true), play(8, 12, 8)}, {play(0, 4, 0), play(4, 12, 4, true)}},
    {"control segments never merge", {control(0, 4, 0), control(4, 8, 4)}, {control(0, 4, 0), control(4, 8, 4)}},
    {"audio after control stays", {control(0, 4, 0), play(4, 8, 4)}, {control(0, 4, 0), play(4, 8, 4)}},
    {"the tail merges", {play(0, 4, 0), play(4, kForever, 4)}, {play(0, kForever, 0)}},
    {"nothing after the tail merges", {play(0, kForever, 0), play(kForever, kForever, kForever)},
     {play(0, kForever, 0), play(kForever, kForever, kForever)}},
    {"empty", {}, {}},
};

class SegmentCoalescing : public ::testing::TestWithParam<CoalesceCase> {};

}  // namespace

TEST_P(SegmentCoalescing, MergesWhatContinues)
{
    EXPECT_EQ(coalesceSegments(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, SegmentCoalescing, ::testing::ValuesIn(kCoalesceCases), test::LabelName{});

// ---- planning a built song ----

TEST(PlannerOfBuiltSongs, PlansTheDefaultArrangementOfTheFixtureAsTheIdentity)
{
    const test::ArrangeSong& song = test::arrangeSong();
    std::vector<ArrangedSection> sections;
    // One entry per section of the built song, in map order, which is what a default arrangement
    // consists of.
    for (size_t i = 0; i < test::ArrangeSong::sectionNames().size(); ++i) sections.push_back(section(static_cast<int64_t>(i)));
    const Plan plan = makePlan(song.set, "Default", sections, false, *song.environment);
    // On failure this prints the whole plan, segments and warnings included, through the printers
    // for plans.
    EXPECT_TRUE(plan.isIdentity) << ::testing::PrintToString(plan);
    EXPECT_EQ(plan.sourceEnd, test::ArrangeSong::songEnd);
    EXPECT_EQ(plan.barMap, abcdBars());
    EXPECT_TRUE(plan.warnings.empty()) << ::testing::PrintToString(plan);

    // The other form of the call takes a stored arrangement in one piece. Its first entry is
    // section 1, so the plan opens with the song's second section.
    const Plan stored = makePlan(song.set, songcard::NamedArrangement{"Stored", {section(1), section(0)}, "", false}, *song.environment);
    EXPECT_EQ(stored.placed.front().name, "VERSE");
}

namespace {

/// The kind and the sentence of the failure of planning a built song; (unreadable, "") when it
/// does not fail.
std::pair<RenderError::Kind, std::string> builtSongFailure(const std::filesystem::path& set, const Environment& environment)
{
    try {
        makePlan(set, "X", {section(0)}, false, environment);
    } catch (const RenderError& error) {
        return {error.kind(), error.what()};
    }
    ADD_FAILURE() << "planning did not fail";
    return {RenderError::Kind::unreadable, ""};
}

}  // namespace

// When planning from a set file, the warning starts with the file's name without its extension;
// planning from plain values gives the same sentence without that part.
TEST(PlannerOfBuiltSongs, TheWarningOfAnEnormousClickLoopNamesTheSong)
{
    const test::ArrangeSong& song = test::arrangeSong();
    const Plan plan = makePlan(song.set, "Long loop", {section(0), clickLoop(5000, 4, 4, false)}, false, *song.environment);
    ASSERT_EQ(plan.warnings.size(), 1u);
    EXPECT_EQ(plan.warnings[0], "in \"" + song.set.stem().string() +
                                    "\", the click loop \"LOOP\" asks for 5000 bars; it plays 999, the most a click loop holds");
}

TEST(PlannerOfBuiltSongs, AMissingOrBrokenCardIsNamed)
{
    const test::ArrangeSong& song = test::arrangeSong();
    test::TempDir dir;
    // The card is damaged and removed below, so this works on a copy and leaves the song shared
    // with other tests alone.
    const std::filesystem::path copy = song.copyTo(dir / "copy");
    const std::filesystem::path card = library::sidecarCardURL(copy);
    // Makes sure that the path really is the copy's card; otherwise the write below would create a
    // stray file and prove nothing.
    ASSERT_TRUE(std::filesystem::exists(card));

    test::writeBytes(card, "{ not json");
    const auto [brokenKind, broken] = builtSongFailure(copy, *song.environment);
    EXPECT_EQ(brokenKind, RenderError::Kind::unreadableCard);
    // A card that cannot be read is named itself, while for a missing one the message names the
    // set it belongs to.
    EXPECT_NE(broken.find(card.filename().string()), std::string::npos) << broken;

    // The damaged card has to go first, since a file that is still there would be reported as
    // unreadable again.
    std::filesystem::remove(card);
    const auto [missingKind, missing] = builtSongFailure(copy, *song.environment);
    EXPECT_EQ(missingKind, RenderError::Kind::missingCard);
    EXPECT_NE(missing.find(copy.filename().string()), std::string::npos) << missing;
}

}  // namespace selvy::arrange
