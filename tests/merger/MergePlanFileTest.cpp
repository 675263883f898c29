/*
 * Reads merge plans written as JSON and checks the values they become, the messages of plans that
 * are refused, and the effect of single options on a merged set. The first tests stop at the
 * reader and need no song sets. The option tests take a table of cases: each holds a piece of plan
 * and a check, and the test fills in real paths, writes and reads the plan, copies the result into
 * a merge request, merges, and hands the loaded set and the report to the check. Three built sets
 * are shared by the option cases and stay unchanged; a case that edits Bravo merges a copy.
 */
#include "merger/MergePlanFile.h"

#include "fixtures/BuiltSongFixtures.h"
#include "library/MergeServices.h"
#include "liveset/ALSDocument.h"
#include "foundation/Limits.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/ControlLanes.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerColors.h"
#include "merger/ALSMergerPipeline.h"
#include "merger/ALSMergerReaders.h"
#include "merger/ALSMergerSelection.h"
#include "merger/ALSMergerTracks.h"
#include "music/SetNumbers.h"
#include "support/BuildPlace.h"
#include "support/LiveAccepts.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <set>

namespace selvy {

namespace fs = std::filesystem;
using PlanJson = nlohmann::json;

namespace {

// Goes through a real file because the reader resolves relative paths against the folder the plan
// lies in. The file name is fixed, so a second call on the same folder replaces the first plan.
ALSMerger::MergePlan readPlanFile(const fs::path& folder, const PlanJson& plan)
{
    const fs::path file = folder / "Plan.json";
    test::writeBytes(file, plan.dump());
    return ALSMerger::readMergePlanFile(file);
}

}  // namespace

// One plan uses the keys together, and each is then read back from the field it must fill. The
// test creates none of the sets it names, so reading a plan cannot depend on opening them.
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
    // A relative path is taken from the plan's folder. The absolute /sets/b.als further down stays
    // as written.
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
    // JSON object keys are text, so "1" and "0" have to become numbers. The entry says that return
    // 0 of the song at position 1 goes to final return 0, the one named Verb.
    EXPECT_EQ(plan.returnPlan->map.at(1).at(0), 0);
    EXPECT_EQ(plan.returnPlan->trackOverrides.at(0).at("Bass"), 0);
    EXPECT_EQ(plan.returnPlan->noShiftTracks.at(2), std::vector<std::string>{"Keys"});
    EXPECT_EQ(plan.returnPlan->trackDirect.at(0).at("Guide"), ALSMerger::ReturnPlan::Direct::songGroup);
    const MergeOptions& options = plan.options;
    // The plan names Bass without a track kind, so the host entry is stored under two keys, one
    // for audio and one for MIDI. A full key with its kind is tried in a merge case further down.
    EXPECT_EQ(options.consolidation->hostBySong,
              (std::map<std::string, int64_t>{{ALSMerger::joinKey("Bass", "AudioTrack"), 2}, {ALSMerger::joinKey("Bass", "MidiTrack"), 2}}));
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
    // The plan's routing leaves the guide out, and a part left out keeps its default output.
    EXPECT_EQ(options.routing.guide, OutputRouting::defaultRouting().guide);
    EXPECT_EQ(options.setTemplate, dir.path() / "t.als");
    EXPECT_EQ(options.templateMap.at("Keys"), ALSMerger::TemplateTarget::stay());
}

