// `kestrova routing`: the app's places read from its settings, and a place's returns and
// routing put on a built song.
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/CliRun.h"
#include "support/ApplyDrafts.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;

namespace {

class RoutingCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(userLibrary);
        for (const char* stem : {"Bass", "Keys 1", "Pads"}) test::writeTone(dir / "Stems" / "Evening" / (std::string(stem) + ".wav"));
        const auto built = cli("build " + test::q(dir / "Stems" / "Evening") + " --library " + test::q(dir / "Library") + " --bpm 100");
        ASSERT_EQ(built.exitCode, 0) << built.err;
        set = nlohmann::json::parse(built.out)["set"].get<std::string>();

        // Two places as the app stores them: Church sends keys and pads to its KEYS return.
        const nlohmann::json main{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F01"}, {"name", "Main"},
                                  {"returns", {{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F02"}, {"name", "TRACKS +G:TRACKS"}, {"outputCode", 1005}}}},
                                  {"rules", nlohmann::json::array()}};
        const nlohmann::json church{
            {"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F03"}, {"name", "Church"},
            {"returns", {{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F04"}, {"name", "TRACKS +G:TRACKS"}, {"outputCode", 1005}},
                         {{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F05"}, {"name", "KEYS"}, {"outputCode", 1003}}}},
            {"rules", {{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F06"}, {"pattern", "KEYS _"}, {"replacement", "keys"}},
                       {{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F07"}, {"pattern", "PADS"}, {"replacement", "KEYS"}}}}};
        settings = dir / ".config" / "Kestrova12" / "defaults.json";
        test::writeBytes(settings, nlohmann::json{{"ks12.returnPlaces", nlohmann::json::array({main, church}).dump()},
                                                  {"ks12.activeReturnPlace", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F01"}}
                                       .dump());
    }

    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova(arguments + " --user-library " + test::q(userLibrary),
                              "HOME=" + test::q(dir.path()) + " XDG_CONFIG_HOME=" + test::q(dir / ".config") + " ");
    }

    test::TempDir dir;
    fs::path userLibrary = dir / "User Library";
    fs::path settings;
    fs::path set;
};

}  // namespace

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
    EXPECT_EQ(printed["routing"], (nlohmann::json{{"Bass", "TRACKS +G:TRACKS"}, {"Keys 1", "KEYS"}, {"Pads", "KEYS"}}));
    EXPECT_EQ(printed["returns"].size(), 2u);
    EXPECT_EQ(printed["setWritten"], true);
    EXPECT_EQ(printed["backupMade"], true);
    EXPECT_EQ(test::readBytes(SongBackup::url(set)), original);

    const auto checked = test::kestrova("set check " + test::q(set) + " --live 12");
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;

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
    EXPECT_NE(std::find(clips.begin(), clips.end(), "CHORUS {full band}"), clips.end()) << "the note lands on its section's clip";
    // The built song keeps one return track: Pads, sent to the second return, plays straight
    // out of that return's output, the pair 3/4.
    EXPECT_EQ(padsOutput, "AudioOut/External/S1");
}

}  // namespace selvy
