/*
 * Checks how rename rules rewrite track names and how stems are then routed to return buses. A
 * table of cases calls a single rule's apply() directly, while the other tests go through the
 * ConverterModel that the fixture starts on a harness. The harness also gives access to the
 * defaults store, so a test can look at the model's answer and at the stored key behind it. Rules
 * are built with random ids, so the expectations compare names and results rather than ids.
 */
#include "model/ModelHarness.h"
#include "model/Routing.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {
namespace {

using testing::ModelHarness;

/// A rule, a track name and what the rule makes of it.
struct RuleCase {
    std::string name;
    std::string pattern;
    std::string replacement;
    std::string track;
    std::optional<std::string> result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// RuleCase; a failure then prints the case's name.
void PrintTo(const RuleCase& value, std::ostream* out) { *out << value.name; }

class RenameRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RenameRules, ApplyToATrackName)
{
    const RenameRule rule{selvy::Uuid::random(), GetParam().pattern, GetParam().replacement};
    EXPECT_EQ(rule.apply(GetParam().track), GetParam().result);
}

// std::nullopt means the rule does not match, while an empty string is a match that yields an
// empty name. With an empty number "+G:KEYS _ L" would hold two spaces in a row, and the result
// has one; a whole-name replacement keeps its inner double space and is only trimmed at the ends.
// In the last case "ABA" starts with "AB" and ends with "BA", but both would need the same B.
const RuleCase kRuleCases[] = {
    {"NumberAfterASpace", "KEYS _", "+G:KEYS _", "KEYS 2", "+G:KEYS 2"},
    {"LowerCaseWithSpacesAround", "KEYS _", "+G:KEYS _", "  keys 12 ", "+G:KEYS 12"},
    {"NumberWithoutASpace", "KEYS _", "+G:KEYS _", "KEYS2", "+G:KEYS 2"},
    {"NoNumberLeavesTheSpaceTrimmed", "KEYS _", "+G:KEYS _", "KEYS", "+G:KEYS"},
    {"LettersAfterThePrefix", "KEYS _", "+G:KEYS _", "KEYSTONE", std::nullopt},
    {"ALetterForTheNumber", "KEYS _", "+G:KEYS _", "KEYS A", std::nullopt},
    {"TwoNumbers", "KEYS _", "+G:KEYS _", "KEYS 1 2", std::nullopt},
    {"EmptyNumberCollapsesSpaces", "KEYS _ L", "+G:KEYS _ L", "KEYS L", "+G:KEYS L"},
    {"SuffixMatchesIgnoringCase", "KEYS _ L", "+G:KEYS _ L", "keys 3 l", "+G:KEYS 3 L"},
    {"WholeNameIgnoringCase", "Click", "CLICK  TRACK ", "  click ", "CLICK  TRACK"},
    {"WholeNameWithANumber", "Click", "CLICK", "Click 2", std::nullopt},
    {"WildcardAloneTakesDigits", "_", "Track _", "12", "Track 12"},
    {"WildcardAloneTakesAnEmptyName", "_", "Track _", " ", "Track"},
    {"WildcardAloneRefusesLetters", "_", "Track _", "Bass", std::nullopt},
    {"OtherScriptsDigits", "BGV _", "BGV _", "BGV \u0663", "BGV \u0663"},
    {"OnlyTheFirstUnderscoreIsTheWildcard", "A _ B _", "X_", "A 4 B _", "X4"},
    {"NumberTwiceInTheReplacement", "GTR _", "_ GTR _", "GTR 3", "3 GTR 3"},
    {"EmptyReplacement", "PAD _", "", "PAD 1", ""},
    {"PrefixAndSuffixMayNotOverlap", "AB_BA", "X", "ABA", std::nullopt},
};

// The case name becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Cases, RenameRules, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& testCase) { return testCase.param.name; });

RenameRule ruleOf(std::string pattern, std::string replacement)
{
    return RenameRule{selvy::Uuid::random(), std::move(pattern), std::move(replacement)};
}

class ModelRouting : public ::testing::Test {
protected:
    void SetUp() override { harness.start(); }
    ConverterModel& model() { return harness.model(); }
    ModelHarness harness{"routing"};
};

TEST_F(ModelRouting, AutoRenamesTakeTheFirstRuleThatChangesTheName)
{
    // The first rule matches "Keys 1" but gives the same name back, so the second one decides. An
    // empty result and a change of case alone both count as changes; "Drums" matches no rule and
    // gets no entry.
    model().setRenameRules({ruleOf("Keys _", "Keys _"), ruleOf("KEYS _", "+G:KEYS _"), ruleOf("Pad", ""), ruleOf("Bass", "bass")});
    EXPECT_EQ(model().autoTrackRenames({"Keys 1", "Pad", "Bass", "Drums"}),
              (std::map<std::string, std::string>{{"Keys 1", "+G:KEYS 1"}, {"Pad", ""}, {"Bass", "bass"}}));
}

TEST_F(ModelRouting, EditingRulesKeepsTheRenamesAUserTyped)
{
    ConvertJob job;
    job.stems = {"Keys 1", "Bass", "Pad"};
    model().setRenameRules({ruleOf("KEYS _", "+G:KEYS _")});
    job.trackRenames = model().autoTrackRenames(job.stems);
    // The rule list gives no rename for "Bass", so this entry can only have been typed.
    job.trackRenames["Bass"] = "My Bass";
    ConvertJob library = ConvertJob::forLibrarySong("/music/Song", "/music/Song/Song.als");
    library.stems = {"Keys 1"};
    library.trackRenames = {{"Keys 1", "Built Name"}};
    model().setJobs({job, library});

    // "Keys 1" moves from the old rule's result to the new one, and "Pad" gains a rename because a
    // rule now matches it. The library job keeps its name although the same rule matches its stem.
    model().setRenameRules({ruleOf("KEYS _", "KEYS _ +G:KEYS"), ruleOf("Pad", "+G:PADS")});
    EXPECT_EQ(model().jobs()[0].trackRenames,
              (std::map<std::string, std::string>{{"Keys 1", "KEYS 1 +G:KEYS"}, {"Bass", "My Bass"}, {"Pad", "+G:PADS"}}));
    EXPECT_EQ(model().jobs()[1].trackRenames, (std::map<std::string, std::string>{{"Keys 1", "Built Name"}}));
    model().setRenameRules({});
    EXPECT_EQ(model().jobs()[0].trackRenames, (std::map<std::string, std::string>{{"Bass", "My Bass"}}));
    // An empty list is stored as a value; the key does not disappear.
    EXPECT_TRUE(harness.defaults().string("ks12.renameRules"));
}

TEST_F(ModelRouting, RoutingUsesAnExistingBusInItsOwnCaseAndAddsAMissingOneOnce)
{
    ReturnPlace place{selvy::Uuid::random(), "Club", {ReturnBus{selvy::Uuid::random(), "KEYS", 1003}},
                      {ruleOf("Keys _", "keys"), ruleOf("BGV _", "Vocals"), ruleOf("Pad", "")}};
    // The rule's "keys" finds the bus "KEYS" regardless of case. Both BGV stems share one new bus,
    // whose output code is two above the existing 1003. "Pad", renamed to nothing, and "Drums",
    // without a rule, go to the first bus.
    const auto [buses, map] = model().returnRoutingForStems({"Keys 1", "BGV 1", "BGV 2", "Pad", "Drums"}, &place);
    ASSERT_EQ(buses.size(), 2u);
    EXPECT_EQ(buses[0].name, "KEYS");
    EXPECT_NE(buses[0].id, place.returns[0].id);
    EXPECT_EQ(buses[1].name, "Vocals");
    EXPECT_EQ(buses[1].outputCode, 1005);
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"Keys 1", "KEYS"}, {"BGV 1", "Vocals"}, {"BGV 2", "Vocals"}, {"Pad", "KEYS"}, {"Drums", "KEYS"}}));
    // The added bus exists only in the returned list; the place passed in is left as it was.
    EXPECT_EQ(place.returns.size(), 1u);
}