// Each case gives a plan and the fragments its message must hold. An unknown key is answered with
// the key and some keys that are known, and a fault inside a song with the song's position counted
// from 1. The number cases sit at the edges: 18446744073709551615 is the largest unsigned 64-bit
// value, and 9223372036854775808 is one above the largest signed one. 9223372036854775807 still
// fits, so as a gap it is refused by the limit of 999 bars and not by the number range.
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
        {"a shift past 64 bits that reads as -1 when taken as signed", R"({"songs": [{"url": "a.als", "semitones": 18446744073709551615}]})",
         {"song 1", "\"semitones\"", "out of range"}},
        {"a shift just past the signed range", R"({"songs": [{"url": "a.als", "semitones": 9223372036854775808}]})", {"\"semitones\""}},
        {"a colour past 64 bits", R"({"trackColors": {"Keys": 18446744073709551615}})", {"\"trackColors\"", "out of range"}},
        {"a gap moving a song back further than any song lasts", R"({"songs": [{"url": "a.als", "transition": {"gap": -1000}}]})",
         {"song 1", "at least -999 bars"}},
        {"a gap past any pause", R"({"songs": [{"url": "a.als", "transition": {"gap": 9223372036854775807}}]})", {"song 1", "at most 999 bars"}},
        {"a gap past 64 bits", R"({"songs": [{"url": "a.als", "transition": {"gap": 18446744073709551615}}]})", {"song 1", "\"gap\"", "out of range"}},
        {"a gap in the merge's own form past any pause", R"({"songs": [{"url": "a.als", "transition": {"gap": {"bars": 5000}}}]})",
         {"song 1", "at most 999 bars"}},
        {"a gap in the merge's own form moving a song back past any song",
         R"({"songs": [{"url": "a.als", "transition": {"gap": {"bars": -5000}}}]})", {"song 1", "at least -999 bars"}},
        {"an overlap past any song", R"({"songs": [{"url": "a.als", "transition": {"overlap": 1000}}]})", {"song 1", "at most 999 bars"}},
        {"an overlap of fewer than no bars", R"({"songs": [{"url": "a.als", "transition": {"overlap": -5000}}]})",
         {"song 1", "-5000 bars", "fewer than none"}},
        {"an overlap in the merge's own form of fewer than no bars",
         R"({"songs": [{"url": "a.als", "transition": {"overlap": {"bars": -2, "crossfade": false}}}]})", {"song 1", "-2 bars", "fewer than none"}},
        {"more final returns than Live makes",
         R"({"returnPlan": {"finals": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}})", {"\"finals\"", "13", "at most 12"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the text as it stands and not through readPlanFile, which takes parsed JSON.
        test::writeBytes(dir / "Plan.json", c.plan);
        try {
            ALSMerger::readMergePlanFile(dir / "Plan.json");
            FAIL() << "read";
        } catch (const ALSMerger::PlanFileError& error) {
            const std::string what = error.what();
            // The message has to open with the plan's file name, ahead of any song or key, so that
            // the reader of it knows which file to look in.
            EXPECT_TRUE(what.starts_with("Plan.json")) << what;
            for (const std::string& part : c.said) EXPECT_NE(what.find(part), std::string::npos) << what << " lacks " << part;
        }
    }
}

// A negative gap moves a song back and an overlap of no bars joins seamlessly: both are joins a
// plan may ask for, in either form, up to the bound every transition has. An overlap of fewer
// than no bars is refused, as `kestrova merge --overlap` refuses it.
TEST(MergePlanFile, ANegativeGapAndAnOverlapOfNoBarsAreJoins)
{
    test::TempDir dir;
    // Covers the short form, a bare number, and the long form with "bars". A bare overlap has no
    // crossfade, as the expected value for c.als shows. The gap of -999 is the lowest the range
    // allows; -1000 is among the refusals above.
    const ALSMerger::MergePlan plan = readPlanFile(dir.path(), PlanJson::parse(R"({
        "songs": [{"url": "a.als", "transition": {"gap": -1}}, {"url": "b.als", "transition": {"gap": {"bars": -999}}},
                  {"url": "c.als", "transition": {"overlap": 0}}, {"url": "d.als", "transition": {"overlap": {"bars": 0, "crossfade": true}}}]})"));
    ASSERT_EQ(plan.songs.size(), 4u);
    EXPECT_EQ(plan.songs[0].transition, SongTransition::gap(-1));
    EXPECT_EQ(plan.songs[1].transition, SongTransition::gap(-999));
    EXPECT_EQ(plan.songs[2].transition, SongTransition::overlap(0, false));
    EXPECT_EQ(plan.songs[3].transition, SongTransition::overlap(0, true));
}

TEST(MergePlanFile, AReturnPlanTakesAsManyFinalReturnsAsLiveMakes)
{
    test::TempDir dir;
    PlanJson finals = PlanJson::array();
    // nlohmann reads a braced list of pairs that begin with a string as an object, so the doubled
    // braces add one object with a "name" key to the array.
    for (size_t i = 0; i < Limits::maxReturnTracks; ++i) finals.push_back({{"name", "Return " + std::to_string(i)}});
    // Index 11 is the last of 12 final returns, counted from 0. The refusal test above goes one
    // further, to 13 returns.
    const ALSMerger::MergePlan plan = readPlanFile(dir.path(), {{"returnPlan", {{"finals", finals}, {"map", {{"0", {{"0", 11}}}}}}}});
    ASSERT_TRUE(plan.returnPlan);
    EXPECT_EQ(plan.returnPlan->finals.size(), Limits::maxReturnTracks);
    EXPECT_EQ(plan.returnPlan->map.at(0).at(0), 11);
}

namespace {

/// One option of a plan and what it must change in the merged set of Alpha then Bravo.
struct PlanCase {
    // Serves as the gtest name of the case, and as the file name of Bravo's copy when the case
    // edits the set, so two cases must not share one.
    std::string label;
    PlanJson plan;  ///< keys beside "songs"; "songs" itself overrides the default songs when given
    // Gets the root of the merged set and the report. An ASSERT in it ends the check but not the
    // test, which still goes on to see whether Live would accept the file.
    std::function<void(pugi::xml_node root, const ALSMerger::MergeReport& report)> check;
    /// An edit of Bravo's built set for this case: the case merges the edited copy, written
    /// beside the set so that its samples stay where it finds them.
    std::function<void(pugi::xml_node bravoRoot)> editBravo = {};
};

// Makes gtest print the label for a failed case instead of the bytes of its JSON and functions.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.label; }

// Looks through the whole track list, inside groups and outside, and matches the effective name in
// full. Returns the tracks in list order, so the first one is the topmost.
std::vector<pugi::xml_node> planTracksNamed(pugi::xml_node root, std::string_view name)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks")))
        if (ALSMerger::effectiveName(track) == name) found.push_back(track);
    return found;
}

