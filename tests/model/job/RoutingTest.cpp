/*
 * Tests how rename rules rewrite track names and how PlacesService uses such rules for jobs and
 * return buses. The table at the top tries a RenameRule alone; the tests on the ModelRouting
 * fixture run through a started ConverterModel, where rules, places and jobs affect each other.
 * They also check the fallbacks that keep a place and a bus available, and what ends up in the
 * defaults store.
 */
#include "model/ModelHarness.h"
#include "job/Routing.h"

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
    // Empty optional when the rule does not match, which is not the same as an empty string: PAD _
    // with an empty replacement matches PAD 1 and gives an empty name.
    std::optional<std::string> result;
};

void PrintTo(const RuleCase& value, std::ostream* out) { *out << value.name; }

class RenameRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RenameRules, ApplyToATrackName)
{
    const RenameRule rule{selvy::Uuid::random(), GetParam().pattern, GetParam().replacement};
    EXPECT_EQ(rule.apply(GetParam().track), GetParam().result);
}

// The first underscore of a pattern stands for a number or nothing, and each underscore of the
// replacement receives what it matched. With nothing matched, KEYS _ L would leave two spaces in a
// row, so they are collapsed to one. A pattern without an underscore must match the whole name,
// and its replacement is trimmed but keeps inner double spaces. Matching ignores case and outer
// spaces. ABA fails AB_BA because its B would have to serve both ends.
const RuleCase kRuleCases[] = {
    {"NumberAfterASpace", "KEYS _", "+G:KEYS _", "KEYS 2", "+G:KEYS 2"},
    {"LowerCaseWithSpacesAround", "KEYS _", "+G:KEYS _", "  keys 12 ", "+G:KEYS 12"},
    {"NumberWithoutASpace", "KEYS _", "+G:KEYS _", "KEYS2", "+G:KEYS 2"},
    {"NoNumberLeavesTheSpaceTrimmed", "KEYS _", "+G:KEYS _", "KEYS", "+G:KEYS"},
    {"LettersAfterThePrefix", "KEYS _", "+G:KEYS _", "KEYSTONE", std::nullopt},
    {"LettersAndANumberAfterThePrefix", "KEYS _", "+G:KEYS _", "KEYSTROKE 5", std::nullopt},
    {"TwoDigitNumberInLowerCase", "KEYS _", "+G:KEYS _", "keys 10", "+G:KEYS 10"},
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
    // The first rule matches Keys 1 but gives the same name back, so the search goes on to the
    // next. A change of case alone, or to an empty name, does count. Drums matches nothing and is
    // missing from the result instead of mapping to itself.
    model().places().setRenameRules({ruleOf("Keys _", "Keys _"), ruleOf("KEYS _", "+G:KEYS _"), ruleOf("Pad", ""), ruleOf("Bass", "bass")});
    EXPECT_EQ(model().places().autoTrackRenames({"Keys 1", "Pad", "Bass", "Drums"}),
              (std::map<std::string, std::string>{{"Keys 1", "+G:KEYS 1"}, {"Pad", ""}, {"Bass", "bass"}}));
}

TEST_F(ModelRouting, EditingRulesKeepsTheRenamesAUserTyped)
{
    ConvertJob job;
    job.stems = {"Keys 1", "Bass", "Pad"};
    model().places().setRenameRules({ruleOf("KEYS _", "+G:KEYS _")});
    job.trackRenames = model().places().autoTrackRenames(job.stems);
    // No rule produces this name, so it stands for one typed by the user and must outlive each
    // change of the rules.
    job.trackRenames["Bass"] = "My Bass";
    ConvertJob library = ConvertJob::forLibrarySong("/music/Song", "/music/Song/Song.als");
    library.stems = {"Keys 1"};
    library.trackRenames = {{"Keys 1", "Built Name"}};
    model().jobs().setJobs({job, library});

    model().places().setRenameRules({ruleOf("KEYS _", "KEYS _ +G:KEYS"), ruleOf("Pad", "+G:PADS")});
    EXPECT_EQ(model().jobs().list()[0].trackRenames,
              (std::map<std::string, std::string>{{"Keys 1", "KEYS 1 +G:KEYS"}, {"Bass", "My Bass"}, {"Pad", "+G:PADS"}}));
    // The library song is passed over even though a rule matches Keys 1.
    EXPECT_EQ(model().jobs().list()[1].trackRenames, (std::map<std::string, std::string>{{"Keys 1", "Built Name"}}));
    // With no rules left the automatic names go, including the one Pad gained above, and the typed
    // one remains.
    model().places().setRenameRules({});
    EXPECT_EQ(model().jobs().list()[0].trackRenames, (std::map<std::string, std::string>{{"Bass", "My Bass"}}));
    EXPECT_TRUE(harness.defaults().string("ks12.renameRules"));
}

