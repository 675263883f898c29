// `kestrova library job`: a finished song read back into the job the Song Editor opens, as the
// draft `kestrova apply` takes, so that applying it unchanged keeps the set.
#include "fixtures/SampleDownload.h"
#include "liveset/ALSDocument.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "support/ParamNames.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <ostream>
#include <string>

namespace selvy {

namespace fs = std::filesystem;

namespace {

class LibraryJobCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(userLibrary);
        const auto download = fixtures::writeDownload(dir / "Downloads", fixtures::sampleSongSpec());
        const auto built = cli("build " + test::q(download.folder) + " --library " + test::q(dir / "Library"));
        ASSERT_EQ(built.exitCode, 0) << built.err;
        set = fs::absolute(nlohmann::json::parse(built.out)["set"].get<std::string>());
    }

    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova(arguments + " --user-library " + test::q(userLibrary), "HOME=" + test::q(dir.path()) + " ");
    }

    /// Renames every element whose `Value` is `from` (clips, locators and tracks alike), as a
    /// user renaming them in Live would, and saves the set.
    void renameValues(const std::vector<std::pair<std::string, std::string>>& renames)
    {
        ALSDocument document = ALSDocument::load(set);
        for (pugi::xpath_node found : document.xml().select_nodes("//*[@Value]")) {
            pugi::xml_attribute value = found.node().attribute("Value");
            for (const auto& [from, to] : renames)
                if (from == value.value()) value.set_value(to.c_str());
        }
        document.write(set);
    }

    /// Reads the set back as a job, applies that job unchanged and expects the set as it was.
    void expectReadAndApplyKeepTheSet(nlohmann::json* draftOut = nullptr)
    {
        const fs::path before = dir / "before.als";
        fs::copy_file(set, before, fs::copy_options::overwrite_existing);
        const auto job = cli("library job " + test::q(set));
        ASSERT_EQ(job.exitCode, 0) << job.err;
        if (draftOut) *draftOut = nlohmann::json::parse(job.out);
        const fs::path jobFile = dir / "job.json";
        test::writeBytes(jobFile, job.out);

        const auto applied = cli("apply " + test::q(jobFile));
        ASSERT_EQ(applied.exitCode, 0) << applied.err;

        const auto diff = test::kestrova("set diff " + test::q(before) + " " + test::q(set));
        ASSERT_EQ(diff.exitCode, 0) << diff.err;
        EXPECT_EQ(nlohmann::json::parse(diff.out), nlohmann::json::array());
        const auto infoBefore = test::kestrova("set info " + test::q(before));
        const auto infoAfter = test::kestrova("set info " + test::q(set));
        ASSERT_EQ(infoBefore.exitCode, 0) << infoBefore.err;
        EXPECT_EQ(nlohmann::json::parse(infoAfter.out), nlohmann::json::parse(infoBefore.out));
    }

    test::TempDir dir;
    fs::path userLibrary = dir / "User Library";
    fs::path set;
};

/// A return track's output as Live stores it, and the output code the job reads from it.
struct ReturnRoutingCase {
    std::string name;
    std::string target;
    std::string upper;
    std::string lower;
    int64_t outputCode;
    /// Into another track of the song: the XPath that finds it. `target` and `outputCode`
    /// then follow from its Id; an empty `upper` is its name.
    std::string intoTrack{};
};

void PrintTo(const ReturnRoutingCase& value, std::ostream* out) { *out << value.name; }

class LibraryJobReturnRouting : public LibraryJobCommand, public ::testing::WithParamInterface<ReturnRoutingCase> {
protected:
    /// Routes every return track of the set as the case says, as a user choosing it in Live.
    void routeReturns()
    {
        ALSDocument document = ALSDocument::load(set);
        std::string target = GetParam().target;
        std::string upper = GetParam().upper;
        expectedCode = GetParam().outputCode;
        if (!GetParam().intoTrack.empty()) {
            const pugi::xml_node track = document.xml().select_node(GetParam().intoTrack.c_str()).node();
            ASSERT_TRUE(track) << "the song has no track at " << GetParam().intoTrack;
            const std::string id = track.attribute("Id").value();
            target = "AudioOut/Track." + id + "/TrackIn";
            expectedName = track.child("Name").child("EffectiveName").attribute("Value").value();
            if (upper.empty()) upper = expectedName;
            expectedCode = -1000 - std::stoll(id);
        }
        size_t routed = 0;
        for (pugi::xpath_node found : document.xml().select_nodes("//ReturnTrack/DeviceChain/AudioOutputRouting")) {
            found.node().child("Target").attribute("Value").set_value(target.c_str());
            found.node().child("UpperDisplayString").attribute("Value").set_value(upper.c_str());
            found.node().child("LowerDisplayString").attribute("Value").set_value(GetParam().lower.c_str());
            ++routed;
        }
        ASSERT_GT(routed, 0u) << "the song has no return to route";
        document.write(set);
    }

