// The click-only set: written, reopened and checked the way Live would open it.
#include "settools/ClickOnlyLender.h"

#include "foundation/NumberFormat.h"
#include "foundation/Regex.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/ArrangementReaders.h"
#include "music/SetNumbers.h"
#include "merger/SetInvariants.h"
#include "support/LiveAccepts.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace selvy::ClickOnlyLender {

namespace {

namespace X = XMLElement;

// One row per run: the options go into lend, and the other fields are literal expectations. A
// bar's length in beats is numerator * 4 / denominator, so 6/8 gives 6 * 4 / 8 = 3, and two bars
// make a total of 6. The expected notes come to four per beat, hence 12 for that bar.
struct LendCase {
    std::string label;
    LendOptions options;
    std::string clickName;   // the click clip's name
    double barLength = 0;    // the click clip's loop
    double total = 0;        // both clips' length and the "SONG END" time
    std::string songEnd;     // the "SONG END" locator's time text
    std::string meterCode;
    std::string tempoText;
    size_t noteCount = 0;    // click notes in one bar
};
// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// LendCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LendCase& c, std::ostream* os) { *os << c.label; }

struct ClickOnlyLend : ::testing::TestWithParam<LendCase> {
    test::TempDir dir;
};

// The match is exact and case-sensitive, and the first hit wins. When nothing matches, the empty
// node converts to false, which is what the EXPECT_TRUE checks on it rely on.
pugi::xml_node trackNamed(pugi::xml_node root, const std::string& name)
{
    for (const pugi::xml_node track : liveset::liveSetTracks(root))
        if (X::valueAtPath(track, "Name/EffectiveName") == name) return track;
    return {};
}

// Reads the direct children of Tracks. Grouped tracks are stored there too, as siblings linked by
// TrackGroupId, so a guide lane left inside a group would also show up here.
std::vector<std::string> topLevelNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    // A track without a name still yields an entry, as an empty string, so the list keeps one name
    // per child.
    for (const pugi::xml_node track : X::childElements(X::elementAtPath(root, "LiveSet/Tracks")))
        names.push_back(X::valueAtPath(track, "Name/EffectiveName").value_or(""));
    return names;
}

}  // namespace

// Writes the set to disk and loads it again before checking, so the assertions cover the saved
// file and not just a tree in memory. The same file then goes through the merger's invariants and
// the Live checks.
TEST_P(ClickOnlyLend, WritesASetThatPlaysOnlyTheClick)
{
    const LendCase& c = GetParam();
    const auto out = dir / "click.als";
    lend(c.options, out);
    const ALSDocument set = ALSDocument::load(out);
    const pugi::xml_node root = set.root();

    // Guide lanes go, control lanes and the song group with one stem stay.
    for (const std::string& name : topLevelNames(root)) EXPECT_EQ(name.find("GUIDE"), std::string::npos) << name;
    EXPECT_TRUE(trackNamed(root, "SONG"));
    EXPECT_TRUE(trackNamed(root, "Stem"));

    const auto clickClips = liveset::trackArrangementClips(trackNamed(root, "CLICK"));
    // Must be an ASSERT, since the next line indexes the first clip.
    ASSERT_EQ(clickClips.size(), 1u);
    const pugi::xml_node click = clickClips[0];
    EXPECT_EQ(X::valueAtPath(click, "Name"), c.clickName);
    // The clip runs for the whole length but loops a single bar: four bars of 4/4 end at 16 with
    // the loop end at 4. That is why the note count below is one bar's worth whatever the number
    // of bars.
    EXPECT_EQ(X::valueAtPath(click, "CurrentEnd"), NumberFormat::shortestTrimmed(c.total));
    EXPECT_EQ(X::valueAtPath(click, "Loop/LoopEnd"), NumberFormat::shortestTrimmed(c.barLength));
    EXPECT_EQ(X::valueAtPath(click, "Color"), "13");
    EXPECT_EQ(X::descendantsNamed(click, "MidiNoteEvent").size(), c.noteCount);

    const auto sectionClips = liveset::trackArrangementClips(trackNamed(root, "SECTIONS +CC"));
    ASSERT_EQ(sectionClips.size(), 1u);
    EXPECT_EQ(X::valueAtPath(sectionClips[0], "Name"), "LOOP");
    // Unlike the click clip, the section clip loops over its full length, so LOOP spans the whole
    // song once.
    EXPECT_EQ(X::valueAtPath(sectionClips[0], "Loop/LoopEnd"), NumberFormat::shortestTrimmed(c.total));
    EXPECT_EQ(X::valueAtPath(sectionClips[0], "Color"), "12");

    const auto locators = X::childrenNamed(X::elementAtPath(root, "LiveSet/Locators/Locators"), "Locator");
    ASSERT_EQ(locators.size(), 2u);
    EXPECT_EQ(X::valueAtPath(locators[0], "Name"), "Click {Click loop}");
    EXPECT_EQ(X::valueAtPath(locators[0], "Time"), "0.0");
    EXPECT_EQ(X::valueAtPath(locators[1], "Name"), "SONG END");
    EXPECT_EQ(X::valueAtPath(locators[1], "Time"), c.songEnd);

    const auto meter = liveset::mainTrackAutomationEvents(root, "TimeSignature");
    ASSERT_EQ(meter.size(), 1u);
    EXPECT_EQ(std::string(meter[0].attribute("Value").value()), c.meterCode);
    const auto tempo = liveset::mainTrackAutomationEvents(root, "Tempo");
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(std::string(tempo[0].attribute("Value").value()), c.tempoText);
    // The tempo is stored twice, as the single automation event and as the mixer's manual value,
    // and the two must agree.
    EXPECT_EQ(X::valueAtPath(root, "LiveSet/MainTrack/DeviceChain/Mixer/Tempo/Manual"), c.tempoText);

    // The template's stem names a sample the click set never plays.
    ALSMerger::InvariantOptions invariants;
    invariants.checkFiles = false;
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // violations themselves.
    EXPECT_EQ(ALSMerger::setInvariantViolations(out, invariants), std::vector<std::string>{});
    const auto nextPointee = music::parseInteger(X::valueAtPath(root, "LiveSet/NextPointeeId").value_or(""));
    ASSERT_TRUE(nextPointee);
    // NextPointeeId has to lie strictly above the highest id in use, or the next id handed out
    // would collide with an existing one.
    EXPECT_GT(*nextPointee, ALSMerger::maxId(root));
    test::expectLive12Opens(out);
    // Runs only where the external tools are configured; elsewhere the test ends with the checks
    // above.
    if (!test::toolsDir().empty()) {
        // Static, so the pattern is compiled once and reused by the later cases.
        static const Regex summary("unknown (\\d+), missing (\\d+), idfaults (\\d+)");
        const auto match = summary.search(test::livecheck(out, "live12-sets"));
        ASSERT_TRUE(match);
        EXPECT_EQ(match->group(1) + " " + match->group(2) + " " + match->group(3), "0 0 0");
    }
}

