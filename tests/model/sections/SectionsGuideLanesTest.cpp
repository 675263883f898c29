// The Loop Guide and Jump Guide lanes as the lane list offers them: the "Guide lanes" items of
// the "Add lane" menu by guide mode and song, removing a lane (its cues stay), and the AbleSet
// Cues count-in option: when it shows, and that it changes one flag and with it which section
// callouts the guide lane speaks.
#include "sections/lanes/SectionsGuideLanes.h"

#include "defaults/SectionPreset.h"
#include "sections/lanes/SectionsLaneCues.h"
#include "foundation/Text.h"
#include "SectionsFixtures.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::sections {
namespace guidelanestest {

using Item = GuideLanesMenuItem;
using Kind = GuideLanesMenuItem::Kind;

constexpr std::string_view audioFootnote = "Pick Drum Rack or AbleSet Cues on the Song tab for guide lanes";
constexpr std::string_view rackFootnote = "Jump Guide is for AbleSet Cues";

struct MenuCase {
    const char* name;
    int64_t guideMode;
    std::optional<bool> loopGuideOn;
    std::optional<bool> jumpGuideOn;
    bool library;
    std::vector<Item> expected;
};

void PrintTo(const MenuCase& c, std::ostream* out)
{
    *out << c.name;
}

class GuideLanesMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(GuideLanesMenu, OffersTheLanesThatAreOffAndSaysWhyOneIsGreyed)
{
    const MenuCase& c = GetParam();
    ConvertJob job;
    job.loopGuideOn = c.loopGuideOn;
    job.jumpGuideOn = c.jumpGuideOn;
    job.loadedFromLibrary = c.library;
    // The settings would turn both lanes on: only the song's own switches keep them off.
    EXPECT_EQ(guideLanesMenuSection(job, GuideLaneSettings{c.guideMode, true, true}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SectionsGuideLanes, GuideLanesMenu,
    ::testing::Values(
        MenuCase{"AudioGuideGreysBoth", 0, false, false, false,
                 {{Kind::loopGuide, "Loop Guide", false}, {Kind::jumpGuide, "Jump Guide", false}, {Kind::footnote, audioFootnote, false}}},
        // With an audio guide no lane is on, whatever the song's switches say.
        MenuCase{"AudioGuideIgnoresTheSwitches", 0, true, true, false,
                 {{Kind::loopGuide, "Loop Guide", false}, {Kind::jumpGuide, "Jump Guide", false}, {Kind::footnote, audioFootnote, false}}},
        MenuCase{"DrumRackOffersLoopGuide", 1, false, false, false,
                 {{Kind::loopGuide, "Loop Guide", true}, {Kind::jumpGuide, "Jump Guide", false}, {Kind::footnote, rackFootnote, false}}},
        MenuCase{"DrumRackWithLoopGuideOn", 1, true, std::nullopt, false,
                 {{Kind::jumpGuide, "Jump Guide", false}, {Kind::footnote, rackFootnote, false}}},
        MenuCase{"CuesOffersBoth", 2, false, false, false, {{Kind::loopGuide, "Loop Guide", true}, {Kind::jumpGuide, "Jump Guide", true}}},
        MenuCase{"CuesWithJumpGuideOn", 2, false, true, false, {{Kind::loopGuide, "Loop Guide", true}}},
        // Unset switches follow the settings, which have both lanes on.
        MenuCase{"CuesWithBothOnBySettings", 2, std::nullopt, std::nullopt, false, {}},
        MenuCase{"CuesWithBothOn", 2, true, true, false, {}},
        MenuCase{"LibrarySongHasNoSection", 2, false, false, true, {}}),
    [](const ::testing::TestParamInfo<MenuCase>& testCase) { return std::string(testCase.param.name); });

TEST(SectionsGuideLaneRules, RemovingALaneSwitchesItOffAndKeepsItsCues)
{
    ConvertJob job;
    job.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(44), "VERSE"}};
    job.jumpGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(16), "CHORUS"}};
    const GuideLaneSettings settings{2, true, true};
    ASSERT_TRUE(guideLanes(job, settings).loopGuideLane);

    // Unset follows the setting: removing writes an explicit false so the setting no longer decides.
    std::optional<LaneSel> selection = LaneSel::of(LaneSel::Kind::jumpGuide);
    ConvertJob removed = job;
    removeGuideLane(removed, LaneSel::Kind::loopGuide, selection);
    EXPECT_EQ(removed.loopGuideOn, std::optional<bool>(false));
    EXPECT_EQ(removed.jumpGuideOn, std::nullopt);
    EXPECT_EQ(removed.loopGuideCues, job.loopGuideCues);
    EXPECT_FALSE(guideLanes(removed, settings).loopGuideLane);
    EXPECT_EQ(selection, LaneSel::of(LaneSel::Kind::jumpGuide)) << "another lane's selection stays";

    removeGuideLane(removed, LaneSel::Kind::jumpGuide, selection);
    EXPECT_EQ(removed.jumpGuideOn, std::optional<bool>(false));
    EXPECT_EQ(removed.jumpGuideCues, job.jumpGuideCues);
    EXPECT_FALSE(selection.has_value()) << "the removed lane was selected";

    // Back on: the kept cues show again, and the menu offers nothing more.
    turnOnLoopGuideLane(removed);
    turnOnJumpGuideLane(removed);
    EXPECT_TRUE(guideLanes(removed, settings).loopGuideLane);
    EXPECT_TRUE(guideLanes(removed, settings).jumpGuideLane);
    EXPECT_EQ(removed.loopGuideCues, job.loopGuideCues);
    EXPECT_EQ(removed.jumpGuideCues, job.jumpGuideCues) << "the Jump Guide lane gets no cues of its own";
    EXPECT_TRUE(guideLanesMenuSection(removed, settings).empty());

    // The guide lane and custom lanes are not removed from here.
    selection = LaneSel::of(LaneSel::Kind::guide);
    ConvertJob untouched = removed;
    removeGuideLane(untouched, LaneSel::Kind::guide, selection);
    EXPECT_EQ(untouched.draftJSON(), removed.draftJSON());
    EXPECT_EQ(selection, LaneSel::of(LaneSel::Kind::guide));
}