    int64_t expectedCode = 0;
    /// The name the job gives the output: the routed track's, as the set names it now.
    std::string expectedName;
};

}  // namespace

TEST_F(LibraryJobCommand, ASongReadAndAppliedUnchangedKeepsItsSet)
{
    // Names as a user writes them: a section in mixed case, a no-shift tag in another case.
    renameValues({{"VERSE 1", "Verse 1"}, {"Drums [noshift]", "Drums [NoShift]"}});
    const fs::path before = dir / "before.als";
    fs::copy_file(set, before);

    const auto job = cli("library job " + test::q(set));
    ASSERT_EQ(job.exitCode, 0) << job.err;
    const nlohmann::json draft = nlohmann::json::parse(job.out);
    EXPECT_EQ(draft["sectionNames"], nlohmann::json({"INTRO", "Verse 1", "CHORUS", "BRIDGE"}));
    EXPECT_EQ(draft["noShift"], nlohmann::json({"Drums"}));
    EXPECT_EQ(draft["meta"]["title"], "Morning Light");
    EXPECT_EQ(draft["meta"]["timeSig"], "4:4");
    const fs::path jobFile = dir / "job.json";
    test::writeBytes(jobFile, job.out);

    const auto applied = cli("apply " + test::q(jobFile));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;

    const auto diff = test::kestrova("set diff " + test::q(before) + " " + test::q(set));
    ASSERT_EQ(diff.exitCode, 0) << diff.err;
    EXPECT_EQ(nlohmann::json::parse(diff.out), nlohmann::json::array());
    const auto infoBefore = test::kestrova("set info " + test::q(before));
    const auto infoAfter = test::kestrova("set info " + test::q(set));
    ASSERT_EQ(infoBefore.exitCode, 0) << infoBefore.err;
    EXPECT_EQ(nlohmann::json::parse(infoAfter.out), nlohmann::json::parse(infoBefore.out));
}

TEST_P(LibraryJobReturnRouting, ReadsTheReturnsOutputAndAnUnchangedApplyKeepsIt)
{
    ASSERT_NO_FATAL_FAILURE(routeReturns());
    nlohmann::json draft;
    expectReadAndApplyKeepTheSet(&draft);
    ASSERT_FALSE(draft["returns"].empty());
    for (const nlohmann::json& bus : draft["returns"]) {
        EXPECT_EQ(bus["outputCode"], expectedCode) << bus.dump();
        EXPECT_EQ(bus.value("outputName", ""), expectedName) << bus.dump();
    }
}

// A return heard only through its sends stays so: read as the main output, an unchanged apply
// would play it straight to the speakers.
const ReturnRoutingCase kReturnRoutings[] = {
    {"SendsOnly", "AudioOut/None", "Sends Only", "", -3},
    {"Main", "AudioOut/Main", "Main", "", -1},
    {"StereoPairFiveSix", "AudioOut/External/S2", "Ext. Out", "5/6", 1005},
    {"MonoFour", "AudioOut/External/M3", "Ext. Out", "4", 4},
    // A return feeding a bus track keeps feeding it: read as the main output, an unchanged apply
    // would take it off that track.
    {"IntoAStemTrack", "", "", "Track In", 0, "//LiveSet/Tracks/AudioTrack[TrackGroupId/@Value != '-1']"},
    {"IntoAGroupTrack", "", "", "Track In", 0, "//LiveSet/Tracks/GroupTrack"},
    // Live keeps the name the track had when it was chosen; an unchanged apply keeps it too.
    {"IntoATrackRenamedSince", "", "SendsBus", "Track In", 0, "//LiveSet/Tracks/AudioTrack[TrackGroupId/@Value != '-1']"},
};

INSTANTIATE_TEST_SUITE_P(Routings, LibraryJobReturnRouting, ::testing::ValuesIn(kReturnRoutings),
                         [](const ::testing::TestParamInfo<ReturnRoutingCase>& testCase) { return testCase.param.name; });

TEST_F(LibraryJobCommand, ASetThatCannotBeReadIsNamed)
{
    const fs::path garbage = dir / "Library" / "Broken | | 90 BPM | 4:4" / "Broken.als";
    test::writeBytes(garbage, "not a set");
    const auto job = cli("library job " + test::q(garbage));
    EXPECT_EQ(job.exitCode, 1);
    EXPECT_NE(job.err.find(garbage.string()), std::string::npos) << job.err;
    EXPECT_TRUE(job.out.empty());
}

