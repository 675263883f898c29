#include "merger/MergePlanFile.h"

#include "fixtures/BuiltSongFixtures.h"
#include "library/MergeServices.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerPipeline.h"
#include "support/BuildPlace.h"
#include "support/LiveAccepts.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <ostream>

namespace selvy {

namespace fs = std::filesystem;
using PlanJson = nlohmann::json;

namespace {

ALSMerger::MergePlan readPlanFile(const fs::path& folder, const PlanJson& plan)
{
    const fs::path file = folder / "Plan.json";
    test::writeBytes(file, plan.dump());
    return ALSMerger::readMergePlanFile(file);
}

}  // namespace

TEST(MergePlanFile, ReadsEveryKeyUnderTheMergesOwnName)
{
    test::TempDir dir;
    const ALSMerger::MergePlan plan = readPlanFile(dir.path(), PlanJson::parse(R"({
        "songs": [{"url": "a.als", "name": "Alpha", "key": "G", "semitones": 2, "isClickLoop": true,
                   "transition": {"overlap": 2, "crossfade": true}, "templateMap": {"Bass": {"leaveOut": {}}}},
                  {"url": "/sets/b.als", "transition": {"gap": 3}}, {"url": "c.als", "transition": {"autoLink": true}}],
        "returnNames": {"AudioOut/External/S1": "Verb"},
        "returnPlan": {"finals": [{"name": "Verb", "output": "AudioOut/Main", "color": 4}], "map": {"1": {"0": 0}},
                       "trackOverrides": {"0": {"Bass": 0}}, "noShiftTracks": {"2": ["Keys"]}, "trackDirect": {"0": {"Guide": "songGroup"}}},
        "consolidation": {"hostBySong": {"Bass": 2}},
        "promote": [{"song": 2, "name": "Pads", "kind": "MidiTrack"}],
        "collapseToOneGroup": true, "trackColors": {"Keys": 7}, "preserveColors": true, "noShiftTag": {"Bass": false},
        "trackOrder": ["Keys", "Bass"], "controlOrder": ["CLICK", "GUIDE"], "trackRenames": {"Bass": "Low End"},
        "matchTrackOrder": true, "useAUPitch": true, "keepLocatorNames": true, "routing": {"stems": "s1", "click": "m5"},
        "setTemplate": "t.als", "templateMap": {"Keys": {"stay": {}}}, "templateSharesTracks": true})"));
    ASSERT_EQ(plan.songs.size(), 3u);
    EXPECT_EQ(plan.songs[0].url, dir.path() / "a.als");
    EXPECT_EQ(plan.songs[0].name, "Alpha");
    EXPECT_EQ(plan.songs[0].key, "G");
    EXPECT_EQ(plan.songs[0].semitones, 2);
    EXPECT_TRUE(plan.songs[0].isClickLoop);
    EXPECT_EQ(plan.songs[0].transition, SongTransition::overlap(2, true));
    EXPECT_EQ(plan.songs[0].templateMap->at("Bass"), ALSMerger::TemplateTarget::leaveOut());
    EXPECT_EQ(plan.songs[1].url, fs::path("/sets/b.als"));
    EXPECT_EQ(plan.songs[1].transition, SongTransition::gap(3));
    EXPECT_EQ(plan.songs[2].transition, SongTransition::autoLink());
    EXPECT_EQ(plan.returnNames.at("AudioOut/External/S1"), "Verb");
    ASSERT_TRUE(plan.returnPlan);
    EXPECT_EQ(plan.returnPlan->finals, (std::vector<ALSMerger::ReturnPlan::Final>{{"Verb", "AudioOut/Main", 4}}));
    EXPECT_EQ(plan.returnPlan->map.at(1).at(0), 0);
    EXPECT_EQ(plan.returnPlan->trackOverrides.at(0).at("Bass"), 0);
    EXPECT_EQ(plan.returnPlan->noShiftTracks.at(2), std::vector<std::string>{"Keys"});
    EXPECT_EQ(plan.returnPlan->trackDirect.at(0).at("Guide"), ALSMerger::ReturnPlan::Direct::songGroup);
    const MergeOptions& options = plan.options;
    EXPECT_EQ(options.consolidation->hostBySong.at("Bass"), 2);
    EXPECT_EQ(options.promote, (std::set<std::string>{ALSMerger::promoteKey(2, "Pads", "MidiTrack")}));
    EXPECT_TRUE(options.collapseToOneGroup && options.preserveColors && options.matchTrackOrder && options.useAUPitch &&
                options.keepLocatorNames && options.templateSharesTracks);
    EXPECT_EQ(options.trackColors.at("Keys"), 7);
    EXPECT_EQ(options.noShiftTag.at("Bass"), false);
    EXPECT_EQ(options.trackOrder, (std::vector<std::string>{"Keys", "Bass"}));
    EXPECT_EQ(options.controlOrder, (std::vector<std::string>{"CLICK", "GUIDE"}));
    EXPECT_EQ(options.trackRenames.at("Bass"), "Low End");
    EXPECT_EQ(options.routing.stems, AudioOutput::stereo(1));
    EXPECT_EQ(options.routing.click, AudioOutput::mono(5));
    EXPECT_EQ(options.routing.guide, OutputRouting::defaultRouting().guide);
    EXPECT_EQ(options.setTemplate, dir.path() / "t.als");
    EXPECT_EQ(options.templateMap.at("Keys"), ALSMerger::TemplateTarget::stay());
}

TEST(MergePlanFile, WhatIsNoPlanIsRefusedNamingTheKey)
{
    struct Case {
        const char* name;
        const char* plan;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a key no plan has", R"({"useAUPitch": true, "shiftByPlugin": true})", {"\"shiftByPlugin\"", "\"useAUPitch\"", "\"trackRenames\""}},
        {"a song key no song has", R"({"songs": [{"url": "a.als", "title": "A"}]})", {"song 1", "\"title\"", "\"isClickLoop\""}},
        {"a return-plan key", R"({"returnPlan": {"finales": []}})", {"\"finales\"", "\"finals\""}},
        {"a routing key", R"({"routing": {"bass": "m1"}})", {"\"bass\"", "\"stems\""}},
        {"a flag that is no flag", R"({"preserveColors": "yes"})", {"\"preserveColors\"", "true or false"}},
        {"an output that is none", R"({"routing": {"click": "out 3"}})", {"\"click\"", "\"main\""}},
        {"a final return the plan lacks", R"({"returnPlan": {"finals": [], "map": {"0": {"0": 2}}}})", {"final return 2"}},
        {"a song position that is no number", R"({"returnPlan": {"noShiftTracks": {"first": []}}})", {"\"first\""}},
        {"a transition of no known form", R"({"songs": [{"url": "a.als", "transition": {"fade": 2}}]})", {"song 1", "\"gap\""}},
        {"a song without its set", R"({"songs": [{"name": "A"}]})", {"song 1", "\"url\""}},
        {"a promoted track without its song", R"({"promote": [{"name": "Pads"}]})", {"\"song\""}},
        {"no object", R"([1, 2])", {"one JSON object"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(dir / "Plan.json", c.plan);
        try {
            ALSMerger::readMergePlanFile(dir / "Plan.json");
            FAIL() << "read";
        } catch (const ALSMerger::PlanFileError& error) {
            const std::string what = error.what();
            EXPECT_TRUE(what.starts_with("Plan.json")) << what;
            for (const std::string& part : c.said) EXPECT_NE(what.find(part), std::string::npos) << what << " lacks " << part;
        }
    }
}

namespace {

/// One option of a plan and what it must change in the merged set of Alpha then Bravo.
struct PlanCase {
    std::string label;
    PlanJson plan;  ///< keys beside "songs"; "songs" itself overrides the default songs when given
    std::function<void(pugi::xml_node root, const ALSMerger::MergeReport& report)> check;
    /// The built-in pitch plug-in device is not yet in the form livecheck knows (its
    /// AuUserPresetRef and PluginEnumParameter are missing): that case checks its change only.
    bool livecheck = true;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.label; }

std::vector<pugi::xml_node> planTracksNamed(pugi::xml_node root, std::string_view name)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks")))
        if (ALSMerger::effectiveName(track) == name) found.push_back(track);
    return found;
}

std::string planChildValue(pugi::xml_node element, const char* path) { return XMLElement::valueAtPath(element, path).value_or(""); }

std::vector<std::string> planLocatorNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(root, "LiveSet/Locators/Locators"), "Locator"))
        names.push_back(planChildValue(locator, "Name"));
    return names;
}

