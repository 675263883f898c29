// Guide conflicts of a song joining a set, and the song's guide profile read from its set.
#include "settools/GuideConflicts.h"

#include "liveset/SetFixtures.h"
#include "racks/RackFixtures.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

using Kind = liveset::GuideLaneKind;
using SetlistLanes::ControlLane;

// Varies only the name and the two host flags, rack first and plugin second. An empty optional
// stands for a flag that is not known, which differs from false.
ControlLane lane(const std::string& name, std::optional<bool> rack, std::optional<bool> plugin)
{
    return {name, "MidiTrack", true, rack, plugin};
}

// The findings are compared as an ordered list, so a row fixes the order in which conflicts are
// reported as well as which ones appear.
struct ConflictCase {
    std::string label;
    SongGuideProfile profile;
    std::string setFamily;
    std::vector<std::pair<GuideConflict::Kind, GuideConflict::Severity>> findings;
};
void PrintTo(const ConflictCase& c, std::ostream* os) { *os << c.label; }

struct GuideConflicts : ::testing::TestWithParam<ConflictCase> {};

// Its one lane has a rack and no plugin, so it cannot raise a mixed finding. Rows that use it
// therefore test the family comparison alone.
const SongGuideProfile kRackSong{Kind::drumRack, "Stock/English", {"VERSE"}, {lane("+GUIDE", true, false)}};

}  // namespace

// Passes no guide pack and keeps just the kind and severity of each conflict; the wording is
// checked in a separate test below.
TEST_P(GuideConflicts, FindsWhatTheSongBringsIntoTheSet)
{
    const ConflictCase& c = GetParam();
    std::vector<std::pair<GuideConflict::Kind, GuideConflict::Severity>> found;
    for (const GuideConflict& conflict : SetGuideConflicts::conflicts(c.profile, c.setFamily, nullptr))
        found.emplace_back(conflict.kind, conflict.severity);
    EXPECT_EQ(found, c.findings);
}

// Families are compared without regard to case, and a set family of only blanks counts as none.
// Mixed needs a rack flag that is true on some lane and a plugin flag that is true on some lane,
// so the last row, with an unknown rack flag and a true plugin flag, stays silent.
INSTANTIATE_TEST_SUITE_P(
    SetGuideConflicts, GuideConflicts,
    ::testing::Values(
        ConflictCase{"same family in another case", kRackSong, "stock/english", {}},
        ConflictCase{"set family of blanks", kRackSong, " \t ", {}},
        ConflictCase{"another family without a pack",
                     kRackSong,
                     "Stock/Spanish",
                     {{GuideConflict::Kind::family, GuideConflict::Severity::warning}}},
        ConflictCase{"an audio guide never has a family conflict",
                     {Kind::audio, "Stock/English", {}, {}},
                     "Stock/Spanish",
                     {}},
        ConflictCase{"mixed lanes come first",
                     {Kind::drumRack, "Stock/English", {}, {lane("+GUIDE", true, false), lane("+JUMPGUIDE Cues", false, true)}},
                     "Stock/Spanish",
                     {{GuideConflict::Kind::mixed, GuideConflict::Severity::warning},
                      {GuideConflict::Kind::family, GuideConflict::Severity::warning}}},
        ConflictCase{"a missing flag is not true", {Kind::none, "", {}, {lane("+GUIDE", std::nullopt, true)}}, "", {}}),
    test::LabelName{});

// Pins the exact user-facing text. The lane called "+JUMPGUIDE Cues" appears in the sentence as
// +JUMPGUIDE, so the trailing word is dropped for display. With a null pack, the family finding
// says that the missing recordings are unknown instead of listing cues.
TEST(SetGuideConflicts, WordsTheMixedAndUnknownFindings)
{
    const SongGuideProfile profile{Kind::drumRack, "Stock/English", {}, {lane("+GUIDE", true, false), lane("+JUMPGUIDE Cues", false, true)}};
    const auto found = SetGuideConflicts::conflicts(profile, "Stock/Spanish", nullptr);
    // Stops here on a wrong count, because the lines below index both findings.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].title, "Guide lanes need repair");
    EXPECT_EQ(found[0].detail,
              "This song's guide lanes host both a drum rack (+GUIDE) and the AbleSet Cues plugin (+JUMPGUIDE). A song built for "
              "AbleSet Cues has the plugin on every guide lane; a drum-rack song has a rack on every one. In a set both would speak "
              "its cues. Repair it with `fixguides` (SelvyCore), or rebuild it in Kestrova.");
    EXPECT_EQ(found[1].title, "Guide in Stock/English, set speaks Stock/Spanish");
    EXPECT_EQ(found[1].detail, "Built with Stock/English; the set speaks Stock/Spanish. The guide pack could not be read, so which cues have "
                               "a recording in Stock/Spanish is unknown.");
    // The raw text must match in case: "mixed" converts, "Mixed" gives no value.
    EXPECT_EQ(guideConflictKindFromRaw("mixed"), GuideConflict::Kind::mixed);
    EXPECT_FALSE(guideConflictKindFromRaw("Mixed"));
}

// Builds three guide lanes and one ordinary track, and gives a rack to +GUIDE alone. That one rack
// is enough for the kind to be drumRack.
TEST(SongGuideProfile, ReadsKindLanesAndCuesFromTheSet)
{
    const std::string rack = test::drumRackXML(test::drumPadXML("Verse", 36));
    const std::string guide = test::trackXML("MidiTrack", "+GUIDE", test::clipXML("MidiClip", "0", "VERSE") + test::clipXML("MidiClip", "8", "CHORUS"), rack);
    const std::string loop = test::trackXML("MidiTrack", "+LOOPGUIDE", test::clipXML("MidiClip", "4", "VERSE") + test::clipXML("MidiClip", "9", "BRIDGE"));
    const std::string jump = test::trackXML("MidiTrack", "+JUMPGUIDE", test::clipXML("MidiClip", "2", "JUMP"));
    const auto set = test::parseSet(guide + loop + jump + test::trackXML("AudioTrack", "Bass"));
    const SongGuideProfile profile = SongGuideProfile::inspect(set.root(), "/nowhere");
    EXPECT_EQ(profile.kind, Kind::drumRack);
    // Cues are listed by first appearance. VERSE occurs on both +GUIDE and +LOOPGUIDE but is kept
    // once, and BRIDGE is added from the loop lane. JUMP is left out, although its lane still
    // counts in laneNames below.
    EXPECT_EQ(profile.cueNames, (std::vector<std::string>{"VERSE", "CHORUS", "BRIDGE"}));
    EXPECT_EQ(profile.laneNames(), (std::vector<std::string>{"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}));
    // With "/nowhere" as the second argument the profile is still returned; only the family stays
    // empty.
    EXPECT_EQ(profile.family, "");
}

}  // namespace selvy
