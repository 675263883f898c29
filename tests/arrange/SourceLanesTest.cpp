/*
 * Checks the arrange functions that read a song's source lanes: guide callouts and lyric pickups
 * that move to a section start, phrase keys, clip templates, section clips and the song's end. A
 * test writes a small set as XML text, parses it, calls one of the functions on the root, then
 * compares the returned values and, where clips are taken, what is left in the document. Taking
 * changes the document, so the order matters: clipStates is read after the take call. Beat 64,
 * where the Chorus starts, is the section start most of the callout and pickup tests aim at.
 */
#include "arrange/SourceLanes.h"
#include "support/BeatLiterals.h"

#include "arrange/StepSets.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy::source_lanes_test {
using selvy::music::operator""_beat;

namespace {

/// The tick a section starts on, as the callout and pickup maps key it.
music::BeatPosition onBeat(double beats) { return music::BeatPosition::fromBeats(beats); }

using namespace test::steps;

// Verse runs from 0 to 64, Chorus from 64 to 96 and Bridge from 96 to 128. The braces in the
// Chorus name are deliberate input: a cue that says only "Chorus" must still count as this
// section's name.
std::string sectionsLane() { return trackXml("SECTIONS +CC", {{0, 64, "Verse"}, {64, 96, "Chorus {big}"}, {96, 128, "Bridge"}}); }

// One guide clip and what must become of it. The fields after `taken` are read only when it is
// true, so rows that expect the clip to stay fill them with zeros.
struct CalloutCase {
    const char* label;
    ClipSpec clip;
    bool taken;
    double key = 0;
    double lead = 0;
    bool isSectionName = false;
    bool isCount = false;
};
// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the raw bytes of the struct.
void PrintTo(const CalloutCase& c, std::ostream* out) { *out << c.label; }

// The lead is the section's beat minus the clip's start: a cue at 61 before the section at 64 has
// lead 3. A cue at 59 is five beats early, more than the bar, and one at 64 has no lead, so both
// stay. "VERSE" ahead of the Bridge is taken all the same, but without isSectionName, since that
// flag asks for the name of the section it leads into.
const CalloutCase kCalloutCases[] = {
    {"name one beat before its section", {63, 64, "Chorus"}, true, 64, 1, true, false},
    {"count word in the bar before", {61, 62, "TWO"}, true, 64, 3, false, true},
    {"another section's name", {94, 95, "VERSE"}, true, 96, 2, false, false},
    {"more than a bar before", {59, 60, "Chorus"}, false, 0, 0, false, false},
    {"exactly on a section start", {64, 65, "Chorus"}, false, 0, 0, false, false},
    {"count-in cue", {63, 64, "Count-In"}, false, 0, 0, false, false},
    {"count in with a number", {63, 64, "COUNT IN 2"}, false, 0, 0, false, false},
    {"cue of an empty phrase", {63, 64, "  "}, false, 0, 0, false, false},
};

class GuideCallouts : public ::testing::TestWithParam<CalloutCase> {};

TEST_P(GuideCallouts, TakeTheClipsInTheBarBeforeASection)
{
    const CalloutCase& c = GetParam();
    // The clip at 0 sits exactly on the Verse start, so it must stay in every row. It shows that
    // taking one clip leaves its neighbour alone.
    ALSDocument set = parseSet(setXml({sectionsLane(), trackXml("+GUIDE", {{0, 1, "Verse"}, c.clip})}));
    const arrange::CalloutMap callouts = arrange::takeGuideCallouts(set.root(), BarMap());
    const std::vector<ClipState> left = clipStates(set.root(), "+GUIDE");
    if (!c.taken) {
        EXPECT_TRUE(callouts.empty());
        // Both the clip at 0 and the case's own clip are still in the lane.
        EXPECT_EQ(left.size(), 2u);
        return;
    }
    // The ASSERT lines end the test here on a mismatch, so the lookup and front() below never run
    // on a missing key.
    ASSERT_EQ(callouts.size(), 1u);
    ASSERT_EQ(callouts.count(onBeat(c.key)), 1u);
    const arrange::Callout& callout = callouts.at(onBeat(c.key)).front();
    EXPECT_DOUBLE_EQ(callout.lead, c.lead);
    // Every row that is taken uses a clip one beat long.
    EXPECT_DOUBLE_EQ(callout.length, 1);
    EXPECT_EQ(callout.originalName, c.clip.name);
    EXPECT_EQ(callout.isSectionName, c.isSectionName);
    EXPECT_EQ(callout.isCount, c.isCount);
    EXPECT_NE(callout.xml.find("<MidiClip"), std::string::npos);
    // The callout is moved, not copied: its clip has left the lane and only the one at 0 remains.
    EXPECT_EQ(left, (std::vector<ClipState>{{0, 1, "Verse"}}));
}

// GoogleTest allows only letters, digits and underscores in a parameter's name, and each must be
// unique, so the labels with their spaces cannot serve as they stand.
INSTANTIATE_TEST_SUITE_P(Cases, GuideCallouts, ::testing::ValuesIn(kCalloutCases), test::LabelName{});

TEST(GuideCalloutLeads, ComeBackLongestLeadFirst)
{
    // The later cue is written first. Document order would give THREE, then ONE; by lead it is ONE
    // with four beats, then THREE with two. The cue at 60 also shows that a lead of exactly one
    // bar is still within reach.
    ALSDocument set = parseSet(setXml({sectionsLane(), trackXml("+GUIDE", {{62, 63, "THREE"}, {60, 61, "ONE"}})}));
    const arrange::CalloutMap callouts = arrange::takeGuideCallouts(set.root(), BarMap());
    ASSERT_EQ(callouts.at(onBeat(64)).size(), 2u);
    EXPECT_EQ(callouts.at(onBeat(64))[0].originalName, "ONE");
    EXPECT_EQ(callouts.at(onBeat(64))[1].originalName, "THREE");
}

TEST(GuideCalloutLeads, MeasureTheBarBeforeInItsOwnMeter)
{
    // In 3/4 from beat 52 the bar before 64 is three beats long: a cue four beats early stays.
    ALSDocument set = parseSet(setXml({sectionsLane(), trackXml("+GUIDE", {{60, 61, "Chorus"}, {61.5, 62, "Chorus"}})}));
    // Counting threes from 52 puts bar lines at 55, 58, 61 and 64. The cue at 61.5 falls in the
    // last bar with lead 2.5; the one at 60 has lead 4 and would pass only if the bar were
    // measured in 4/4.
    const arrange::CalloutMap callouts = arrange::takeGuideCallouts(set.root(), BarMap({{0_beat, {4, 4}}, {52_beat, {3, 4}}}));
    ASSERT_EQ(callouts.at(onBeat(64)).size(), 1u);
    EXPECT_DOUBLE_EQ(callouts.at(onBeat(64))[0].lead, 2.5);
}

TEST(GuideCalloutLeads, ReachAWholeBarBeforeAMeterChangeInMidBar)
{
    // 6/8 from beat 2 turns 4/4 at 64, two beats into a bar: the guide still announces the
    // section a whole 6/8 bar (three beats) before it, past that piece of a bar.
    ALSDocument set = parseSet(setXml({sectionsLane(), trackXml("+GUIDE", {{61, 61.25, "Chorus"}, {61.5, 61.75, "TWO"}, {60.5, 60.75, "BUILD"}})}));
    // The 6/8 bars start at 2, 5 and so on up to 62, so the meter change at 64 cuts the last one
    // after two beats. Reaching back only to 62 would miss the cues at 61 and 61.5. A full three
    // beats reaches 61, and BUILD at 60.5, with lead 3.5, stays.
    const arrange::CalloutMap callouts =
        arrange::takeGuideCallouts(set.root(), BarMap({{0_beat, {4, 4}}, {2_beat, {6, 8}}, {64_beat, {4, 4}}}));
    ASSERT_EQ(callouts.count(onBeat(64)), 1u);
    std::vector<std::pair<std::string, double>> taken;
    // Pairs of name and lead let one comparison check the contents, the leads and the order
    // together.
    for (const arrange::Callout& callout : callouts.at(onBeat(64))) taken.emplace_back(callout.originalName, callout.lead);
    EXPECT_EQ(taken, (std::vector<std::pair<std::string, double>>{{"Chorus", 3}, {"TWO", 2.5}}));
    EXPECT_EQ(clipStates(set.root(), "+GUIDE"), (std::vector<ClipState>{{60.5, 60.75, "BUILD"}}));
}

TEST(SourceLanes, WithoutASectionsLaneNothingIsTaken)
{
    // Both clips would be taken if a section started at 64; only the missing lane keeps them. The
    // text is kept in a variable so that an untouched copy can be parsed at the end.
    const std::string xml = setXml({trackXml("+GUIDE", {{63, 64, "Chorus"}}),
                                    trackXml("Lyrics +LYRICS", {{60, 70, "line"}})});
    ALSDocument set = parseSet(xml);
    EXPECT_TRUE(arrange::takeGuideCallouts(set.root(), BarMap()).empty());
    const std::vector<arrange::PickupMap> pickups = arrange::takeLyricPickups(set.root());
    // A lyric lane gets its map even when nothing was taken from it.
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_TRUE(pickups[0].empty());
    // The comparison is with a fresh parse, not with the text itself, so both sides go through the
    // same writer and differ only if a call changed the document.
    EXPECT_EQ(set.xmlText(), parseSet(xml).xmlText());
}

// One lyric line near the section start at 64, and whether it moves to that section.
struct PickupCase {
    const char* label;
    ClipSpec clip;
    bool taken;
};
void PrintTo(const PickupCase& c, std::ostream* out) { *out << c.label; }

// The longer part decides. From 60 to 70 there are four beats before 64 and six after, so the line
// is taken; from 60 to 66 it is four against two, and from 60 to 68 four against four, so both
// stay. A [>] or [<] marker overrides that count in either direction. A line that ends at 64 does
// not cross the start at all.
const PickupCase kPickupCases[] = {
    {"mostly after the start", {60, 70, "line"}, true},
    {"mostly before the start", {60, 66, "line"}, false},
    {"later marker on a mostly earlier line", {60, 66, "[>] line"}, true},
    {"earlier marker on a mostly later line", {60, 70, "line [<]"}, false},
    {"exact half stays", {60, 68, "line"}, false},
    {"touching the start only", {60, 64, "line"}, false},
};

class LyricPickups : public ::testing::TestWithParam<PickupCase> {};

TEST_P(LyricPickups, TakeLinesThatBelongAfterASectionStart)
{
    const PickupCase& c = GetParam();
    // The line "first" starts on the Verse at 0 and must stay, which makes the remaining count one
    // or two.
    ALSDocument set = parseSet(setXml({sectionsLane(), trackXml("Lyrics +LYRICS", {{0, 4, "first"}, c.clip})}));
    const std::vector<arrange::PickupMap> pickups = arrange::takeLyricPickups(set.root());
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_EQ(pickups[0].count(onBeat(64)), c.taken ? 1u : 0u);
    EXPECT_EQ(clipStates(set.root(), "Lyrics").size(), c.taken ? 1u : 2u);
    if (c.taken) {
        // All rows start at 60, hence a lead of 4. The length is that of the whole clip, such as
        // 10 for 60 to 70, not just the part after the section start.
        EXPECT_DOUBLE_EQ(pickups[0].at(onBeat(64)).lead, 4);
        EXPECT_DOUBLE_EQ(pickups[0].at(onBeat(64)).length, c.clip.end - c.clip.start);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LyricPickups, ::testing::ValuesIn(kPickupCases), test::LabelName{});

TEST(LyricPickupChoice, TheFirstStraddlingClipOfALaneWins)
{
    // Both lines would qualify alone: "one" has six beats after 64 and "two" has eight. Only the
    // first is taken, and "two" stays in the lane even though more of it lies in the Chorus. The
    // second track has no clip container, yet it must still yield an empty map so that the result
    // has one entry per lyric lane.
    ALSDocument set = parseSet(setXml({sectionsLane(), trackXml("Lyrics +LYRICS", {{60, 70, "one"}, {62, 72, "two"}}),
                                       bareTrackXml("Empty +LYRICS")}));
    const std::vector<arrange::PickupMap> pickups = arrange::takeLyricPickups(set.root());
    ASSERT_EQ(pickups.size(), 2u);
    // The quotes in the search text tie the match to a whole attribute value, here the clip's
    // name.
    EXPECT_NE(pickups[0].at(onBeat(64)).xml.find("\"one\""), std::string::npos);
    EXPECT_TRUE(pickups[1].empty());
    EXPECT_EQ(clipStates(set.root(), "Lyrics"), (std::vector<ClipState>{{62, 72, "two"}}));
}

TEST(SourceLanes, PhraseKeyDropsMarksNotesFlagsAndTheNumber)
{
    // Leading marks, the number, the braced note and the flag all go, and the rest is in upper
    // case. A name that is nothing but a note leaves an empty key.
    EXPECT_EQ(arrange::phraseKey(">>Chorus 2 {x} +LOOP:3"), "CHORUS");
    EXPECT_EQ(arrange::phraseKey("  verse  "), "VERSE");
    EXPECT_EQ(arrange::phraseKey("{only a note}"), "");
}

TEST(SourceLanes, GuideTemplateIsTheFirstOnePadClip)
{
    // The number of KeyTrack elements makes the difference between a clip that plays one pad and
    // one that plays two.
    const std::string oneKey = "<Notes><KeyTracks><KeyTrack Id=\"0\"><MidiKey Value=\"36\" /></KeyTrack></KeyTracks></Notes>";
    const std::string twoKeys = "<Notes><KeyTracks><KeyTrack Id=\"0\"><MidiKey Value=\"36\" /></KeyTrack>"
                                "<KeyTrack Id=\"1\"><MidiKey Value=\"37\" /></KeyTrack></KeyTracks></Notes>";
    // The clip with two keys comes first, so simply taking the lane's first clip would fail.
    ALSDocument set = parseSet(setXml({trackXml("+GUIDE", {{0, 1, "both", std::nullopt, twoKeys}, {4, 5, "one", std::nullopt, oneKey}})}));
    const std::optional<std::string> model = arrange::guideClipTemplate(set.root());
    ASSERT_TRUE(model);
    EXPECT_NE(model->find("\"one\""), std::string::npos);

    // With no clip of a single pad the lane's clip serves as the model anyway; only a set without
    // a guide lane gives nothing.
    ALSDocument noOneKey = parseSet(setXml({trackXml("+GUIDE", {{0, 1, "both", std::nullopt, twoKeys}})}));
    EXPECT_NE(arrange::guideClipTemplate(noOneKey.root())->find("\"both\""), std::string::npos);
    EXPECT_FALSE(arrange::guideClipTemplate(parseSet(setXml({})).root()));
}

TEST(SourceLanes, SectionClipsKeepNamedClipsWithAStart)
{
    // The clips are written out of time order and the last has no name. The plain list drops the
    // nameless one and keeps document order, the sorted list goes by beat, and the template is B,
    // the first in the document, not the earliest.
    ALSDocument set = parseSet(setXml({trackXml("SECTIONS +CC", {{16, 32, "B"}, {0, 16, "A"}, {32, 40, ""}})}));
    EXPECT_EQ(arrange::sectionClips(set.root()), (std::vector<liveset::TimedName>{{16_beat, "B"}, {0_beat, "A"}}));
    EXPECT_EQ(arrange::sortedSectionClips(set.root()), (std::vector<liveset::TimedName>{{0_beat, "A"}, {16_beat, "B"}}));
    ASSERT_TRUE(arrange::sectionClipTemplate(set.root()));
    EXPECT_NE(arrange::sectionClipTemplate(set.root())->find("\"B\""), std::string::npos);
}

TEST(SourceLanes, SongEndIsTheLastSongEndLocatorElseTheLastLocator)
{
    // The locator list is an element inside another of the same name, placed after the tracks. The
    // parsed document is a temporary, which lives until the end of the full expression, long
    // enough for the call that reads its root.
    auto locators = [](const std::string& body) { return parseSet(setXml({}, "<Locators><Locators>" + body + "</Locators></Locators>")); };
    auto locator = [](double time, const std::string& name) {
        return "<Locator><Time Value=\"" + std::to_string(time) + "\" /><Name Value=\"" + name + "\" /></Locator>";
    };
    // Case does not matter for the name, and the later Outro at 320 does not move the end once a
    // song end is found.
    EXPECT_DOUBLE_EQ(arrange::songEndOf(locators(locator(0, "Intro") + locator(300, "song end") + locator(320, "Outro")).root()), 300);
    EXPECT_DOUBLE_EQ(arrange::songEndOf(locators(locator(0, "Intro") + locator(300, "SONG  END") + locator(320, "Outro")).root()), 320)
        << "two spaces between the words name no song end";
    EXPECT_DOUBLE_EQ(arrange::songEndOf(locators(locator(0, "Intro") + locator(300, " SONG END") + locator(320, "Outro")).root()), 320)
        << "a blank before the name makes an ordinary locator";
    // Of two song ends the later wins. Without one the last locator counts, and with no locators
    // at all the end is 0.
    EXPECT_DOUBLE_EQ(arrange::songEndOf(locators(locator(100, "SONG END") + locator(200, "SONG END")).root()), 200);
    EXPECT_DOUBLE_EQ(arrange::songEndOf(locators(locator(0, "A") + locator(120, "B")).root()), 120);
    EXPECT_DOUBLE_EQ(arrange::songEndOf(locators("").root()), 0);
}

}  // namespace
}  // namespace selvy::source_lanes_test