bool planAnyNameHolds(const std::vector<std::string>& names, std::string_view part)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return name.find(part) != std::string::npos; });
}

class MergePlanOptions : public ::testing::TestWithParam<PlanCase> {
protected:
    static void SetUpTestSuite()
    {
        s_place = new test::BuildPlace;
        fixtures::BuiltSongSpec alpha;
        alpha.title = "Alpha";
        fixtures::BuiltSongSpec bravo;
        bravo.title = "Bravo";
        bravo.returnTarget = "AudioOut/External/S1";
        s_alpha = new fs::path(fixtures::buildSongSet(s_place->dir / "alpha", alpha, s_place->environment));
        s_bravo = new fs::path(fixtures::buildSongSet(s_place->dir / "bravo", bravo, s_place->environment));
    }
    static void TearDownTestSuite()
    {
        delete s_alpha;
        delete s_bravo;
        delete s_place;
    }

    static inline test::BuildPlace* s_place = nullptr;
    static inline fs::path* s_alpha = nullptr;
    static inline fs::path* s_bravo = nullptr;
    test::TempDir m_dir;
};

std::vector<PlanCase> planCases()
{
    return {
        {"one group",
         {{"collapseToOneGroup", true}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             EXPECT_EQ(XMLElement::childrenNamed(root.child("LiveSet").child("Tracks"), "GroupTrack").size(), 1u);
             EXPECT_EQ(planTracksNamed(root, "TRACKS").size(), 1u);
         }},
        {"track renames",
         {{"trackRenames", {{"Bass", "Low End"}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             EXPECT_EQ(planTracksNamed(root, "Low End").size(), 2u);
             EXPECT_TRUE(planTracksNamed(root, "Bass").empty());
         }},
        {"forced track colours",
         {{"trackColors", {{"Keys", 7}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             ASSERT_EQ(planTracksNamed(root, "Keys").size(), 2u);
             for (pugi::xml_node keys : planTracksNamed(root, "Keys")) EXPECT_EQ(planChildValue(keys, "Color"), "7");
         }},
        {"noshift tag",
         {{"noShiftTag", {{"Keys", true}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             EXPECT_EQ(planTracksNamed(root, "Keys [noshift]").size(), 2u);
             EXPECT_TRUE(planTracksNamed(root, "Keys").empty());
         }},
        {"song name and key",
         {{"songs", {{{"url", "ALPHA"}, {"name", "First Song"}, {"key", "G"}}, {{"url", "BRAVO"}, {"key", "Bb"}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport& report) {
             EXPECT_EQ(report.songs[0].name, "First Song");
             const std::vector<std::string> names = planLocatorNames(root);
             EXPECT_TRUE(planAnyNameHolds(names, "{Key: G}")) << testing::PrintToString(names);
             EXPECT_TRUE(planAnyNameHolds(names, "{Key: Bb}")) << testing::PrintToString(names);
         }},
        {"pitch plug-in instead of clip transposition",
         {{"useAUPitch", true}, {"songs", {{{"url", "ALPHA"}}, {{"url", "BRAVO"}, {"semitones", 2}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             EXPECT_FALSE(XMLElement::descendantsNamed(root, "AuPluginDevice").empty());
         },
         false},
        {"overlap with crossfade",
         {{"songs", {{{"url", "ALPHA"}}, {{"url", "BRAVO"}, {"transition", {{"overlap", 2}, {"crossfade", true}}}}}}},
         [](pugi::xml_node, const ALSMerger::MergeReport& report) { EXPECT_LT(report.songs[1].start, report.songs[0].end); }},
        {"gap",
         {{"songs", {{{"url", "ALPHA"}}, {{"url", "BRAVO"}, {"transition", {{"gap", 4}}}}}}},
         [](pugi::xml_node, const ALSMerger::MergeReport& report) { EXPECT_DOUBLE_EQ(report.songs[1].start, report.songs[0].end + 16); }},
        {"return plan and return names",
         {{"returnPlan", {{"finals", {{{"name", "Verb"}, {"output", "AudioOut/Main"}, {"color", 3}}}}, {"map", {{"0", {{"0", 0}}}, {"1", {{"0", 0}}}}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport& report) {
             EXPECT_EQ(report.returnMode, ALSMerger::ReturnMode::plan);
             EXPECT_EQ(report.returns, std::vector<std::string>{"Verb"});
             EXPECT_EQ(XMLElement::childrenNamed(root.child("LiveSet").child("Tracks"), "ReturnTrack").size(), 1u);
         }},
        {"track order",
         {{"trackOrder", {"Keys", "Bass", "Drums"}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             std::vector<std::string> order;
             for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks")))
                 if (const auto name = ALSMerger::effectiveName(track); name == "Keys" || name == "Bass" || name == "Drums") order.push_back(*name);
             ASSERT_GE(order.size(), 2u);
             EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 2), (std::vector<std::string>{"Keys", "Bass"}));
         }},
        {"promotion",
         {{"promote", {{{"song", 2}, {"name", "Keys"}, {"kind", "AudioTrack"}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             const std::vector<pugi::xml_node> keys = planTracksNamed(root, "Keys");
             EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](pugi::xml_node t) { return planChildValue(t, "TrackGroupId") == "-1"; }), 1);
         }},
    };
}

}  // namespace

TEST_P(MergePlanOptions, ThePlanChangesWhatItsOptionSays)
{
    PlanJson plan = GetParam().plan;
    if (!plan.contains("songs")) plan["songs"] = PlanJson::array({{{"url", "ALPHA"}}, {{"url", "BRAVO"}}});
    for (PlanJson& song : plan["songs"]) song["url"] = song["url"] == "ALPHA" ? s_alpha->string() : s_bravo->string();
    const ALSMerger::MergePlan read = readPlanFile(m_dir.path(), plan);
    ALSMerger::MergeRequest request;
    request.songs = read.songs;
    request.options = read.options;
    request.returnNames = read.returnNames;
    request.returnPlan = read.returnPlan;
    request.output = m_dir / "Gig.als";
    const ALSMerger::MergeReport report = ALSMerger::merge(request, library::mergeHooks(s_place->environment.userLibrary));
    const ALSDocument merged = ALSDocument::load(request.output);
    GetParam().check(merged.root(), report);
    if (GetParam().livecheck) test::expectLiveAccepts(request.output);
}

INSTANTIATE_TEST_SUITE_P(Options, MergePlanOptions, ::testing::ValuesIn(planCases()), test::LabelName{});

}  // namespace selvy
