// `kestrova routing`: the app's places read from its settings, and a place's returns and
// routing put on a built song.
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/ApplyDrafts.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;

namespace {

// Runs the program's commands against a scratch home folder and checks what they print and what
// they leave in the set file. SetUp builds one song and stores two places, Main (active) and
// Church; the tests then apply a place, apply an edited draft, or make Church active and convert a
// fresh song. Results are checked twice over: in the printed JSON, and in the set itself, reloaded
// through the helpers below or compared byte for byte. The order matters: the original bytes or
// routing must be read before the command that may change them, and a new active place must be
// stored before the conversion meant to use it.
class RoutingCommand : public ::testing::Test {
protected:
    // The song is built before the settings file exists, so no stored place can shape it and a
    // place's routing reaches it only through a later command. An ASSERT that fails here ends the
    // setup and keeps the test body from running on a missing set.
    void SetUp() override
    {
        fs::create_directories(userLibrary);
        // The names are picked against Church's rules below: "Keys 1" meets "KEYS _", "Pads" meets
        // "PADS" in another case, and "Bass" meets neither, so it shows where a track without a
        // rule goes.
        for (const char* stem : {"Bass", "Keys 1", "Pads"}) test::writeTone(dir / "Stems" / "Evening" / (std::string(stem) + ".wav"));
        const auto built = cli("build " + test::q(dir / "Stems" / "Evening") + " --library " + test::q(dir / "Library") + " --bpm 100");
        ASSERT_EQ(built.exitCode, 0) << built.err;
        // The set's path is taken from the build's own output, so the tests don't depend on how
        // the library names its folders.
        set = nlohmann::json::parse(built.out)["set"].get<std::string>();

        // Two places as the app stores them: Church sends keys and pads to its KEYS return.
        const nlohmann::json main{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F01"}, {"name", "Main"},
                                  {"returns", {{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F02"}, {"name", "TRACKS +G:TRACKS"}, {"outputCode", 1005}}}},
                                  {"rules", nlohmann::json::array()}};
        // The first rule's replacement is "keys" while the return is called "KEYS": the tests that
        // expect Keys 1 on that return also prove that case is ignored when a replacement is
        // matched to a return.
        const nlohmann::json church{
            {"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F03"}, {"name", "Church"},
            {"returns", {{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F04"}, {"name", "TRACKS +G:TRACKS"}, {"outputCode", 1005}},
                         {{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F05"}, {"name", "KEYS"}, {"outputCode", 1003}}}},
            {"rules", {{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F06"}, {"pattern", "KEYS _"}, {"replacement", "keys"}},
                       {{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F07"}, {"pattern", "PADS"}, {"replacement", "KEYS"}}}}};
        settings = dir / ".config" / "Kestrova12" / "defaults.json";
        // The list of places is JSON text held as a string inside the outer JSON, hence the inner
        // dump(); storing it as a plain array would be another format. The active place is stored
        // by id, not by name.
        test::writeBytes(settings, nlohmann::json{{"ks12.returnPlaces", nlohmann::json::array({main, church}).dump()},
                                                  {"ks12.activeReturnPlace", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F01"}}
                                       .dump());
    }

    // HOME and XDG_CONFIG_HOME both point into the scratch folder, so the command reads the
    // settings written by SetUp and not those of whoever runs the tests. The arguments are joined
    // into one command line as they are, so callers must quote paths with test::q; "User Library"
    // and "Keys 1.wav" contain blanks.
    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova(arguments + " --user-library " + test::q(userLibrary),
                              "HOME=" + test::q(dir.path()) + " XDG_CONFIG_HOME=" + test::q(dir / ".config") + " ");
    }

    // Must stay declared before userLibrary, whose initializer uses it: members are initialized in
    // declaration order.
    test::TempDir dir;
    fs::path userLibrary = dir / "User Library";
    fs::path settings;
    fs::path set;
};

/// The names of the set's return tracks, in order.
std::vector<std::string> returnTrackNames(const fs::path& set)
{
    // Loads the file anew on each call, so the names are those on disk after the last command and
    // not a stale copy.
    const ALSDocument document = ALSDocument::load(set);
    std::vector<std::string> names;
    for (pugi::xml_node track : XMLElement::descendantsNamed(document.root(), "ReturnTrack"))
        names.push_back(XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""));
    return names;
}

/// Where the audio track of that name plays: its output target and its send levels in order.
std::pair<std::string, std::vector<std::string>> routingOf(const fs::path& set, const std::string& name)
{
    const ALSDocument document = ALSDocument::load(set);
    for (pugi::xml_node track : XMLElement::descendantsNamed(document.root(), "AudioTrack")) {
        // A track without a name compares unequal and is passed over; the first track with the
        // name decides.
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") != name) continue;
        std::vector<std::string> levels;
        for (pugi::xml_node holder : XMLElement::descendantsNamed(track, "TrackSendHolder"))
            levels.push_back(XMLElement::valueAtPath(holder, "Send/Manual").value_or("?"));
        // Levels stand in the order of the send holders, which the tests match to the order of the
        // returns: with returns TRACKS and KEYS, {kOff, "1"} means silent to TRACKS and full to
        // KEYS. A holder without a value adds "?" so that later levels keep their position.
        return {XMLElement::valueAtPath(track, "DeviceChain/AudioOutputRouting/Target").value_or(""), levels};
    }
    // No such track gives an empty output and no levels, which equals none of the routings
    // expected below, so a missing track fails the comparison.
    return {};
}

// The level expected on a send that carries nothing. Levels are compared as text, so this must
// match the set's spelling digit for digit.
constexpr const char* kOff = "0.0003162277571";
using Routing = std::pair<std::string, std::vector<std::string>>;

/// Every track's name, output and send levels, in set order.
std::vector<std::pair<std::string, Routing>> everyTracksRouting(const fs::path& set)
{
    const ALSDocument document = ALSDocument::load(set);
    std::vector<std::pair<std::string, Routing>> tracks;
    // Takes the children of the track list whatever their element name, where routingOf sees audio
    // tracks only, so a change to another kind of track shows up too. Sends are read from the
    // mixer alone.
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::elementAtPath(document.root(), "LiveSet/Tracks"))) {
        std::vector<std::string> levels;
        for (pugi::xml_node holder : XMLElement::descendantsNamed(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends"), "TrackSendHolder"))
            levels.push_back(XMLElement::valueAtPath(holder, "Send/Manual").value_or("?"));
        tracks.push_back({XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""),
                          {XMLElement::valueAtPath(track, "DeviceChain/AudioOutputRouting/Target").value_or(""), levels}});
    }
    return tracks;
}

}  // namespace

// The active place is stored as an id but printed by name. The whole-object comparisons also pin
// what is left out: an id printed with a return or a rule would fail them. A rule's "replacement"
// is printed as "return", in its stored spelling "keys".
TEST_F(RoutingCommand, ListsThePlacesWithTheirReturnsRulesAndTheActiveOne)
{
    const auto run = cli("routing places");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto printed = nlohmann::json::parse(run.out);
    EXPECT_EQ(printed["active"], "Main");
    ASSERT_EQ(printed["places"].size(), 2u);
    EXPECT_EQ(printed["places"][1]["name"], "Church");
    EXPECT_EQ(printed["places"][1]["active"], false);
    EXPECT_EQ(printed["places"][1]["returns"][1], (nlohmann::json{{"name", "KEYS"}, {"outputCode", 1003}, {"label", "Ext. Out 3/4"}}));
    EXPECT_EQ(printed["places"][1]["rules"][0], (nlohmann::json{{"pattern", "KEYS _"}, {"return", "keys"}}));
}

// Three runs on one set, in an order that matters: the dry run must leave the original for the
// first real run to back up, and the second real run needs the routing already in place to prove
// that nothing is written again.
TEST_F(RoutingCommand, PutsThePlacesRoutingOnTheSongOnceBehindItsBackup)
{
    const std::string original = test::readBytes(set);
    const std::string storedSettings = test::readBytes(settings);

    auto dry = cli("routing apply " + test::q(set) + " --place church --dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(nlohmann::json::parse(dry.out)["setWritten"], false);
    EXPECT_EQ(test::readBytes(set), original) << "a dry run writes nothing";
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));

    auto first = cli("routing apply " + test::q(set) + " --place church");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto printed = nlohmann::json::parse(first.out);
    EXPECT_EQ(printed["place"], "Church");
    // Keys 1 goes by "KEYS _" and Pads by "PADS", both to KEYS; Bass meets no rule and lands on
    // the place's first return.
    EXPECT_EQ(printed["routing"], (nlohmann::json{{"Bass", "TRACKS +G:TRACKS"}, {"Keys 1", "KEYS"}, {"Pads", "KEYS"}}));
    EXPECT_EQ(printed["returns"].size(), 2u);
    EXPECT_EQ(printed["setWritten"], true);
    EXPECT_EQ(printed["backupMade"], true);
    EXPECT_EQ(test::readBytes(SongBackup::url(set)), original);

    const auto checked = test::kestrova("set check " + test::q(set) + " --live 12");
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    // Both of the place's returns are in the set, the keys and pads sent to the second.
    EXPECT_EQ(returnTrackNames(set), (std::vector<std::string>{"TRACKS +G:TRACKS", "KEYS"}));
    // "AudioOut/None" means the track has no direct output and is heard only through its sends; a
    // direct output as well would double the sound.
    EXPECT_EQ(routingOf(set, "Keys 1"), (Routing{"AudioOut/None", {kOff, "1"}}));
    EXPECT_EQ(routingOf(set, "Bass"), (Routing{"AudioOut/None", {"1", kOff}}));
    test::expectLiveAccepts(set);

    const std::string applied = test::readBytes(set);
    auto second = cli("routing apply " + test::q(set) + " --place Church");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    printed = nlohmann::json::parse(second.out);
    EXPECT_EQ(printed["setWritten"], false);
    EXPECT_EQ(printed["backupMade"], false);
    EXPECT_EQ(test::readBytes(set), applied) << "the same place again writes nothing";
    EXPECT_EQ(test::readBytes(settings), storedSettings) << "the places are read, never written";
}

TEST_F(RoutingCommand, ABackupThatIsALinkToTheSetIsSetAsideAndARealOneMadeAndSaidToBe)
{
    const std::string original = test::readBytes(set);
    // The link's target is a bare file name, resolved from the link's own folder, so it leads to
    // the set only because the backup stands beside it. Had the link been accepted as a backup,
    // reading it after the write would give the changed set and the original would be lost.
    fs::create_symlink(set.filename(), SongBackup::url(set));
    const auto run = cli("routing apply " + test::q(set) + " --place church");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto printed = nlohmann::json::parse(run.out);
    EXPECT_EQ(printed["setWritten"], true);
    EXPECT_EQ(printed["backupMade"], true);
    EXPECT_FALSE(fs::is_symlink(SongBackup::url(set)));
    EXPECT_TRUE(test::readBytes(SongBackup::url(set)) == original) << "the set as it was lives on";
    EXPECT_EQ(SongBackup::setAsideCopies(set).size(), 1u);
}

// Both failures exit with 1 and must name their cause: the place asked for along with the known
// ones in stored order, or the path of the file that can't be read. Neither may touch the set, and
// the damaged one must not gain a backup.
TEST_F(RoutingCommand, AnUnknownPlaceOrADamagedSetWritesNothing)
{
    const std::string original = test::readBytes(set);
    const auto unknown = cli("routing apply " + test::q(set) + " --place Club");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("\u201cClub\u201d"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("\u201cMain\u201d, \u201cChurch\u201d"), std::string::npos) << unknown.err;
    EXPECT_EQ(test::readBytes(set), original);

    const fs::path damaged = dir / "Damaged.als";
    test::writeBytes(damaged, "not a set");
    const auto broken = cli("routing apply " + test::q(damaged));
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find(damaged.string()), std::string::npos) << broken.err;
    EXPECT_EQ(test::readBytes(damaged), "not a set");
    EXPECT_FALSE(fs::exists(SongBackup::url(damaged)));
}

TEST_F(RoutingCommand, TheTracksTabsReturnsAndSectionNotesReachTheSetThroughApply)
{
    // The draft as the Tracks and Section Notes tabs leave it: Pads sent to "low" (the LOW return
    // in another case) and a note on the second section only.
    nlohmann::json draft = test::editDraft(set, {{0, "Intro", "", ""}, {8, "Chorus", "full band", ""}});
    // update() replaces these top-level keys and keeps the rest of the draft. Only Pads is given a
    // return; Bass has no entry and is expected on the first one.
    draft.update({{"stems", {"Bass", "Keys 1", "Pads"}},
                  {"returns", {{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F11"}, {"name", "TRACKS +G:TRACKS"}, {"outputCode", 1005}},
                               {{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F12"}, {"name", "LOW"}, {"outputCode", 1003}}}},
                  {"trackReturns", {{"Pads", "low"}}}});
    const fs::path job = dir / "job.json";
    test::writeBytes(job, draft.dump());
    const auto applied = cli("apply " + test::q(job));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;

    const ALSDocument document = ALSDocument::load(set);
    std::vector<std::string> clips;
    std::string padsOutput;
    for (pugi::xml_node track : XMLElement::descendantsNamed(document.root(), "AudioTrack")) {
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") != "Pads") continue;
        padsOutput = XMLElement::valueAtPath(track, "DeviceChain/AudioOutputRouting/Target").value_or("");
    }
    for (pugi::xml_node clip : XMLElement::descendantsNamed(document.root(), "MidiClip"))
        if (auto name = XMLElement::valueAtPath(clip, "Name")) clips.push_back(*name);
    // The clip's name joins the section's name in capitals with its note in braces: "Chorus" and
    // "full band" give "CHORUS {full band}".
    EXPECT_NE(std::find(clips.begin(), clips.end(), "CHORUS {full band}"), clips.end()) << "the note lands on its section's clip";
    // The added return is a return track of the set: Pads plays through it alone.
    EXPECT_EQ(padsOutput, "AudioOut/None");
    EXPECT_EQ(returnTrackNames(set), (std::vector<std::string>{"TRACKS +G:TRACKS", "LOW"}));
    EXPECT_EQ(routingOf(set, "Pads"), (Routing{"AudioOut/None", {kOff, "1"}}));
    EXPECT_EQ(routingOf(set, "Bass"), (Routing{"AudioOut/None", {"1", kOff}}));
    test::expectLiveAccepts(set);

    // The song's card reads both returns back, and the Song Editor opens the song with them.
    const auto shown = cli("library show " + test::q(set));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json returns = nlohmann::json::parse(shown.out)["returns"];
    ASSERT_EQ(returns.size(), 2u) << returns.dump();
    EXPECT_EQ(returns[1]["name"], "LOW");
    EXPECT_EQ(returns[1]["output"], "Ext. Out 3/4");
    EXPECT_EQ(returns[1]["stems"], nlohmann::json({"Pads"}));
    const auto reopened = cli("library job " + test::q(set));
    ASSERT_EQ(reopened.exitCode, 0) << reopened.err;
    const nlohmann::json opened = nlohmann::json::parse(reopened.out);
    ASSERT_EQ(opened["returns"].size(), 2u);
    EXPECT_EQ(opened["returns"][1]["name"], "LOW");
    EXPECT_EQ(opened["returns"][1]["outputCode"], 1003);
    // The draft said "low"; the reopened song gives the return's own spelling, "LOW".
    EXPECT_EQ(opened["trackReturns"]["Pads"], "LOW");
}

TEST_F(RoutingCommand, ASongConvertedWithItsPlacesTwoReturnsHasBothAndItsCardReadsThemBack)
{
    // Church is the active place: a new song takes its TRACKS and KEYS returns, and its rules
    // send the keys and the pads to KEYS.
    nlohmann::json stored = nlohmann::json::parse(test::readBytes(settings));
    // Church's id. Only this key changes; the stored list of places stays as SetUp wrote it.
    stored["ks12.activeReturnPlace"] = "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F03";
    test::writeBytes(settings, stored.dump());
    for (const char* stem : {"Bass", "Keys 1", "Pads"}) test::writeTone(dir / "Night" / "Harbor" / (std::string(stem) + ".wav"));
    // The command is given "Night", the folder above the song's own folder "Harbor", and writes to
    // a library apart from the one SetUp built into.
    const auto converted = cli("convert " + test::q(dir / "Night") + " --library " + test::q(dir / "Converted"));
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const fs::path built = nlohmann::json::parse(converted.out)["set"].get<std::string>();

    EXPECT_EQ(returnTrackNames(built), (std::vector<std::string>{"TRACKS +G:TRACKS", "KEYS"}));
    EXPECT_EQ(routingOf(built, "Keys 1"), (Routing{"AudioOut/None", {kOff, "1"}}));
    EXPECT_EQ(routingOf(built, "Pads"), (Routing{"AudioOut/None", {kOff, "1"}}));
    EXPECT_EQ(routingOf(built, "Bass"), (Routing{"AudioOut/None", {"1", kOff}}));
    test::expectLiveAccepts(built);

    const auto shown = cli("library show " + test::q(built));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json returns = nlohmann::json::parse(shown.out)["returns"];
    ASSERT_EQ(returns.size(), 2u) << returns.dump();
    EXPECT_EQ(returns[0]["name"], "TRACKS +G:TRACKS");
    EXPECT_EQ(returns[0]["stems"], nlohmann::json({"Bass"}));
    EXPECT_EQ(returns[1]["name"], "KEYS");
    EXPECT_EQ(returns[1]["output"], "Ext. Out 3/4");
    EXPECT_EQ(returns[1]["stems"], nlohmann::json({"Keys 1", "Pads"}));
}

// The routing read right after the conversion is the baseline; names, outputs, sends and track
// order must all equal it after each of the two later commands.
TEST_F(RoutingCommand, TheSongsOwnClickAndGuideSendNothingAndApplyAndRoutingApplyKeepEverySendTheBuildWrote)
{
    // Church is the active place, so the song is built with two returns; its own click and guide
    // recordings are kept, muted, as a new song keeps them.
    nlohmann::json stored = nlohmann::json::parse(test::readBytes(settings));
    stored["ks12.activeReturnPlace"] = "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F03";
    test::writeBytes(settings, stored.dump());
    for (const char* stem : {"Bass", "Click", "Guide", "Keys 1", "Pads"}) test::writeTone(dir / "Night" / "Harbor" / (std::string(stem) + ".wav"));
    const auto converted = cli("convert " + test::q(dir / "Night") + " --library " + test::q(dir / "Converted"));
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const fs::path built = nlohmann::json::parse(converted.out)["set"].get<std::string>();
    const auto asBuilt = everyTracksRouting(built);
    test::expectLiveAccepts(built);

    // The click and guide recordings play to their own outputs, never into a return.
    for (const char* control : {"Click", "Guide"}) {
        const Routing routing = routingOf(built, control);
        // This check also catches a missing track: routingOf would return an empty output, which
        // the next check alone would let pass.
        EXPECT_EQ(routing.second, (std::vector<std::string>{kOff, kOff})) << control;
        EXPECT_NE(routing.first, "AudioOut/None") << control << " keeps an output of its own";
    }
    EXPECT_EQ(routingOf(built, "Keys 1"), (Routing{"AudioOut/None", {kOff, "1"}}));

    // Bass muted on the Tracks tab and applied, then the same place put on the song again:
    // every track keeps the output and sends the build gave it.
    const auto opened = cli("library job " + test::q(built));
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    nlohmann::json draft = nlohmann::json::parse(opened.out);
    draft["mutedStems"] = {"Bass"};
    test::writeBytes(dir / "job.json", draft.dump());
    const auto applied = cli("apply " + test::q(dir / "job.json"));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    // Muting Bass must really rewrite the set; otherwise the comparison below would hold without
    // testing anything.
    ASSERT_EQ(nlohmann::json::parse(applied.out)["setWritten"], true) << applied.out;
    EXPECT_EQ(everyTracksRouting(built), asBuilt) << "Apply changes";
    const auto routed = cli("routing apply " + test::q(built) + " --place Church");
    ASSERT_EQ(routed.exitCode, 0) << routed.err;
    EXPECT_EQ(nlohmann::json::parse(routed.out)["setWritten"], false) << routed.out;
    EXPECT_EQ(everyTracksRouting(built), asBuilt) << "routing apply";
    test::expectLiveAccepts(built);
}

}  // namespace selvy