namespace {

/// Timing a set can hold that a job draft cannot: the events are written into the song's own
/// tempo or meter automation.
struct UncarriedTimingCase {
    const char* label;
    bool meter;  ///< the meter's automation, else the tempo's
    std::function<void(pugi::xml_node events)> edit;
};

void PrintTo(const UncarriedTimingCase& c, std::ostream* os) { *os << c.label; }

void appendEvent(pugi::xml_node events, const char* element, const std::string& time, const std::string& value)
{
    pugi::xml_node event = events.append_child(element);
    static int nextId = 900000;  // above the Ids the built set holds
    event.append_attribute("Id").set_value(std::to_string(nextId++).c_str());
    event.append_attribute("Time").set_value(time.c_str());
    event.append_attribute("Value").set_value(value.c_str());
}

const UncarriedTimingCase kUncarriedTimings[] = {
    {"twenty thousand tempo points", false,
     [](pugi::xml_node events) {
         for (int i = 0; i < 20000; ++i) appendEvent(events, "FloatEvent", std::to_string(1000 + i), i % 2 ? "120" : "121");
     }},
    {"an infinite tempo", false, [](pugi::xml_node events) { appendEvent(events, "FloatEvent", "64", "inf"); }},
    {"a meter at beat 1e300", true, [](pugi::xml_node events) { appendEvent(events, "EnumEvent", "1e300", "302"); }},
};

}  // namespace

class LibraryJobUncarriedTiming : public LibraryJobCommand, public ::testing::WithParamInterface<UncarriedTimingCase> {};

TEST_P(LibraryJobUncarriedTiming, WritesOnlyADraftApplyReadsElseSaysWhatItCannotCarry)
{
    {
        ALSDocument document = ALSDocument::load(set);
        const pugi::xml_node liveSet = document.liveSet();
        const pugi::xml_node parameter = GetParam().meter ? liveset::timeSignatureParameter(document.root())
                                                          : document.xml().select_node("//MainTrack/DeviceChain/Mixer/Tempo").node();
        ASSERT_TRUE(parameter);
        const pugi::xml_node events = XMLElement::elementAtPath(liveset::envelopeAimedAt(liveSet, parameter), "Automation/Events");
        ASSERT_TRUE(events) << "the built song has its " << (GetParam().meter ? "meter" : "tempo") << " automation";
        GetParam().edit(events);
        document.write(set);
    }
    const auto job = cli("library job " + test::q(set));
    if (job.exitCode != 0) {
        EXPECT_EQ(job.exitCode, 1);
        EXPECT_TRUE(job.out.empty());
        EXPECT_NE(job.err.find(set.string()), std::string::npos) << job.err;
        EXPECT_NE(job.err.find("cannot carry"), std::string::npos) << job.err;
        EXPECT_EQ(job.err.find("save the song's edits again"), std::string::npos) << job.err;
        return;
    }
    const fs::path jobFile = dir / "job.json";
    test::writeBytes(jobFile, job.out);
    const auto applied = cli("apply " + test::q(jobFile));
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
}

INSTANTIATE_TEST_SUITE_P(Timings, LibraryJobUncarriedTiming, ::testing::ValuesIn(kUncarriedTimings), test::LabelName{});

namespace {

/// A tempo value a set can store that is no tempo, and how the refusal spells it.
struct UnreadableTempoCase {
    const char* label;
    const char* stored;
};

void PrintTo(const UnreadableTempoCase& c, std::ostream* os) { *os << c.label; }

const UnreadableTempoCase kUnreadableTempos[] = {
    {"infinity", "inf"}, {"minus infinity", "-inf"}, {"not a number", "nan"}, {"NaN in capitals", "NaN"}, {"past every double", "1e400"},
};

}  // namespace

class LibraryJobUnreadableTempo : public LibraryJobCommand, public ::testing::WithParamInterface<UnreadableTempoCase> {};

// "inf" was refused for a draft key it left empty, "nan" was dropped without a word: both are a
// tempo point the set holds and no job can, named with its place and its value.
TEST_P(LibraryJobUnreadableTempo, IsRefusedNamingThePointAndItsValue)
{
    {
        ALSDocument document = ALSDocument::load(set);
        const pugi::xml_node parameter = document.xml().select_node("//MainTrack/DeviceChain/Mixer/Tempo").node();
        ASSERT_TRUE(parameter);
        const pugi::xml_node events = XMLElement::elementAtPath(liveset::envelopeAimedAt(document.liveSet(), parameter), "Automation/Events");
        ASSERT_TRUE(events);
        ASSERT_GE(XMLElement::childrenNamed(events, "FloatEvent").size(), 2u) << "the built song has a tempo change to mark";
        const pugi::xml_node second = XMLElement::childrenNamed(events, "FloatEvent")[1];
        XMLElement::setAttributeValue(second, "Time", "4");
        XMLElement::setAttributeValue(second, "Value", GetParam().stored);
        document.write(set);
    }
    const auto job = cli("library job " + test::q(set));
    EXPECT_EQ(job.exitCode, 1);
    EXPECT_TRUE(job.out.empty()) << job.out;
    EXPECT_NE(job.err.find(set.string()), std::string::npos) << job.err;
    EXPECT_NE(job.err.find("(tempo point 2, at beat 4, has the value \"" + std::string(GetParam().stored) + "\", which is no tempo)"),
              std::string::npos)
        << job.err;
}

INSTANTIATE_TEST_SUITE_P(Values, LibraryJobUnreadableTempo, ::testing::ValuesIn(kUnreadableTempos), test::LabelName{});

}  // namespace selvy