// An absent value and an empty one both come back as "", so a comparison with real text fails for
// either.
std::string planChildValue(pugi::xml_node element, const char* path) { return XMLElement::valueAtPath(element, path).value_or(""); }

std::vector<std::string> planLocatorNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(root, "LiveSet/Locators/Locators"), "Locator"))
        names.push_back(planChildValue(locator, "Name"));
    return names;
}

// Looks for a part of a name, so {Key: G} is found behind whatever title stands before it.
bool planAnyNameHolds(const std::vector<std::string>& names, std::string_view part)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return name.find(part) != std::string::npos; });
}

/// The Id of the song's group track; empty when the set has none of that name.
std::string planGroupId(pugi::xml_node root, std::string_view song)
{
    // Stems can carry the name of a song, so the element has to be a GroupTrack too. The first
    // match wins.
    for (pugi::xml_node track : planTracksNamed(root, song))
        if (std::string_view(track.name()) == "GroupTrack") return track.attribute("Id").value();
    return {};
}

/// The tracks of that name inside the song's group.
std::vector<pugi::xml_node> planTracksIn(pugi::xml_node root, std::string_view song, std::string_view name)
{
    // With no such group the Id is empty, and the test for that below keeps every track out. The
    // caller then sees an empty list, not the tracks that belong to no group.
    const std::string group = planGroupId(root, song);
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node track : planTracksNamed(root, name))
        if (!group.empty() && ALSMerger::trackGroupId(track) == group) found.push_back(track);
    return found;
}

/// The start beats of the track's arrangement clips.
std::vector<double> planClipStarts(pugi::xml_node track)
{
    // A start that does not parse becomes -1. expectOneSharedTrack accepts starts from 0 on, so
    // such a clip cannot pass as one of Alpha's.
    std::vector<double> starts;
    for (pugi::xml_node clip : ALSMerger::clipElements(XMLElement::childElements(XMLElement::arrangerEvents(track))))
        starts.push_back(music::parseNumber(planChildValue(clip, "CurrentStart")).value_or(-1));
    return starts;
}

/// The colours of the track and of every clip in it.
std::set<std::string> planColors(pugi::xml_node track)
{
    // A set with a single entry means that the track and its clips agree on one colour; one clip
    // of another colour makes it two, and the comparison fails.
    std::set<std::string> colors = {planChildValue(track, "Color")};
    for (const char* kind : {"AudioClip", "MidiClip"})
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, kind)) colors.insert(planChildValue(clip, "Color"));
    return colors;
}

/// The pitch values of the pitch racks on the track's own device list: racks whose chain holds
/// the pitch plug-in.
std::vector<std::string> planPitchRacks(pugi::xml_node track)
{
    // Looks only at racks directly on the track's device list, then at the plug-ins in the chain
    // of a rack's branch. A plug-in placed straight on the track is not found, so an empty result
    // means no pitch rack, not necessarily no plug-in.
    std::vector<std::string> pitches;
    for (pugi::xml_node rack : XMLElement::childrenNamed(XMLElement::elementAtPath(track, "DeviceChain/DeviceChain/Devices"), "AudioEffectGroupDevice"))
        for (pugi::xml_node plugin : XMLElement::childrenNamed(
                 XMLElement::elementAtPath(rack, "Branches/AudioEffectBranch/DeviceChain/AudioToAudioDeviceChain/Devices"), "AuPluginDevice"))
            pitches.push_back(planChildValue(plugin, "ParameterList/PluginFloatParameter/ParameterValue/Manual"));
    return pitches;
}

/// A colour no stem of the built songs takes from its name.
constexpr const char* kOwnColor = "44";

/// Bravo's Keys and Bass, and their clips, in a colour of their own.
void recolorBravo(pugi::xml_node root)
{
    // Recolours the clips together with their track. Were they left as built, planColors would
    // report two colours for a track whose colour had been kept.
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks")))
        if (const auto name = ALSMerger::effectiveName(track); name == "Keys" || name == "Bass") {
            ALSMerger::setColor(track, kOwnColor);
            for (const char* kind : {"AudioClip", "MidiClip"})
                for (pugi::xml_node clip : XMLElement::descendantsNamed(track, kind)) ALSMerger::setColor(clip, kOwnColor);
        }
}