TEST(SectionsGuideLaneRules, TheTwinsDifferInLookAndMenuOrder)
{
    const GuideLaneLook& loop = guideLaneLook(LaneSel::Kind::loopGuide);
    const GuideLaneLook& jump = guideLaneLook(LaneSel::Kind::jumpGuide);
    EXPECT_EQ(loop.title, "Loop Guide");
    EXPECT_EQ(jump.title, "Jump Guide");
    EXPECT_EQ(loop.symbol, "repeat");
    EXPECT_EQ(jump.symbol, "arrow.uturn.right");
    EXPECT_FALSE(loop.sectionsFirst);
    EXPECT_TRUE(jump.sectionsFirst);
    EXPECT_EQ(loop.removeHelp, "Remove the Loop Guide lane from this song. Its cues are kept if you add it back.");
    EXPECT_EQ(jump.removeHelp, "Remove the Jump Guide lane from this song. Its cues are kept if you add it back.");
    EXPECT_NE(loop.rgb, jump.rgb);
}

struct OptionCase {
    const char* name;
    int64_t guideMode;
    bool library;
    bool shown;
};

void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class CuesCountInOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CuesCountInOption, ShowsOnlyForAbleSetCues)
{
    const OptionCase& c = GetParam();
    ConvertJob job;
    job.loadedFromLibrary = c.library;
    const GuideLaneSettings settings{c.guideMode, true, true};
    EXPECT_EQ(cuesCountInOptionShown(guideLanes(job, settings), settings.guideMode), c.shown);
}

INSTANTIATE_TEST_SUITE_P(SectionsGuideLanes, CuesCountInOption,
                         ::testing::Values(OptionCase{"NewAudioGuide", 0, false, false}, OptionCase{"NewDrumRack", 1, false, false},
                                           OptionCase{"NewAbleSetCues", 2, false, true},
                                           // A library song always has its guide lane row; the option still follows the mode.
                                           OptionCase{"LibraryAudioGuide", 0, true, false}, OptionCase{"LibraryDrumRack", 1, true, false},
                                           OptionCase{"LibraryAbleSetCues", 2, true, true}),
                         [](const ::testing::TestParamInfo<OptionCase>& testCase) { return std::string(testCase.param.name); });