// The last three rows feed unusable input. Zero bars become one, so 3/4 totals 3 beats. A zero on
// either side of the meter replaces the whole meter with 4/4, so 7/0 does not keep its 7. NaN and
// infinity both give a tempo of 120.
INSTANTIATE_TEST_SUITE_P(
    ClickOnlyLender, ClickOnlyLend,
    ::testing::Values(LendCase{"four bars of 4 4 at 120", {4, 4, 4, LiveVersion::live12, 120}, "4/4 Acc", 4, 16, "16.0", "201", "120.0", 16},
                      LendCase{"two bars of 6 8 at 97.5", {6, 8, 2, LiveVersion::live12, 97.5}, "6/8 Acc", 3, 6, "6.0", "302", "97.5", 12},
                      LendCase{"no bars counts as one", {3, 4, 0, LiveVersion::live12, 90}, "3/4 Acc", 3, 3, "3.0", "200", "90.0", 12},
                      LendCase{"a meter over zero falls back to 4 4",
                               {7, 0, 1, LiveVersion::live12, std::numeric_limits<double>::quiet_NaN()}, "4/4 Acc", 4, 4, "4.0", "201",
                               "120.0", 16},
                      LendCase{"an infinite tempo falls back to 120",
                               {0, 4, 1, LiveVersion::live12, std::numeric_limits<double>::infinity()}, "4/4 Acc", 4, 4, "4.0", "201",
                               "120.0", 16}),
    test::LabelName{});

// Checks the two lookups on a small tree. Group id -1 means top level, and track 4 shows that a
// track with no TrackGroupId at all counts as top level too.
TEST(ClickOnlyLender, KeepsTheFirstGroupedStemAndEveryGroup)
{
    const auto set = ALSDocument::parse(
        "<Ableton><LiveSet><Tracks>"
        "<GroupTrack Id=\"1\"><Name><EffectiveName Value=\"SONG\"/></Name><TrackGroupId Value=\"-1\"/></GroupTrack>"
        "<AudioTrack Id=\"2\"><Name><EffectiveName Value=\"A\"/></Name><TrackGroupId Value=\"1\"/></AudioTrack>"
        "<MidiTrack Id=\"3\"><Name><EffectiveName Value=\"+GUIDE\"/></Name><TrackGroupId Value=\"1\"/></MidiTrack>"
        "<MidiTrack Id=\"4\"><Name><EffectiveName Value=\"click\"/></Name></MidiTrack>"
        "</Tracks></LiveSet></Ableton>",
        "t");
    const pugi::xml_node tracks = set.liveSet().child("Tracks");
    EXPECT_FALSE(isGrouped(tracks.child("GroupTrack")));
    EXPECT_TRUE(isGrouped(tracks.child("AudioTrack")));
    // The first MidiTrack is the grouped +GUIDE, so its next sibling is track 4. Asking for CLICK
    // finds the name "click", so letter case is ignored.
    EXPECT_EQ(topLevelTrack("CLICK", tracks), tracks.child("MidiTrack").next_sibling());
    // The name matches exactly, yet the track sits in group 1, so the lookup must come back empty.
    EXPECT_FALSE(topLevelTrack("+GUIDE", tracks));
}

}  // namespace selvy::ClickOnlyLender