TEST_F(ModelRouting, APlaceWithoutBusesOrRulesSendsEverythingToTheDefaultBus)
{
    const ReturnPlace empty{selvy::Uuid::random(), "Empty", {}, {}};
    const auto [buses, map] = model().returnRoutingForStems({"A", "B"}, &empty);
    // The map can name the default bus while the returned list holds no entry for it.
    EXPECT_TRUE(buses.empty());
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"A", "TRACKS +G:TRACKS"}, {"B", "TRACKS +G:TRACKS"}}));
}

TEST_F(ModelRouting, PlacesAreNeverEmptyAndTheActiveOneFallsBackToTheFirst)
{
    model().setReturnPlaces({});
    ASSERT_EQ(model().returnPlaces().size(), 1u);
    EXPECT_EQ(model().returnPlaces()[0].returns[0].name, "TRACKS +G:TRACKS");
    // Removing the last place leaves one place in the list.
    model().removePlace(model().returnPlaces()[0].id);
    EXPECT_EQ(model().returnPlaces().size(), 1u);

    model().addPlace("Club");
    model().addPlace("Church");
    ASSERT_EQ(model().returnPlaces().size(), 3u);
    EXPECT_EQ(model().activePlace().name, "Church");
    EXPECT_NE(model().returnPlaces()[2].returns[0].id, model().returnPlaces()[0].returns[0].id);
    // Adding a place makes it the active one, so this removes "Church" and the choice falls back
    // to the first place.
    model().removePlace(model().activePlace().id);
    EXPECT_EQ(model().activePlace().name, "Main");
    EXPECT_EQ(model().activePlaceID(), model().returnPlaces()[0].id);

    // An id that belongs to no place also resolves to index 0.
    model().setActivePlaceID(selvy::Uuid::random());
    EXPECT_EQ(model().activePlaceIndex(), 0u);
    model().setActivePlaceReturns({});
    EXPECT_EQ(model().activePlace().returns[0].name, "TRACKS +G:TRACKS");
}

TEST_F(ModelRouting, TrackNamesStoreEveryChange)
{
    // The new name comes first and the key second; a key without a stored name is returned
    // unchanged.
    model().setTrackName("BPM", "TEMPO");
    EXPECT_EQ(model().trackName("TEMPO"), "BPM");
    EXPECT_EQ(model().trackName("UNKNOWN"), "UNKNOWN");
    EXPECT_EQ(harness.defaults().object("ks12.trackNames")->at("TEMPO"), "BPM");
}

TEST_F(ModelRouting, AssigningAnEqualListStoresWithoutTellingObservers)
{
    int told = 0;
    QObject::connect(&model(), &ConverterModel::changed, [&](ConverterModel::Property p) {
        if (p == ConverterModel::Property::renameRules) ++told;
    });
    // The same vector is assigned twice, because a second ruleOf() call would give the rule
    // another id.
    const std::vector<RenameRule> rules{ruleOf("A", "B")};
    model().setRenameRules(rules);
    // With the stored value removed, finding it again proves that the second assignment wrote it,
    // although observers were told only once.
    harness.defaults().remove("ks12.renameRules");
    model().setRenameRules(rules);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(harness.defaults().object("ks12.renameRules"));
}

}  // namespace
}  // namespace kestrova
