#include "songbuild/DownloadBuild.h"
#include "support/BeatLiterals.h"
#include "songbuild/BuildFixtures.h"
#include "support/LiveAccepts.h"
#include "songbuild/SongBuilder.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Regex.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/PackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace selvy {

namespace fs = std::filesystem;
using liveset::TimedName;
using Names = std::vector<std::string>;

using selvy::music::operator""_beat;

namespace {

songbuild::DownloadBuild jobFor(const fixtures::Download& download, const fs::path& library)
{
    songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, library);
    job.settings.clickOutput = songbuild::AudioOutput::externalMono(3);
    job.settings.guideOutput = songbuild::AudioOutput::externalMono(4);
    return job;
}

}  // namespace

TEST(DownloadTiming, TheSongEndsOnTheNearestBarLine)
{
    // One tempo of 120 and 190.4 s of audio: beat 380.8, so bar line 380; the tempo stays.
    const songbuild::DownloadTiming plain = songbuild::fitDownloadTiming({{0, 120}}, {}, 120, 190.4, std::nullopt);
    EXPECT_EQ(plain.songEndBeat, 380);
    EXPECT_EQ(plain.tempo, (std::vector<TempoMap::Point>{{0, 120}}));
    EXPECT_EQ(plain.clickEndBeat, 380);

    // (0, 120), (200, 118) with the audio ending at beat 401.5: the last tempo is fitted so
    // that the audio ends on beat 400.
    const double seconds = 100 + 201.5 / 118 * 60;
    const songbuild::DownloadTiming fitted = songbuild::fitDownloadTiming({{0, 120}, {200, 118}}, {}, 120, seconds, 60.0);
    EXPECT_EQ(fitted.songEndBeat, 400);
    EXPECT_EQ(fitted.tempo.back().bpm, std::round(200 / (seconds - 100) * 60 * 100) / 100);
    EXPECT_EQ(fitted.clickEndBeat, 121);

    // A closing tempo of 40 in a 120 song: a point after the click's end carries the rest.
    const songbuild::DownloadTiming slowEnd = songbuild::fitDownloadTiming({{0, 120}, {100, 40}}, {}, 120, 70, 49.9);
    ASSERT_EQ(slowEnd.tempo.size(), 3u);
    EXPECT_EQ(slowEnd.tempo[2].beat, 100);
    EXPECT_EQ(slowEnd.songEndBeat, std::round((120 * 20 / 60.0 + 100) / 4) * 4);

    // No audio or no tempo: the end is 0 and nothing is fitted.
    EXPECT_EQ(songbuild::fitDownloadTiming({}, {}, 0, 100, std::nullopt).songEndBeat, 0);
    EXPECT_EQ(songbuild::fitDownloadTiming({}, {}, 120, 0, std::nullopt).tempo, (std::vector<TempoMap::Point>{{0, 120}}));
}

TEST(DownloadTiming, OnlyAClosingRitardandoMakesTheTempoWaitForTheClickStem)
{
    // A build starts the guide analysis with the tempo fitted before the click stem's end is
    // known; that tempo must be the final one whenever the song does not end far slower.
    struct Case {
        std::vector<TempoMap::Point> tempo;
        double seconds;
    };
    const std::vector<Case> steady = {{{}, 95}, {{{0, 120}}, 190.4}, {{{0, 120}, {200, 118}}, 202.4},
                                      {{{0, 90}, {64, 140}, {128, 100}}, 150}, {{{0, 120}, {100, 90}}, 70}};
    for (const Case& c : steady)
        for (const double clickEnd : {1.0, 49.9, 120.0, 500.0})
            EXPECT_EQ(songbuild::fitDownloadTiming(c.tempo, {}, 120, c.seconds, clickEnd).tempo,
                      songbuild::fitDownloadTiming(c.tempo, {}, 120, c.seconds, std::nullopt).tempo)
                << c.tempo.size() << " tempo points, click ending at " << clickEnd << " s";
    // Ending at 40 in a 120 song: where the click stops decides where the slow tempo starts.
    EXPECT_NE(songbuild::fitDownloadTiming({{0, 120}, {100, 40}}, {}, 120, 70, 49.9).tempo,
              songbuild::fitDownloadTiming({{0, 120}, {100, 40}}, {}, 120, 70, std::nullopt).tempo);
}