TEST(SectionsGuideLaneRules, TheCountInOptionChangesOneFlagAndWhichCalloutsAreSpoken)
{
    ConvertJob job = fixtures::stemFolderJob();
    job.sectionNames = {"COUNT-IN", "VERSE", "CHORUS"};
    job.sectionBeats = {0, 8, 24};
    job.sectionCueOn = {true, true, false};
    job.countInSectionsDuringPlayback = true;
    const SectionsTimeline timeline = fixtures::timelineOf(job);
    LaneCueContext cues;
    cues.guideMode = 2;
    const auto disabled = [&](const ConvertJob& song) {
        std::vector<std::pair<std::string, bool>> callouts;
        for (const LaneCue& cue : laneCues(song, timeline, cues))
            if (cue.isSection) callouts.emplace_back(cue.label, cue.disabled);
        return callouts;
    };
    // On: the plugin announces the sections; only the count-in section is spoken from the lane.
    EXPECT_EQ(disabled(job), (std::vector<std::pair<std::string, bool>>{{"COUNT-IN", false}, {"VERSE", true}, {"CHORUS", true}}));

    ConvertJob off = job;
    EXPECT_TRUE(setCuesCountInOption(off, false));
    EXPECT_FALSE(off.countInSectionsDuringPlayback);
    ConvertJob onlyTheFlag = off;
    onlyTheFlag.countInSectionsDuringPlayback = true;
    EXPECT_EQ(onlyTheFlag.draftJSON(), job.draftJSON()) << "nothing else in the song changes";
    // Off: the callouts follow their own switches again.
    EXPECT_EQ(disabled(off), (std::vector<std::pair<std::string, bool>>{{"COUNT-IN", false}, {"VERSE", false}, {"CHORUS", true}}));
    EXPECT_FALSE(setCuesCountInOption(off, false)) << "the same value again is no change";
}

/// Every standard section, upper-cased, in the presets' order.
std::vector<std::string> allSections()
{
    std::vector<std::string> names;
    for (const std::string& section : SectionPreset::standardNames()) names.push_back(selvy::Text::upper(section));
    return names;
}

struct NamesCase {
    const char* name;
    LaneSel::Kind lane;
    GuideLaneNamesUse use;
    std::string laneLang;
    std::vector<GuideLaneNameGroup> expected;  ///< "*" as the only section name: all sixteen
};

void PrintTo(const NamesCase& c, std::ostream* out)
{
    *out << c.name;
}

class GuideLaneNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(GuideLaneNames, FollowTheLaneTheMenuAndWhatTheFamilySpeaks)
{
    const NamesCase& c = GetParam();
    // The family speaks two performance cues and two sections, under the lane's spellings.
    std::map<std::string, std::filesystem::path> samples;
    for (const char* name : {"DRUMS IN", "BUILD", "CHORUS", "PRE-CHORUS"})
        samples[selvy::Text::upper(spelledLabel(name, c.laneLang))] = std::string(name) + ".wav";
    std::vector<GuideLaneNameGroup> expected = c.expected;
    for (GuideLaneNameGroup& group : expected)
        if (group.names == std::vector<std::string>{"*"}) group.names = allSections();
    EXPECT_EQ(guideLaneCueNames(c.lane, c.use, samples, c.laneLang), expected);
}

const std::vector<GuideLaneNameGroup> loopSpeakable{{"Performance", {"BUILD", "DRUMS IN"}}, {"Sections", {"PRE-CHORUS", "CHORUS"}}};

INSTANTIATE_TEST_SUITE_P(
    SectionsGuideLanes, GuideLaneNames,
    ::testing::Values(
        NamesCase{"LoopAddOffersEverySection", LaneSel::Kind::loopGuide, GuideLaneNamesUse::addCue, "en",
                  {{"Performance", {"BUILD", "DRUMS IN"}}, {"Sections", {"*"}}}},
        // The Loop Guide lane re-announces sections: it is offered only those the family can say.
        NamesCase{"LoopChangeToOffersSpeakableSections", LaneSel::Kind::loopGuide, GuideLaneNamesUse::changeTo, "en", loopSpeakable},
        NamesCase{"JumpAddListsSectionsFirst", LaneSel::Kind::jumpGuide, GuideLaneNamesUse::addCue, "en",
                  {{"Sections", {"*"}}, {"Performance", {"BUILD", "DRUMS IN"}}}},
        NamesCase{"JumpChangeToOffersEverySection", LaneSel::Kind::jumpGuide, GuideLaneNamesUse::changeTo, "en",
                  {{"Sections", {"*"}}, {"Performance", {"BUILD", "DRUMS IN"}}}},
        // Another language: the family is looked up under the lane's spelling, the names stay English.
        NamesCase{"LoopChangeToInSpanishStoresEnglish", LaneSel::Kind::loopGuide, GuideLaneNamesUse::changeTo, "es", loopSpeakable},
        NamesCase{"JumpChangeToInSpanishStoresEnglish", LaneSel::Kind::jumpGuide, GuideLaneNamesUse::changeTo, "es",
                  {{"Sections", {"*"}}, {"Performance", {"BUILD", "DRUMS IN"}}}}),
    [](const ::testing::TestParamInfo<NamesCase>& testCase) { return std::string(testCase.param.name); });

