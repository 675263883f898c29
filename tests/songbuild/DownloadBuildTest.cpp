#include "songbuild/DownloadBuild.h"
#include "support/BeatLiterals.h"
#include "songbuild/BuildFixtures.h"
#include "support/LiveAccepts.h"
#include "songbuild/SongBuilder.h"
#include "cues/ClickTempoMapper.h"
#include "racks/TimingChecks.h"
#include "liveset/TempoAutomation.h"
#include "liveset/ALSDocument.h"
#include "support/ParamNames.h"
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
#include "support/TimingPrinters.h"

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

    // (0, 120), (200, 118) with the audio ending at beat 401.5: the song ends on beat 400 and
    // the stems keep the tempo they were recorded in.
    const double seconds = 100 + 201.5 / 118 * 60;
    const songbuild::DownloadTiming fitted = songbuild::fitDownloadTiming({{0, 120}, {200, 118}}, {}, 120, seconds, 60.0);
    EXPECT_EQ(fitted.songEndBeat, 400);
    EXPECT_EQ(fitted.tempo, (std::vector<TempoMap::Point>{{0, 120}, {200, 118}}));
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

// The stems play unwarped over the built set's tempo, so the set keeps the download's tempo
// and meters to the beat: the generated click then falls on every recorded click hit.
struct DownloadTempoCase {
    std::string label;
    std::vector<MultiTracksImporter::TimedValue> tempo;      ///< as stored in the download
    std::vector<std::pair<double, int64_t>> meter;           ///< as stored in the download
    double bpm;                                              ///< the song's naming tempo
    double seconds;                                          ///< the stems' length; the audio ends off a bar line
};

void PrintTo(const DownloadTempoCase& c, std::ostream* os) { *os << c.label; }

class DownloadTempo : public ::testing::TestWithParam<DownloadTempoCase> {};

TEST_P(DownloadTempo, TheBuiltSetPlaysTheDownloadsTempoAndMetersUnderItsStems)
{
    const DownloadTempoCase& c = GetParam();
    test::TemporaryLibrary library;
    test::TempDir dir;
    fixtures::DownloadSpec spec;
    spec.tempoEvents = c.tempo;
    spec.meterEvents = c.meter;
    spec.seconds = c.seconds;
    const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
    songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, dir / "Library", c.bpm);
    songbuild::BuildServices services;
    services.userLibrary = library.library();
    const fs::path set = songbuild::buildFromMultiTracks(job, services);

    const ALSDocument source = ALSDocument::load(download.set);
    const ALSDocument built = ALSDocument::load(set);
    const std::vector<TempoMap::Point> tempo = liveset::tempoEvents(built.root());
    EXPECT_EQ(tempo, liveset::tempoEvents(source.root()));
    EXPECT_EQ(liveset::timeSignatureEvents(built.root()), liveset::timeSignatureEvents(source.root()));

    // Every hit of the download's recorded click lands on a whole beat of the built set.
    const std::vector<double> hits = ClickTempoMapper::analyze(download.stems / "Click.wav", ClickTempoMapper::Subdivision::quarter).onsets;
    ASSERT_GE(hits.size(), 8u);
    for (const double at : hits) {
        const double beat = liveset::beatAtSeconds(tempo, at);
        EXPECT_NEAR(beat, std::round(beat), 0.02) << "the click hit at " << at << " s";
    }

    // The song still ends on a bar line, the one nearest the audio's end.
    const std::vector<TimedName> locators = liveset::locatorList(built.root());
    ASSERT_FALSE(locators.empty());
    EXPECT_EQ(locators.back().name, "SONG END");
    const double audioEnd = liveset::beatAtSeconds(tempo, c.seconds);
    EXPECT_DOUBLE_EQ(locators.back().beat.beats(), racks::nearestBarLine(liveset::timeSignatureEvents(source.root()), audioEnd));
    EXPECT_NE(locators.back().beat.beats(), audioEnd);
    test::expectLive12Opens(set);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadTempo,
    ::testing::Values(
        // 72 for 4 beats, then 96: the audio ends at beat 17.9, the song on bar line 16.
        DownloadTempoCase{"one tempo change", {{-63072000, 72}, {4, 96}}, {{-63072000, 201}}, 72, 12},
        // The audio ends at beat 23.6, short of the bar line 24.
        DownloadTempoCase{"84 then 100 then 92", {{-63072000, 84}, {8, 100}, {16, 92}}, {{-63072000, 201}}, 84, 15.5},
        // 6/8 bars of 3 beats from beat 8: the end at beat 17.9 is nearest bar line 17.
        DownloadTempoCase{"4/4 turning 6/8", {{-63072000, 72}, {4, 96}}, {{-63072000, 201}, {8, 302}}, 72, 12},
        // A change on the third beat of the second bar; the audio ends at beat 16.6.
        DownloadTempoCase{"a tempo change off the bar", {{-63072000, 90}, {6, 120}}, {{-63072000, 201}}, 90, 9.3},
        // Slowing to 80 near the end; the audio runs 1.5 beats past the last bar line.
        DownloadTempoCase{"a slower ending off the bar", {{-63072000, 100}, {12, 80}}, {{-63072000, 201}}, 100, 11.325}),
    test::LabelName{});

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