TEST_F(ModelRouting, RoutingUsesAnExistingBusInItsOwnCaseAndAddsAMissingOneOnce)
{
    // Rule results are looked up among the buses without regard to case, so keys finds KEYS.
    // Vocals is not there yet and is added for BGV 1, then used again for BGV 2. An empty result,
    // or no matching rule, sends the stem to KEYS.
    ReturnPlace place{selvy::Uuid::random(), "Club", {ReturnBus{selvy::Uuid::random(), "KEYS", 1003}},
                      {ruleOf("Keys _", "keys"), ruleOf("BGV _", "Vocals"), ruleOf("Pad", "")}};
    const auto [buses, map] = model().places().returnRoutingForStems({"Keys 1", "BGV 1", "BGV 2", "Pad", "Drums"}, &place);
    ASSERT_EQ(buses.size(), 2u);
    EXPECT_EQ(buses[0].name, "KEYS");
    // The result holds copies with new ids, and the place itself does not gain the added bus, as
    // the last check shows.
    EXPECT_NE(buses[0].id, place.returns[0].id);
    EXPECT_EQ(buses[1].name, "Vocals");
    // The added bus takes the stereo pair after the existing one: 1003 is followed by 1005.
    EXPECT_EQ(buses[1].outputCode, 1005);
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"Keys 1", "KEYS"}, {"BGV 1", "Vocals"}, {"BGV 2", "Vocals"}, {"Pad", "KEYS"}, {"Drums", "KEYS"}}));
    EXPECT_EQ(place.returns.size(), 1u);
}

TEST_F(ModelRouting, APlaceWithoutBusesOrRulesSendsEverythingToTheDefaultBus)
{
    const ReturnPlace empty{selvy::Uuid::random(), "Empty", {}, {}};
    const auto [buses, map] = model().places().returnRoutingForStems({"A", "B"}, &empty);
    // The map names a default bus that the list of buses does not contain, so a caller can't count
    // on finding each name there.
    EXPECT_TRUE(buses.empty());
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"A", "TRACKS +G:TRACKS"}, {"B", "TRACKS +G:TRACKS"}}));
}

TEST_F(ModelRouting, PlacesAreNeverEmptyAndTheActiveOneFallsBackToTheFirst)
{
    // An empty list is replaced by one default place, and removing the last place leaves one as
    // well, so index 0 can be read after either.
    model().places().setReturnPlaces({});
    ASSERT_EQ(model().places().returnPlaces().size(), 1u);
    EXPECT_EQ(model().places().returnPlaces()[0].returns[0].name, "TRACKS +G:TRACKS");
    model().places().removePlace(model().places().returnPlaces()[0].id);
    EXPECT_EQ(model().places().returnPlaces().size(), 1u);

    model().places().addPlace("Club");
    model().places().addPlace("Church");
    ASSERT_EQ(model().places().returnPlaces().size(), 3u);
    EXPECT_EQ(model().places().activePlace().name, "Church");
    // Places start with the same bus name but not the same bus id.
    EXPECT_NE(model().places().returnPlaces()[2].returns[0].id, model().places().returnPlaces()[0].returns[0].id);
    model().places().removePlace(model().places().activePlace().id);
    EXPECT_EQ(model().places().activePlace().name, "Main");
    EXPECT_EQ(model().places().activePlaceID(), model().places().returnPlaces()[0].id);

    // An id that belongs to no place selects the first one instead of failing.
    model().places().setActivePlaceID(selvy::Uuid::random());
    EXPECT_EQ(model().places().activePlaceIndex(), 0u);
    model().places().setActivePlaceReturns({});
    EXPECT_EQ(model().places().activePlace().returns[0].name, "TRACKS +G:TRACKS");
}

TEST_F(ModelRouting, TrackNamesStoreEveryChange)
{
    // The new name comes first and the key second. A key without a stored name, such as UNKNOWN,
    // is returned as it is.
    model().places().setTrackName("BPM", "TEMPO");
    EXPECT_EQ(model().places().trackName("TEMPO"), "BPM");
    EXPECT_EQ(model().places().trackName("UNKNOWN"), "UNKNOWN");
    EXPECT_EQ(harness.defaults().object("ks12.trackNames")->at("TEMPO"), "BPM");
}

TEST_F(ModelRouting, AssigningAnEqualListStoresWithoutTellingObservers)
{
    int told = 0;
    QObject::connect(&model().places(), &PlacesService::renameRulesChanged, [&] { ++told; });
    const std::vector<RenameRule> rules{ruleOf("A", "B")};
    model().places().setRenameRules(rules);
    // Removing the stored value gives the last check its force: the value can only be back if the
    // second, equal assignment wrote it, while the counter shows that no second signal was sent.
    harness.defaults().remove("ks12.renameRules");
    model().places().setRenameRules(rules);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(harness.defaults().object("ks12.renameRules"));
}

}  // namespace
}  // namespace kestrova