/// Bravo's verse locator named other than its SECTIONS clip.
void renameBravosVerse(pugi::xml_node root)
{
    // Changes the locator and leaves the SECTIONS clip as it was. The two now disagree, which lets
    // the cases using this edit tell whether a merged name came from the clip or from the locator.
    for (pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(root, "LiveSet/Locators/Locators"), "Locator"))
        if (planChildValue(locator, "Name") == "> VERSE") XMLElement::setAttributeValue(locator.child("Name"), "Value", "> QUIET VERSE");
}

/// The output targets of the merged set's tracks by what they are: "click" and "guide" lanes,
/// "return"s, grouped audio "stem"s and "group"s.
std::map<std::string, std::set<std::string>> planOutputs(pugi::xml_node root)
{
    // Targets gather in sets, so one expected value means that every track of that kind goes to
    // that output.
    std::map<std::string, std::set<std::string>> targets;
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks"))) {
        const std::optional<liveset::ControlLane> lane = liveset::controlLaneOf(track);
        const std::string_view element = track.name();
        // The order of the tests matters. Returns are told by their element and lanes by
        // controlLaneOf before stems are considered, and a stem merely named like a lane falls
        // through to "stem". Tracks that fit none of the kinds get an empty one and are left out.
        const std::string kind = element == "ReturnTrack"                 ? "return"
                                 : lane == liveset::ControlLane::click    ? "click"
                                 : lane == liveset::ControlLane::guide    ? "guide"
                                 : ALSMerger::isGroupedStemTrack(track)   ? "stem"
                                 : element == "GroupTrack"                ? "group"
                                                                          : "";
        if (!kind.empty()) targets[kind].insert(ALSMerger::outputTarget(track));
    }
    return targets;
}

// A row is known by its group, its name and its kind. The cases below map audio stems only, so the
// kind is fixed here.
std::string planRow(std::string_view group, std::string_view track) { return ALSMerger::joinKey3(group, track, "AudioTrack"); }

// Writes a target the way the plan reader takes it: planTarget("stay") gives {"stay": {}}, and
// "track" gives an object whose "_0" holds the row key. The row is used for "track" alone.
PlanJson planTarget(std::string_view kind, std::string_view row = {})
{
    if (kind == "track") return {{"track", {{"_0", std::string(row)}}}};
    return {{std::string(kind), PlanJson::object()}};
}

/// Every shared track of `name` hosted in `host`'s group, playing in both songs.
void expectOneSharedTrack(pugi::xml_node root, const ALSMerger::MergeReport& report, std::string_view name, std::string_view host)
{
    // One track by this name must remain although both songs bring one, and it must lie in the
    // group of the song chosen as host.
    const std::vector<pugi::xml_node> tracks = planTracksNamed(root, name);
    ASSERT_EQ(tracks.size(), 1u) << name << " is one track for both songs";
    EXPECT_EQ(ALSMerger::trackGroupId(tracks.front()), planGroupId(root, host));
    const std::vector<double> starts = planClipStarts(tracks.front());
    // The second song's start divides the clips. One has to start before it and one at or after
    // it; a shared track holding the clips of one song alone would fail one of the two checks.
    const double join = report.songs[1].start;
    EXPECT_TRUE(std::any_of(starts.begin(), starts.end(), [&](double start) { return start >= 0 && start < join - 1e-6; }))
        << "Alpha's clips: " << testing::PrintToString(starts);
    EXPECT_TRUE(std::any_of(starts.begin(), starts.end(), [&](double start) { return start >= join - 1e-6; }))
        << "Bravo's clips: " << testing::PrintToString(starts);
}

// Runs one merge for each PlanCase. The built sets are shared by the cases, while the folder for
// plan and output belongs to the single test.
class MergePlanOptions : public ::testing::TestWithParam<PlanCase> {
protected:
    // Alpha keeps the defaults. Bravo has a return output of its own, so joining the two brings in
    // a second return target. Delta is built from a folder of stems and serves the cases where
    // stems share names with the control lanes.
    static void SetUpTestSuite()
    {
        s_place = new test::BuildPlace;
        fixtures::BuiltSongSpec alpha;
        alpha.title = "Alpha";
        fixtures::BuiltSongSpec bravo;
        bravo.title = "Bravo";
        bravo.returnTarget = "AudioOut/External/S1";
        fixtures::BuiltSongSpec delta;
        delta.title = "Delta";
        delta.stemFolder = true;
        s_alpha = new fs::path(fixtures::buildSongSet(s_place->dir / "alpha", alpha, s_place->environment));
        s_bravo = new fs::path(fixtures::buildSongSet(s_place->dir / "bravo", bravo, s_place->environment));
        s_delta = new fs::path(fixtures::buildSongSet(s_place->dir / "delta", delta, s_place->environment));
    }
    // Releases the paths and then the place they were built in, the reverse of the set-up.
    static void TearDownTestSuite()
    {
        delete s_alpha;
        delete s_bravo;
        delete s_delta;
        delete s_place;
    }