TEST(DownloadBuild, BuildsTheSongFolderAndAFilledSetFromADownload)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    fixtures::DownloadSpec spec;
    spec.seconds = 12;  // 72 bpm for 4 beats, then 96 bpm: the audio ends near beat 17.9
    const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
    songbuild::DownloadBuild job = jobFor(download, dir / "Library");
    job.guideCues = {{"VERSE", 8, std::nullopt}};
    job.settings.oscCommand = "  /setlist/next \n";
    songbuild::BuildServices services;
    services.userLibrary = library.library();

    const fs::path set = songbuild::buildFromMultiTracks(job, services);
    const fs::path song = dir / "Library" / "Fixture Song - Test Band | Ab | 72 BPM | 4:4";
    EXPECT_EQ(set, song / "Fixture Song - TB.als");
    ASSERT_TRUE(fs::exists(set));
    std::set<std::string> stems;
    for (const auto& entry : fs::directory_iterator(song / "_MultiTracks")) stems.insert(entry.path().filename().string());
    EXPECT_EQ(stems, (std::set<std::string>{"Click - Fixture Song - TB.wav", "Guide - Fixture Song - TB.wav", "Drums - Fixture Song - TB.m4a",
                                            "Keys - Fixture Song - TB.m4a", "Bass - Fixture Song - TB.m4a", "Pad - Fixture Song - TB.wav"}));
    EXPECT_TRUE(fs::is_directory(song / "Ableton Project Info"));

    const ALSDocument doc = ALSDocument::load(set);
    const pugi::xml_node root = doc.root();
    const Names names = test::topLevelNames(doc);
    const auto group = std::find(names.begin(), names.end(), "Fixture Song - TB");
    ASSERT_NE(group, names.end());
    EXPECT_EQ(Names(group + 1, group + 5), (Names{"Drums [noshift]", "Keys", "Bass", "Pad"}))
        << "the download's click and guide stems are left out; drums keep their timing";
    for (const char* lane : {"+JUMPGUIDE", "+GUIDE +OSC"})
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(lane); }), 0) << lane;

    EXPECT_FALSE(liveset::clipsOnTrack(root, "TEMPO").empty());
    EXPECT_EQ(liveset::clipsOnTrack(root, "TIME SIG"), (std::vector<TimedName>{{0_beat, "4/4"}, {8_beat, "6/8"}}));
    const auto click = liveset::clipsOnTrack(root, "CLICK");
    ASSERT_EQ(click.size(), 2u);
    EXPECT_EQ(click[0], (TimedName{0_beat, "4/4 Acc"}));
    EXPECT_EQ(liveset::clipsOnTrack(root, "SECTIONS +CC").front(), (TimedName{0_beat, "INTRO"}));
    const std::vector<TimedName> locators = liveset::locatorList(root);
    ASSERT_GE(locators.size(), 3u);
    EXPECT_EQ(locators.front().name.rfind("Fixture Song {", 0), 0u) << locators.front().name;
    EXPECT_EQ(locators[1], (TimedName{4_beat, "> VERSE"}));
    EXPECT_EQ(locators.back(), (TimedName{17_beat, "SONG END"})) << "the bar line nearest the end of the audio";
    EXPECT_EQ(liveset::clipsOnTrack(root, "+GUIDE").front(), (TimedName{8_beat, "VERSE"}));
    EXPECT_EQ(liveset::clipsOnTrack(root, "OSC Commands +OSC"), (std::vector<TimedName>{{0_beat, "/setlist/next"}}));
    test::expectLive12Opens(set);
}

TEST(DownloadBuild, SwitchedOffControlTracksAreRemovedAndDownloadStemsKept)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    songbuild::DownloadBuild job = jobFor(download, dir / "Library");
    job.settings.controls.click = false;
    job.settings.controls.guide = false;
    job.settings.controls.osc = false;
    job.settings.controls.songTitle = false;
    job.settings.clickStem = songbuild::StemKeep::playing;
    job.settings.guideStem = songbuild::StemKeep::muted;
    job.settings.returnBuses = {{"TRACKS +G:TRACKS", songbuild::AudioOutput::externalStereo(5)}};
    songbuild::BuildServices services;
    services.userLibrary = library.library();

    const ALSDocument doc = ALSDocument::load(songbuild::buildFromMultiTracks(job, services));
    const Names names = test::topLevelNames(doc);
    for (const char* gone : {"CLICK", "+GUIDE", "+LOOPGUIDE", "OSC Commands +OSC", "SONG TITLE"})
        EXPECT_EQ(std::find(names.begin(), names.end(), gone), names.end()) << gone;
    const auto group = std::find(names.begin(), names.end(), "Fixture Song - TB");
    ASSERT_NE(group, names.end());
    EXPECT_EQ(Names(group + 1, group + 3), (Names{"Click", "Guide"}));
}

TEST(DownloadBuild, AFailedBuildLeavesTheEarlierSetAlone)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    songbuild::DownloadBuild job = jobFor(download, dir / "Library");
    songbuild::BuildServices services;
    services.userLibrary = library.library();
    const fs::path set = songbuild::buildFromMultiTracks(job, services);
    const std::string before = test::readBytes(set);

    // A template without a CLICK track fails the next build after the folders exist.
    std::string xml = test::gunzipFile(job.settings.templateSet);
    const std::string click = "<EffectiveName Value=\"CLICK\"";
    xml.replace(xml.find(click), click.size(), "<EffectiveName Value=\"KLICK\"");
    ALSDocument::parse(xml, "template").write(dir / "Broken.als");
    job.settings.templateSet = dir / "Broken.als";
    try {
        songbuild::buildFromMultiTracks(job, services);
        FAIL() << "no error";
    } catch (const liveset::BuildError& error) {
        EXPECT_STREQ(error.what(), "Template track \u201CCLICK\u201D not found.");
    }
    EXPECT_EQ(test::readBytes(set), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(set.parent_path()), fs::directory_iterator()), 3) << "set, stems, project info";
}

}  // namespace selvy
