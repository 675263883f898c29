/*
 * Checks the steps that write spoken cues onto the "+GUIDE" lane: callouts ahead of sections,
 * announcements of the next section, and counted beats. The tests build a lane from clips and drum
 * pads, describe the arrangement as a plan of placed sections, run one step, and read the lane
 * back as plain Cue values. Pads link a spoken word to the note that plays it, so many cases
 * differ only in which pads the lane has. Cues already on the lane matter as well, since they can
 * block a new cue or serve as the model for one.
 */
#include "arrange/RenderGuide.h"

#include "arrange/StepSets.h"
#include "liveset/SetTracks.h"
#include "music/SetNumbers.h"
#include "support/BeatLiterals.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace selvy::render_guide_test {

using music::operator""_beat;
namespace {

/// The tick a section starts on, as the callout and pickup maps key it.
music::BeatPosition onBeat(double beats) { return music::BeatPosition::fromBeats(beats); }

using namespace test::steps;
using arrange::Callout;
using arrange::PlacedSection;
using arrange::Plan;

/// A guide cue as a step left it: span, name and the note it plays.
struct Cue {
    // Start and end are in beats. The defaulted comparison is exact, so expected positions need
    // values a double holds exactly, such as 2.5 or 13.5.
    double start = 0;
    double end = 0;
    std::string name;
    std::string key;
    bool operator==(const Cue&) const = default;
};
void PrintTo(const Cue& c, std::ostream* out) { *out << "{" << c.start << "-" << c.end << " " << c.name << " @" << c.key << "}"; }

std::string oneKey(int key) { return "<Notes><KeyTracks><KeyTrack Id=\"0\"><MidiKey Value=\"" + std::to_string(key) + "\" /></KeyTrack></KeyTracks></Notes>"; }

/// Drum pads for the names, each playing the note given (stored as 128 - note).
std::string pads(const std::map<std::string, int>& notes)
{
    // Note 36, for example, is stored as 92. The map is walked in name order, so Ids follow the
    // alphabet and not the order in which a test lists its pads.
    std::string xml = "<Pads>";
    int id = 0;
    for (const auto& [name, note] : notes)
        xml += "<DrumBranch Id=\"" + std::to_string(id++) + "\"><Name><EffectiveName Value=\"" + name +
               "\" /></Name><Branch><ZoneSettings><ReceivingNote Value=\"" + std::to_string(128 - note) +
               "\" /></ZoneSettings></Branch></DrumBranch>";
    return xml + "</Pads>";
}

// The words stop at SEVEN, which the nine-eight case below relies on.
const std::map<std::string, int> kCountPads{{"ONE", 40}, {"TWO", 41}, {"THREE", 42}, {"FOUR", 43}, {"FIVE", 44},
                                            {"SIX", 45},  {"SEVEN", 46}};

std::string guideSet(const std::vector<ClipSpec>& clips, const std::map<std::string, int>& padNotes)
{
    return setXml({trackXml("+GUIDE", clips, "MidiTrack", pads(padNotes))});
}

// Clips are returned in the order the lane holds them, without sorting, so comparing the whole
// vector also checks where a step inserted its cues. Both positions must parse as numbers, because
// the results are dereferenced unchecked.
std::vector<Cue> cues(pugi::xml_node root)
{
    std::vector<Cue> result;
    for (const pugi::xml_node clip : clipsOf(root, "+GUIDE"))
        result.push_back({*music::parseNumber(valueAt(clip, "CurrentStart")), *music::parseNumber(valueAt(clip, "CurrentEnd")),
                          valueAt(clip, "Name"), valueAt(clip, "Notes/KeyTracks/KeyTrack/MidiKey")});
    return result;
}

// Lead is the distance in beats from the callout's start to the section it belongs to. The model
// clip has Id 5 whatever the name, so a step that copies several callouts has to give out new Ids.
Callout callout(const std::string& name, double lead, bool isSectionName, bool isCount, int key = 36)
{
    return {clipXml({0, 1, name, 5, oneKey(key)}), lead, 1, name, isSectionName, isCount};
}

// Names come back in upper case without their braces, so "VERSE {1}" and "VERSE {2}" share the key
// VERSE. The first pad wins, giving 36 and not 50, and a pad with an empty name is skipped.
TEST(GuidePadNotes, MapCueNamesToTheirNotes)
{
    const ALSDocument set = parseSet(guideSet({}, {{"VERSE {1}", 36}, {"chorus", 40}}));
    const std::string twoVerses = setXml({trackXml("+GUIDE", {}, "MidiTrack",
                                                   pads({{"VERSE {1}", 36}}) + pads({{"VERSE {2}", 50}, {"", 51}}))});
    EXPECT_EQ(arrange::guidePadNotes(liveset::trackNamed(set.root(), "+GUIDE")),
              (std::map<std::string, int64_t>{{"CHORUS", 40}, {"VERSE", 36}}));
    const ALSDocument shared = parseSet(twoVerses);
    EXPECT_EQ(arrange::guidePadNotes(liveset::trackNamed(shared.root(), "+GUIDE")), (std::map<std::string, int64_t>{{"VERSE", 36}}));
}

TEST(PlacedCallouts, GoBeforeEveryPlacementAndCountsBeforeTheFirstMainSection)
{
    ALSDocument set = parseSet(guideSet({{0, 1, "Verse", 9, oneKey(36)}}, {}));
    const arrange::CalloutMap callouts{
        {onBeat(16), {callout("ONE", 4, false, true), callout("TWO", 3, false, true), callout("THREE", 2, false, true),
              callout("FOUR", 1, false, true)}},
        {onBeat(64), {callout("BUILD", 2, false, false), callout("Chorus", 1, true, false)}}};
    // The counts are stored under source beat 16, where the Intro comes from, yet they lead into
    // the Chorus at 8 because it is placed first; the Intro at 40 gets none. There THREE at 6
    // keeps out BUILD, while the section name at 7 replaces FOUR. The second Chorus at 72 has no
    // counts before it, so both its callouts fit, at 70 and 71.
    arrange::placeGuideCallouts(set.root(), planOf({placed("Chorus", 1, 8, 40, 64), placed("Intro", 0, 40, 72, 16),
                                                    placed("Chorus", 1, 72, 104, 64)}),
                                callouts);
    EXPECT_EQ(cues(set.root()), (std::vector<Cue>{{0, 1, "Verse", "36"},
                                                  {4, 5, "ONE", "36"},
                                                  {5, 6, "TWO", "36"},
                                                  {6, 7, "THREE", "36"},
                                                  {7, 8, "Chorus", "36"},
                                                  {70, 71, "BUILD", "36"},
                                                  {71, 72, "Chorus", "36"}}))
        << "the section's name takes the last count's place: the guide cannot say both";
    const std::vector<pugi::xml_node> clips = clipsOf(set.root(), "+GUIDE");
    // A set drops duplicates, so finding seven Ids for the seven clips proves that no two share
    // one.
    std::set<std::string> ids;
    for (const pugi::xml_node clip : clips) {
        ids.insert(clip.attribute("Id").value());
        if (valueAt(clip, "Name") != "Verse") {
            // The two values are joined as text, so "00" means that both are "0" on a copied clip.
            EXPECT_EQ(valueAt(clip, "LomId") + valueAt(clip, "LomIdView"), "00");
        }
    }
    // The first copy of the Chorus callout keeps its own Id 5; every other copy counts on from
    // above the lane's 9.
    EXPECT_EQ(ids, (std::set<std::string>{"5", "9", "10", "11", "12", "13", "14"}));
}

TEST(PlacedCallouts, NeverSoundOverWhatTheLaneAlreadySays)
{
    // The song's own count words stay where they were; the Verse's name, a bar ahead of it,
    // would land on "ONE" and is left out, while a callout clear of the count still comes in.
    ALSDocument set = parseSet(guideSet({{0, 1, "ONE", 1, oneKey(40)}, {1, 2, "TWO", 2, oneKey(41)}}, {}));
    // Verse would start at 4 - 4 = 0, on top of ONE. GO starts at 4 - 1.5 = 2.5, after TWO has
    // ended at 2.
    arrange::placeGuideCallouts(set.root(), planOf({placed("Intro", 0, 0, 4, 0), placed("Verse", 1, 4, 20, 20)}),
                                {{onBeat(20), {callout("Verse", 4, true, false), callout("GO", 1.5, false, false)}}});
    EXPECT_EQ(cues(set.root()), (std::vector<Cue>{{0, 1, "ONE", "40"}, {1, 2, "TWO", "41"}, {2.5, 3.5, "GO", "36"}}));
}

TEST(PlacedCallouts, ComeBeforeTheCountInAndLoopInFrontOfTheSection)
{
    ALSDocument set = parseSet(guideSet({}, {}));
    // The count-in and the loop belong to the Chorus that follows them, so leads are measured from
    // 16, where the count-in starts, and not from 28. BUILD lands at 16 - 2 = 14 and the name at
    // 15.
    arrange::placeGuideCallouts(set.root(),
                                planOf({placed("Verse", 0, 0, 16, 0), placed("COUNT-IN", -1, 16, 20, -1),
                                        placed("LOOP", -1, 20, 28, -1), placed("Chorus", 1, 28, 60, 64)}),
                                {{onBeat(64), {callout("BUILD", 2, false, false), callout("Chorus", 1, true, false)}}});
    EXPECT_EQ(cues(set.root()), (std::vector<Cue>{{14, 15, "BUILD", "36"}, {15, 16, "Chorus", "36"}}));
}

TEST(PlacedCallouts, BeforeTheSetStartAreLeftOut)
{
    ALSDocument set = parseSet(guideSet({}, {}));
    // The callout would start at 0 - 1 = -1. It is dropped, not moved to beat 0.
    arrange::placeGuideCallouts(set.root(), planOf({placed("Chorus", 1, 0, 32, 64)}), {{onBeat(64), {callout("Chorus", 1, true, false)}}});
    EXPECT_TRUE(cues(set.root()).empty());
}

TEST(PlacedCallouts, FindTheirSectionByTheTickItStartsOn)
{
    // The plan's source beat went through arithmetic of its own; a hair off is the same section.
    ALSDocument set = parseSet(guideSet({}, {}));
    // The Chorus is placed at 16 with a lead of 1, so a successful lookup puts its callout at 15.
    arrange::placeGuideCallouts(set.root(), planOf({placed("Verse", 0, 0, 16, 0), placed("Chorus", 1, 16, 48, 64 + 1e-9)}),
                                {{onBeat(64), {callout("Chorus", 1, true, false)}}});
    EXPECT_EQ(cues(set.root()), (std::vector<Cue>{{15, 16, "Chorus", "36"}}));
}

struct RenameCase {
    const char* label;
    std::map<std::string, int> pads;
    // All cases expect the same span, 8 - 1 = 7 to 8; the name and the key are what vary.
    Cue expected;
};
void PrintTo(const RenameCase& c, std::ostream* out) { *out << c.label; }

class RenamedSectionCallouts : public ::testing::TestWithParam<RenameCase> {};

// The plan renames the section to "Big Chorus {x2}" while its callout still says "Chorus". A lane
// with pads gets the new name in upper case without the braces, and the new pad's note if there is
// one. Otherwise the old key 36 stays, even when a pad for the old name plays 51. A lane with no
// pads keeps the callout as it was.
TEST_P(RenamedSectionCallouts, SpeakTheNewName)
{
    ALSDocument set = parseSet(guideSet({}, GetParam().pads));
    arrange::placeGuideCallouts(set.root(), planOf({placed("Big Chorus {x2}", 1, 8, 40, 64)}),
                                {{onBeat(64), {callout("Chorus", 1, true, false)}}});
    EXPECT_EQ(cues(set.root()), std::vector<Cue>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Pads, RenamedSectionCallouts,
                         ::testing::Values(RenameCase{"pad for the new name", {{"BIG CHORUS", 50}}, {7, 8, "BIG CHORUS", "50"}},
                                           RenameCase{"no pad for the new name", {{"CHORUS", 51}}, {7, 8, "BIG CHORUS", "36"}},
                                           RenameCase{"lane without pads", {}, {7, 8, "Chorus", "36"}}),
                         test::LabelName{});

struct AnnounceCase {
    const char* label;
    std::map<std::string, int> pads;
    // Only the name and key are used here, so the cases leave the span at zero.
    Cue expected;
};
void PrintTo(const AnnounceCase& c, std::ostream* out) { *out << c.label; }

class Announcements : public ::testing::TestWithParam<AnnounceCase> {};

// A runs up to 16 and B is skipped, so D is what plays next. The cue at 15, right before the
// boundary, changes from B to the announced name. BUILD at 14 and the earlier B at 11 must stay as
// they are.
TEST_P(Announcements, NameTheSectionThatReallyPlaysNext)
{
    ALSDocument set = parseSet(guideSet({{15, 16, "B", 1, oneKey(36)}, {14, 15, "BUILD", 2, oneKey(37)}, {11, 12, "B", 3, oneKey(36)}},
                                        GetParam().pads));
    PlacedSection a = placed("A", 0, 0, 16, 0);
    // The name is written to the cue with its braces, but the pad is looked up without them, so "D
    // {end}" finds the pad D.
    a.announce = "D {end}";
    PlacedSection b = placed("B", 1, 16, 32, 16);
    b.flags.skip = true;
    arrange::rewriteAnnouncements(set.root(), planOf({a, b, placed("D", 3, 32, 48, 48)}));
    EXPECT_EQ(cues(set.root()), (std::vector<Cue>{{15, 16, GetParam().expected.name, GetParam().expected.key},
                                                  {14, 15, "BUILD", "37"},
                                                  {11, 12, "B", "36"}}));
}

// B's pad plays 92 while the clips play 36, so a cue that was wrongly looked up again under B
// would show. When the lane has pads but none for D, the cue keeps its old name and key; with no
// pads at all the name changes and the key stays.
INSTANTIATE_TEST_SUITE_P(Pads, Announcements,
                         ::testing::Values(AnnounceCase{"pad for the announced name", {{"D", 60}, {"B", 92}}, {0, 0, "D {end}", "60"}},
                                           AnnounceCase{"pads without it", {{"B", 92}}, {0, 0, "B", "36"}},
                                           AnnounceCase{"lane without pads", {}, {0, 0, "D {end}", "36"}}),
                         test::LabelName{});

struct CountInCase {
    const char* label;
    double beat;
    BarMap barMap;
    std::map<std::string, int> pads;
    std::vector<Cue> expected;
};
void PrintTo(const CountInCase& c, std::ostream* out) { *out << c.label; }

class CountInCues : public ::testing::TestWithParam<CountInCase> {};

// The counts fill the last bar before the section, without its first beat: in four-four at 16 the
// bar starts at 13 - 1 = 12 and TWO falls on 13. Each count lasts one beat of the meter, so half a
// beat in six-eight, although the clip already on the lane is two beats long.
TEST_P(CountInCues, SpeakTheBeatsBeforeTheSection)
{
    const CountInCase& c = GetParam();
    ALSDocument set = parseSet(guideSet({{100, 102, "Verse", 0, oneKey(36)}}, c.pads));
    PlacedSection section = placed("Verse", 0, c.beat, c.beat + 16, 0);
    section.countIn = true;
    arrange::writeCountInCues(set.root(), planOf({section}, 0, 0, c.barMap));
    std::vector<Cue> expected = c.expected;
    // The clip at 100 lies after the counts and has to come through unchanged, at the end of the
    // lane.
    expected.push_back({100, 102, "Verse", "36"});
    EXPECT_EQ(cues(set.root()), expected);
}

// Counts that would start before beat 0 are dropped: for a section at 2, TWO would fall on -1,
// which leaves THREE and FOUR. A word with no pad leaves a gap, and the later words keep their own
// beats.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountInCues,
    ::testing::Values(CountInCase{"four four at sixteen", 16, BarMap(), {{"TWO", 41}, {"THREE", 42}, {"FOUR", 43}},
                                  {{13, 14, "TWO", "41"}, {14, 15, "THREE", "42"}, {15, 16, "FOUR", "43"}}},
                      CountInCase{"at the set start", 0, BarMap(), kCountPads, {}},
                      CountInCase{"two beats in", 2, BarMap(), kCountPads, {{0, 1, "THREE", "42"}, {1, 2, "FOUR", "43"}}},
                      CountInCase{"no pad for three", 16, BarMap(), {{"TWO", 41}, {"FOUR", 43}},
                                  {{13, 14, "TWO", "41"}, {15, 16, "FOUR", "43"}}},
                      CountInCase{"six eight", 16, BarMap({{0_beat, {6, 8}}}), kCountPads,
                                  {{13.5, 14, "TWO", "41"}, {14, 14.5, "THREE", "42"}, {14.5, 15, "FOUR", "43"},
                                   {15, 15.5, "FIVE", "44"}, {15.5, 16, "SIX", "45"}}},
                      CountInCase{"two four", 16, BarMap({{0_beat, {2, 4}}}), kCountPads, {{15, 16, "TWO", "41"}}},
                      CountInCase{"lane without pads", 16, BarMap(), {}, {}}),
    test::LabelName{});

struct CountBarCase {
    const char* label;
    TimeSignature meter;
    double bars;
    std::map<std::string, int> pads;
    // Length in beats of the Verse clip, which serves as the model for the new cues.
    double templateLength;
    std::vector<Cue> expected;
};
void PrintTo(const CountBarCase& c, std::ostream* out) { *out << c.label; }

class CountBarCues : public ::testing::TestWithParam<CountBarCase> {};

TEST_P(CountBarCues, CountTheBarsBeforeAClickLoop)
{
    const CountBarCase& c = GetParam();
    ALSDocument set = parseSet(guideSet({{100, 100 + c.templateLength, "Verse", 0, oneKey(36)}}, c.pads));
    // The piece spans whole bars measured in quarter-note beats; one bar of nine-eight is 4.5, so
    // it ends at 36.5.
    PlacedSection count = placed("COUNT-IN", -1, 32, 32 + c.bars * c.meter.barBeats(), -1);
    count.countBar = c.meter;
    arrange::writeCountBarCues(set.root(), planOf({count}), std::nullopt);
    std::vector<Cue> expected = c.expected;
    expected.push_back({100, 100 + c.templateLength, "Verse", "36"});
    EXPECT_EQ(cues(set.root()), expected);
}

// The last bar is counted beat by beat. With more bars, the first has ONE and TWO two beats apart,
// and in the three-bar case the bar between them, 36 to 40, stays silent. In nine-eight the last
// two eighths get no cue. Cue length follows the model but is kept between a sixteenth and one
// beat of the meter: 0.1 becomes 0.25, 4 becomes 1, and in nine-eight a model of 1 becomes 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountBarCues,
    ::testing::Values(
        CountBarCase{"two bars", {4, 4}, 2, kCountPads, 1,
                     {{32, 33, "ONE", "40"}, {34, 35, "TWO", "41"}, {36, 37, "ONE", "40"}, {37, 38, "TWO", "41"},
                      {38, 39, "THREE", "42"}, {39, 40, "FOUR", "43"}}},
        CountBarCase{"one bar", {4, 4}, 1, kCountPads, 1,
                     {{32, 33, "ONE", "40"}, {33, 34, "TWO", "41"}, {34, 35, "THREE", "42"}, {35, 36, "FOUR", "43"}}},
        CountBarCase{"three bars", {4, 4}, 3, kCountPads, 1,
                     {{32, 33, "ONE", "40"}, {34, 35, "TWO", "41"}, {40, 41, "ONE", "40"}, {41, 42, "TWO", "41"},
                      {42, 43, "THREE", "42"}, {43, 44, "FOUR", "43"}}},
        CountBarCase{"nine eight", {9, 8}, 1, kCountPads, 1,
                     {{32, 32.5, "ONE", "40"}, {32.5, 33, "TWO", "41"}, {33, 33.5, "THREE", "42"}, {33.5, 34, "FOUR", "43"},
                      {34, 34.5, "FIVE", "44"}, {34.5, 35, "SIX", "45"}, {35, 35.5, "SEVEN", "46"}}},
        CountBarCase{"lane without pads keeps the model key", {2, 4}, 1, {}, 1, {{32, 33, "ONE", "36"}, {33, 34, "TWO", "36"}}},
        CountBarCase{"short model lasts a sixteenth", {2, 4}, 1, {}, 0.1, {{32, 32.25, "ONE", "36"}, {33, 33.25, "TWO", "36"}}},
        CountBarCase{"long model lasts a beat", {2, 4}, 1, {}, 4, {{32, 33, "ONE", "36"}, {33, 34, "TWO", "36"}}}),
    test::LabelName{});

// With no clip on the lane to copy, the step falls back on the model passed in, here with key 48.
// Its own position at 8 does not matter, since the cues go to 0 and 1, where the count starts.
TEST(CountBarModel, TakeTheSourceModelOnAnEmptyLane)
{
    ALSDocument set = parseSet(guideSet({}, {}));
    PlacedSection count = placed("COUNT-IN", -1, 0, 2, -1);
    count.countBar = TimeSignature{2, 4};
    arrange::writeCountBarCues(set.root(), planOf({count}), clipXml({8, 9, "model", 3, oneKey(48)}));
    EXPECT_EQ(cues(set.root()), (std::vector<Cue>{{0, 1, "ONE", "48"}, {1, 2, "TWO", "48"}}));
    // A fresh lane is needed, because the first one now holds the cues just written. Without a
    // clip or a passed model, nothing is added.
    ALSDocument none = parseSet(guideSet({}, {}));
    arrange::writeCountBarCues(none.root(), planOf({count}), std::nullopt);
    EXPECT_TRUE(cues(none.root()).empty());
}

}  // namespace
}  // namespace selvy::render_guide_test