    // Assigned in the suite's set-up, which is after the case table has been made, so planCases
    // cannot read these.
    static inline test::BuildPlace* s_place = nullptr;
    static inline fs::path* s_alpha = nullptr;
    static inline fs::path* s_bravo = nullptr;
    /// Built from a folder of stems, some named like the lanes.
    static inline fs::path* s_delta = nullptr;
    test::TempDir m_dir;
};

// gtest asks for the table when it registers the tests, before any set exists. The plans therefore
// hold the words ALPHA, BRAVO and DELTA where a path belongs, and the test body puts in the real
// ones. A plan without "songs" gets Alpha followed by Bravo.
std::vector<PlanCase> planCases()
{
    return {
        {"one group",
         {{"collapseToOneGroup", true}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             // Two songs would give two groups, so a count of 1 shows that they were joined. The
             // single group is called TRACKS and not after a song.
             EXPECT_EQ(XMLElement::childrenNamed(root.child("LiveSet").child("Tracks"), "GroupTrack").size(), 1u);
             EXPECT_EQ(planTracksNamed(root, "TRACKS").size(), 1u);
         }},
        {"track renames",
         {{"trackRenames", {{"Bass", "Low End"}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             // Both songs have a Bass, so the new name must appear twice and the old one not at
             // all.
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
             // The tag becomes part of the name, so a search for plain Keys must come back empty.
             EXPECT_EQ(planTracksNamed(root, "Keys [noshift]").size(), 2u);
             EXPECT_TRUE(planTracksNamed(root, "Keys").empty());
         }},
        {"song name and key",
         {{"songs", {{{"url", "ALPHA"}, {"name", "First Song"}, {"key", "G"}}, {{"url", "BRAVO"}, {"key", "Bb"}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport& report) {
             EXPECT_EQ(report.songs[0].name, "First Song");
             const std::vector<std::string> names = planLocatorNames(root);
             // Alpha's key is looked for as a part of a locator name, since the title in front of
             // it depends on the song's name.
             EXPECT_TRUE(planAnyNameHolds(names, "{Key: G}")) << testing::PrintToString(names);
             EXPECT_TRUE(planAnyNameHolds(names, "{Key: Bb}")) << testing::PrintToString(names);
         }},
        {"pitch plug-in instead of clip transposition",
         {{"useAUPitch", true}, {"songs", {{{"url", "ALPHA"}}, {{"url", "BRAVO"}, {"semitones", 2}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             // Bravo's stems carry the plug-in in a rack of their own; Alpha's stay as they were.
             for (const char* stem : {"Keys", "Bass"}) {
                 ASSERT_EQ(planTracksIn(root, "Bravo", stem).size(), 1u) << stem;
                 // The expected value fits 0.5 + semitones / 48: a shift of 2 gives 0.5 + 0.041667
                 // = 0.541667. The list must hold exactly one entry, so a second rack on the track
                 // would fail as well. The text is compared as written, digit for digit.
                 EXPECT_EQ(planPitchRacks(planTracksIn(root, "Bravo", stem).front()), std::vector<std::string>{"0.5416666666666666"}) << stem;
                 ASSERT_EQ(planTracksIn(root, "Alpha", stem).size(), 1u) << stem;
                 EXPECT_TRUE(planPitchRacks(planTracksIn(root, "Alpha", stem).front()).empty()) << stem;
             }
             // Going two elements up from a plug-in leads past its Devices list to the chain that
             // holds it. This covers every such plug-in in the set, including the ones
             // planPitchRacks does not look for.
             for (pugi::xml_node plugin : XMLElement::descendantsNamed(root, "AuPluginDevice"))
                 EXPECT_STREQ(plugin.parent().parent().name(), "AudioToAudioDeviceChain") << "a plug-in outside a rack's chain";
         }},
        {"pitch plug-in on a song built from stems",
         {{"useAUPitch", true}, {"songs", {{{"url", "ALPHA"}}, {{"url", "DELTA"}, {"semitones", -3}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             // Its stems named like the lanes are stems: they move with the song; the lanes stay.
             for (const char* stem : {"Keys", "Bass", "Tempo", "Sections"}) {
                 ASSERT_EQ(planTracksIn(root, "Delta", stem).size(), 1u) << stem;
                 // A shift of -3 gives 0.5 - 3 / 48 = 0.4375, by the same rule as the shift of 2
                 // above.
                 EXPECT_EQ(planPitchRacks(planTracksIn(root, "Delta", stem).front()), std::vector<std::string>{"0.4375"}) << stem;
             }
             for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks"))) {
                 // Skips what is no control lane, so the lanes proper are checked and the stems
                 // sharing their names are not.
                 if (!liveset::controlLaneOf(track)) continue;
                 EXPECT_TRUE(planPitchRacks(track).empty()) << ALSMerger::effectiveName(track).value_or("");
             }
         }},
        {"overlap with crossfade",
         {{"songs", {{{"url", "ALPHA"}}, {{"url", "BRAVO"}, {"transition", {{"overlap", 2}, {"crossfade", true}}}}}}},
         [](pugi::xml_node, const ALSMerger::MergeReport& report) { EXPECT_LT(report.songs[1].start, report.songs[0].end); }},
        {"gap",
         {{"songs", {{{"url", "ALPHA"}}, {{"url", "BRAVO"}, {"transition", {{"gap", 4}}}}}}},
         [](pugi::xml_node, const ALSMerger::MergeReport& report) { EXPECT_DOUBLE_EQ(report.songs[1].start, report.songs[0].end + 16); }},
        {"return plan and return names",
         {{"returnPlan", {{"finals", {{{"name", "Verb"}, {"output", "AudioOut/Main"}, {"color", 3}}}}, {"map", {{"0", {{"0", 0}}}, {"1", {{"0", 0}}}}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport& report) {
             // Both songs' first returns map to the one final return, so a single ReturnTrack is
             // left, under the plan's name.
             EXPECT_EQ(report.returnMode, ALSMerger::ReturnMode::plan);
             EXPECT_EQ(report.returns, std::vector<std::string>{"Verb"});
             EXPECT_EQ(XMLElement::childrenNamed(root.child("LiveSet").child("Tracks"), "ReturnTrack").size(), 1u);
         }},
        {"track order",
         {{"trackOrder", {"Keys", "Bass", "Drums"}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             // Collects the names in list order and compares the first two, since each song may
             // add its own tracks further down.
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
             // A TrackGroupId of -1 means the track is in no group. The plan counts songs from 1,
             // so song 2 is Bravo. Exactly one match shows that Bravo's Keys moved out while
             // Alpha's stayed in a group.
             EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](pugi::xml_node t) { return planChildValue(t, "TrackGroupId") == "-1"; }), 1);
         }},
        {"shared track hosted by the second song",
         {{"consolidation", {{"hostBySong", {{"Bass", 2}}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport& report) { expectOneSharedTrack(root, report, "Bass", "Bravo"); }},
        {"shared track hosted by the first song under its full key",
         {{"consolidation", {{"hostBySong", {{ALSMerger::joinKey("Keys", "AudioTrack"), 1}}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport& report) {
             expectOneSharedTrack(root, report, "Keys", "Alpha");
             // Sharing goes by track: Keys are joined into one, while Bass remains once in each
             // song.
             EXPECT_EQ(planTracksNamed(root, "Bass").size(), 2u) << "only the planned track is shared";
         }},
        {"colours by name",
         PlanJson::object(),
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             for (const char* name : {"Keys", "Bass"}) {
                 ASSERT_EQ(planTracksIn(root, "Bravo", name).size(), 1u) << name;
                 // Bravo's Keys and Bass arrive in colour 44. With no colour option in the plan,
                 // the track and its clips must take the colour that goes with the name.
                 EXPECT_EQ(planColors(planTracksIn(root, "Bravo", name).front()), std::set<std::string>{*ALSMerger::keywordColor(name)}) << name;
             }
         },
         recolorBravo},
        {"preserved colours",
         {{"preserveColors", true}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             // If the colour that goes with the name were also 44, the case would pass whether or
             // not colours were kept.
             ASSERT_NE(*ALSMerger::keywordColor("Keys"), kOwnColor);
             for (const char* name : {"Keys", "Bass"}) {
                 ASSERT_EQ(planTracksIn(root, "Bravo", name).size(), 1u) << name;
                 EXPECT_EQ(planColors(planTracksIn(root, "Bravo", name).front()), std::set<std::string>{kOwnColor}) << name;
             }
         },
         recolorBravo},
        {"locators named after the sections",
         PlanJson::object(),
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             const std::vector<std::string> names = planLocatorNames(root);
             EXPECT_FALSE(planAnyNameHolds(names, "QUIET")) << testing::PrintToString(names);
             // One comes from Alpha and one from Bravo, whose changed locator takes the name of
             // its SECTIONS clip again.
             EXPECT_EQ(std::count(names.begin(), names.end(), "> VERSE"), 2) << testing::PrintToString(names);
             // Titles without a key are no sections.
             EXPECT_EQ(std::count(names.begin(), names.end(), "Alpha"), 1) << testing::PrintToString(names);
             EXPECT_EQ(std::count(names.begin(), names.end(), "Bravo"), 1) << testing::PrintToString(names);
         },
         renameBravosVerse},
        {"kept locator names",
         {{"keepLocatorNames", true}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             const std::vector<std::string> names = planLocatorNames(root);
             // With the names kept, Bravo's locator holds its changed name and the one plain verse
             // left is Alpha's.
             EXPECT_EQ(std::count(names.begin(), names.end(), "> QUIET VERSE"), 1) << testing::PrintToString(names);
             EXPECT_EQ(std::count(names.begin(), names.end(), "> VERSE"), 1) << testing::PrintToString(names);
         },
         renameBravosVerse},
        {"routing",
         {{"routing", {{"stems", "s1"}, {"click", "m5"}, {"guide", "m6"}}},
          {"songs", {{{"url", "ALPHA"}}, {{"url", "ALPHA"}, {"name", "Reprise"}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             // The map is not const because [] is used on it. A kind that no track has gives an
             // empty set and fails the comparison. Alpha comes twice here, once as Reprise, so
             // both songs use the same return output and the routing for stems can move it.
             std::map<std::string, std::set<std::string>> targets = planOutputs(root);
             EXPECT_EQ(targets["click"], std::set<std::string>{"AudioOut/External/M5"});
             EXPECT_EQ(targets["guide"], std::set<std::string>{"AudioOut/External/M6"});
             EXPECT_EQ(targets["return"], std::set<std::string>{"AudioOut/External/S1"});
             EXPECT_EQ(targets["stem"], std::set<std::string>{"AudioOut/GroupTrack"}) << "stems named like the lanes too";
             EXPECT_EQ(targets["group"], std::set<std::string>{"AudioOut/None"});
         }},
        {"routing of songs built from stems",
         {{"routing", {{"stems", "s1"}, {"click", "m5"}, {"guide", "m6"}}},
          {"songs", {{{"url", "DELTA"}}, {{"url", "ALPHA"}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             std::map<std::string, std::set<std::string>> targets = planOutputs(root);
             EXPECT_EQ(targets["click"], std::set<std::string>{"AudioOut/External/M5"});
             EXPECT_EQ(targets["guide"], std::set<std::string>{"AudioOut/External/M6"});
             // The stems themselves play into their group; the output chosen for them shows on the
             // returns in the case above.
             EXPECT_EQ(targets["stem"], std::set<std::string>{"AudioOut/GroupTrack"}) << "stems named like the lanes too";
             // Confirms that the merged set does hold a stem named Tempo, without which the check
             // on stems would say nothing about names shared with lanes.
             ASSERT_EQ(planTracksIn(root, "Delta", "Tempo").size(), 1u);
         }},
        {"one group over a song built from stems",
         {{"collapseToOneGroup", true}, {"songs", {{{"url", "DELTA"}}, {{"url", "BRAVO"}}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             const std::vector<pugi::xml_node> groups = XMLElement::childrenNamed(root.child("LiveSet").child("Tracks"), "GroupTrack");
             ASSERT_EQ(groups.size(), 1u);
             // The stems named like the lanes stay stems in the one group, beside one lane each.
             for (const char* stem : {"Sections", "Tempo", "Time Sig", "Song Title"}) {
                 EXPECT_FALSE(planTracksNamed(root, stem).empty()) << stem;
                 // Goes over every track with the name, so a lane named the same outside the group
                 // would fail too.
                 for (pugi::xml_node track : planTracksNamed(root, stem)) EXPECT_EQ(ALSMerger::trackGroupId(track), groups.front().attribute("Id").value()) << stem;
             }
             // One lane for sections must remain, counted by what a track is and not by its name.
             EXPECT_EQ(liveset::controlLanes(root, liveset::ControlLane::sections).size(), 1u);
         }},
        {"routing beside returns of outputs of their own",
         {{"routing", {{"stems", "s1"}, {"click", "m5"}, {"guide", "m6"}}}},
         [](pugi::xml_node root, const ALSMerger::MergeReport& report) {
             // Bravo's own return target puts the merge into this mode. The check comes first
             // because the outputs expected below hold for it alone.
             ASSERT_EQ(report.returnMode, ALSMerger::ReturnMode::newTargets);
             std::map<std::string, std::set<std::string>> targets = planOutputs(root);
             EXPECT_EQ(targets["click"], std::set<std::string>{"AudioOut/External/M5"});
             EXPECT_EQ(targets["guide"], std::set<std::string>{"AudioOut/External/M6"});
             EXPECT_EQ(targets["return"], (std::set<std::string>{"AudioOut/Main", "AudioOut/External/S1"})) << "each return keeps its output";
         }},
        {"a song's own template map onto the template",
         {{"setTemplate", "ALPHA"},
          {"templateMap", {{planRow("Bravo", "Keys"), planTarget("leaveOut")},
                           {planRow("Bravo", "Drums [noshift]"), planTarget("track", planRow("Alpha", "Drums [noshift]"))}}},
          {"songs", PlanJson::array({PlanJson{{"url", "BRAVO"},
                                              {"templateMap", {{planRow("Bravo", "Keys"), planTarget("track", planRow("Alpha", "Keys"))},
                                                               {planRow("Bravo", "Bass"), planTarget("leaveOut")},
                                                               {planRow("Bravo", "Drums [noshift]"), planTarget("stay")}}}}})}},
         [](pugi::xml_node root, const ALSMerger::MergeReport&) {
             // The song's own map wins over the set-wide one, and its "stay" hides the set-wide entry.
             ASSERT_EQ(planTracksIn(root, "Alpha", "Keys").size(), 1u);
             // The set-wide map leaves Keys out and the song's own map sends them to Alpha's row.
             // Clips on that row show that the song's map was used.
             EXPECT_FALSE(planClipStarts(planTracksIn(root, "Alpha", "Keys").front()).empty()) << "Bravo's Keys play on the template's";
             EXPECT_TRUE(planTracksIn(root, "Bravo", "Keys").empty());
             EXPECT_TRUE(planTracksIn(root, "Bravo", "Bass").empty());
             // Looks at every Bass track, the template's row included, so this also needs that row
             // to be free of the clips Alpha's set was built with.
             for (pugi::xml_node bass : planTracksNamed(root, "Bass")) EXPECT_TRUE(planClipStarts(bass).empty()) << "Bravo's Bass is left out";
             ASSERT_EQ(planTracksIn(root, "Bravo", "Drums [noshift]").size(), 1u);
             EXPECT_FALSE(planClipStarts(planTracksIn(root, "Bravo", "Drums [noshift]").front()).empty());
             // The set-wide map would send the drums here. An empty row shows that "stay" withdrew
             // that entry rather than adding a second place to play.
             for (pugi::xml_node drums : planTracksIn(root, "Alpha", "Drums [noshift]")) EXPECT_TRUE(planClipStarts(drums).empty());
         }},
    };
}

}  // namespace

// The steps depend on each other: edit Bravo first, since its path is needed for the plan; then
// put the paths in; then write, read and merge the plan.
TEST_P(MergePlanOptions, ThePlanChangesWhatItsOptionSays)
{
    const PlanCase& c = GetParam();
    fs::path bravo = *s_bravo;
    // An empty std::function converts to false, so cases without an edit merge the shared set
    // itself.
    if (c.editBravo) {
        ALSDocument edited = ALSDocument::load(*s_bravo);
        c.editBravo(edited.root());
        // The copy goes into the folder of the original and takes its name from the label, so
        // copies made for different cases do not replace each other.
        bravo = s_bravo->parent_path() / (test::testNameOf(c.label) + ".als");
        edited.write(bravo);
    }
    // Any word other than ALPHA and DELTA becomes Bravo's path, so a misspelt placeholder in a
    // case would merge Bravo without a warning.
    const auto place = [&](const PlanJson& name) {
        return name == "ALPHA" ? s_alpha->string() : name == "DELTA" ? s_delta->string() : bravo.string();
    };
    // The case is const and the placeholders have to be replaced, so the work is done on a copy of
    // its plan.
    PlanJson plan = c.plan;
    if (!plan.contains("songs")) plan["songs"] = PlanJson::array({{{"url", "ALPHA"}}, {{"url", "BRAVO"}}});
    for (PlanJson& song : plan["songs"]) {
        // The edited copy's file name would name the song.
        if (song["url"] == "BRAVO" && c.editBravo && !song.contains("name")) song["name"] = "Bravo";
        // Must come after the name is settled, because the test above still looks for the word
        // BRAVO.
        song["url"] = place(song["url"]);
    }
    if (plan.contains("setTemplate")) plan["setTemplate"] = place(plan["setTemplate"]);
    // The paths are in place by now, so Delta is known by its path. The name is set because the
    // checks look for a group called Delta; a case that gives its own name keeps it.
    for (PlanJson& song : plan["songs"])
        if (song["url"] == s_delta->string() && !song.contains("name")) song["name"] = "Delta";
    const ALSMerger::MergePlan read = readPlanFile(m_dir.path(), plan);
    // A plan carries no output, so the request is filled field by field and given one here. The
    // template moves from the options to the request's own field, and a new plan field would need
    // a line here to reach the merge.
    ALSMerger::MergeRequest request;
    request.songs = read.songs;
    request.options = read.options;
    request.returnNames = read.returnNames;
    request.returnPlan = read.returnPlan;
    request.templateSet = read.options.setTemplate;
    request.output = m_dir / "Gig.als";
    const ALSMerger::MergeReport report = ALSMerger::merge(request, library::mergeHooks(s_place->environment.userLibrary));
    const ALSDocument merged = ALSDocument::load(request.output);
    // The nodes passed on are handles into the document loaded above, which stays alive until the
    // test ends.
    GetParam().check(merged.root(), report);
    test::expectLiveAccepts(request.output);
}

// Makes one test for each entry of the table and names it after the entry's label.
INSTANTIATE_TEST_SUITE_P(Options, MergePlanOptions, ::testing::ValuesIn(planCases()), test::LabelName{});

}  // namespace selvy