TEST(SectionsGuideLaneRules, AFamilyThatSpeaksNothingLeavesTheLoopGuidesChangeToWithoutNames)
{
    EXPECT_EQ(guideLaneCueNames(LaneSel::Kind::loopGuide, GuideLaneNamesUse::changeTo, {}, "en"),
              (std::vector<GuideLaneNameGroup>{{"Performance", {}}, {"Sections", {}}}));
    EXPECT_EQ(guideLaneCueNames(LaneSel::Kind::jumpGuide, GuideLaneNamesUse::changeTo, {}, "en").front().names.size(), 16u);
}

TEST(SectionsGuideLaneRules, ATicksMenuChangesOnlyTheLabelOrDeletesTheCueOfItsOwnLane)
{
    using MenuKind = GuideLaneCueMenuItem::Kind;
    EXPECT_EQ(guideLaneCueMenu(), (std::vector<GuideLaneCueMenuItem>{{MenuKind::changeTo, "Change to"}, {MenuKind::deleteCue, "Delete cue"}}));

    const selvy::Uuid verse = selvy::Uuid::random();
    const selvy::Uuid chorus = selvy::Uuid::random();
    ConvertJob job;
    job.loopGuideCues = {ManualCue{verse, storedBeat(4), "VERSE"}, ManualCue{chorus, storedBeat(8), "CHORUS"}};
    // A Jump Guide cue under the same id: the lanes are told apart by the menu's lane, not by id.
    job.jumpGuideCues = {ManualCue{verse, storedBeat(4), "VERSE"}};
    const ConvertJob before = job;

    // The cue keeps its id and beat, even next to another cue: its spot does not change.
    EXPECT_TRUE(relabelGuideLaneCue(job, LaneSel::Kind::loopGuide, verse, "DRUMS IN"));
    EXPECT_EQ(job.loopGuideCues, (std::vector<ManualCue>{{verse, storedBeat(4), "DRUMS IN"}, {chorus, storedBeat(8), "CHORUS"}}));
    EXPECT_EQ(job.jumpGuideCues, before.jumpGuideCues);
    EXPECT_FALSE(relabelGuideLaneCue(job, LaneSel::Kind::loopGuide, verse, "DRUMS IN")) << "already reads so";
    EXPECT_FALSE(relabelGuideLaneCue(job, LaneSel::Kind::loopGuide, selvy::Uuid::random(), "BUILD")) << "a cue that has gone";
    EXPECT_FALSE(relabelGuideLaneCue(job, LaneSel::Kind::guide, chorus, "BUILD")) << "not a Loop or Jump Guide lane";
    EXPECT_EQ(job.loopGuideCues[1].label, "CHORUS");

    // Delete takes every cue of that id, in that lane only.
    job.loopGuideCues.push_back(ManualCue{chorus, storedBeat(12), "CHORUS"});
    EXPECT_TRUE(deleteGuideLaneCue(job, LaneSel::Kind::loopGuide, chorus));
    EXPECT_EQ(job.loopGuideCues, (std::vector<ManualCue>{{verse, storedBeat(4), "DRUMS IN"}}));
    EXPECT_FALSE(deleteGuideLaneCue(job, LaneSel::Kind::loopGuide, chorus));
    EXPECT_TRUE(deleteGuideLaneCue(job, LaneSel::Kind::jumpGuide, verse));
    EXPECT_TRUE(job.jumpGuideCues.empty());
    EXPECT_EQ(job.loopGuideCues.size(), 1u) << "the Loop Guide cue of the same id stays";
    EXPECT_FALSE(deleteGuideLaneCue(job, LaneSel::Kind::custom, verse));
}

}  // namespace guidelanestest
}  // namespace kestrova::sections
