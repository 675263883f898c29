/*
 * Runs whole builds, from a download or from a plain stem folder, into a library inside a
 * temporary directory and judges them by what is on disk afterwards. The successful builds are
 * loaded again from the written set, and their tracks, clips, locators, meter and tempo are
 * compared with beats worked out from the job. The failing builds must throw and leave no set file
 * behind. Input audio and sets have to be written before the build call, as the build reads them
 * from disk.
 */
#include "songbuild/DownloadBuild.h"
#include "support/BeatLiterals.h"
#include "songbuild/BuildFixtures.h"
#include "support/LiveAccepts.h"
#include "songbuild/FolderBuild.h"
#include "songbuild/SongBuilder.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Regex.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/PackFixtures.h"
#include "songbuild/BuildGuideAnalysis.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace selvy {

namespace fs = std::filesystem;
using liveset::TimedName;
using Names = std::vector<std::string>;

using selvy::music::operator""_beat;

namespace {

/// Every stem the set plays lies in the song's "_MultiTracks" and is found relative to the set.
void expectRelativeStems(const ALSDocument& doc, const fs::path& set)
{
    // The count keeps the check from passing on nothing: if no path began with "_MultiTracks/",
    // the loop would skip every node and report no failure.
    int stems = 0;
    for (const pugi::xpath_node& node : doc.root().select_nodes("//AudioTrack//SampleRef/FileRef/RelativePath")) {
        const std::string relative = node.node().attribute("Value").value();
        if (!relative.starts_with("_MultiTracks/")) continue;
        ++stems;
        EXPECT_TRUE(fs::exists(set.parent_path() / relative)) << relative;
    }
    EXPECT_GT(stems, 0);
}

std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

int setFilesBelow(const fs::path& folder)
{
    // A recursive iterator throws on a missing folder, and a failed build may have removed the
    // library altogether, so a missing folder counts as no sets.
    if (!fs::exists(folder)) return 0;
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.path().extension() == ".als";
    return count;
}

}  // namespace

// The widest case: meter change, sections, guide analysis, output routing and file names in one
// build. At 120 bpm a second is two beats, which turns the times in the audio into the beats
// expected below.
TEST(EndToEnd, ADownloadWithAnalysedGuideBuildsACompleteSet)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    fixtures::DownloadSpec spec;
    spec.seconds = 30.2;  // at 120 bpm the audio ends near beat 60.4: SONG END on bar line 60
    // An event far below beat 0 gives the value in force from the start. The built set reports it
    // at beat 0, as the tempo and meter checks below show.
    spec.tempoEvents = {{-63072000, 120}};
    spec.meterEvents = {{-63072000, 201}, {32, 200}};  // 4/4, then 3/4 at beat 32
    spec.locators = {{0, "Intro"}, {16, "Verse"}, {32, "Chorus"}};
    spec.stems = {{"Click.wav", fixtures::FixtureStem::Sound::clicks, 0}, {"Guide.wav", fixtures::FixtureStem::Sound::silence, 0},
                  {"Drums.m4a", fixtures::FixtureStem::Sound::tone, 110}, {"Keys.m4a", fixtures::FixtureStem::Sound::tone, 330},
                  {"Pad.wav", fixtures::FixtureStem::Sound::tone, 440}, {"Spare.wav", fixtures::FixtureStem::Sound::tone, 220}};
    const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
    // The guide voice: the two announcements, then "BUILD" twice, a second apart.
    fixtures::writeAudio(download.stems / "Guide.wav", fixtures::bursts(30.2, {6, 14, 20, 21}));
    // The reference recording for the word BUILD. The analyzer is given its path below, so the
    // file has to exist by the time the build runs.
    fixtures::writeAudio(dir / "Voice" / "BUILD.wav", fixtures::bursts(0.5, {0.1}));

    songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, dir / "Library", 120);
    // With these two controls off, the tracks "OSC Commands +OSC" and "+LOOPGUIDE" must be absent
    // from the result.
    job.settings.controls.osc = false;
    job.settings.controls.loopGuide = false;
    job.settings.clickOutput = songbuild::AudioOutput::externalMono(3);
    songbuild::BuildServices services;
    services.userLibrary = library.library();
    services.analyzeGuideStem = songbuild::guideStemAnalyzer({{"BUILD", dir / "Voice" / "BUILD.wav"}});

    const fs::path set = songbuild::buildFromMultiTracks(job, services);
    // The folder name joins title, artist, key, tempo and meter. The meter's slash becomes a
    // colon, since a slash would split the path. The set and the stems use the artist's initials
    // instead, "TB" for "Test Band".
    const fs::path song = dir / "Library" / "Fixture Song - Test Band | Ab | 120 BPM | 4:4";
    EXPECT_EQ(set, song / "Fixture Song - TB.als");
    EXPECT_EQ(filesIn(song / "_MultiTracks"),
              (std::set<std::string>{"Click - Fixture Song - TB.wav", "Guide - Fixture Song - TB.wav", "Drums - Fixture Song - TB.m4a",
                                     "Keys - Fixture Song - TB.m4a", "Pad - Fixture Song - TB.wav",
                                     "Spare - Fixture Song - TB.wav"}));

    const ALSDocument doc = ALSDocument::load(set);
    const pugi::xml_node root = doc.root();
    const Names names = test::topLevelNames(doc);
    for (const char* gone : {"OSC Commands +OSC", "+LOOPGUIDE"}) EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
    const auto group = std::find(names.begin(), names.end(), "Fixture Song - TB");
    ASSERT_NE(group, names.end());
    // Click and guide do not follow the group as stems. The slice covers just the three names
    // after the group, and the ASSERT before it keeps the iterator from being advanced from the
    // end.
    EXPECT_EQ(Names(group + 1, group + 4), (Names{"Drums [noshift]", "Keys", "Pad"}));
    // A name that is not found gives names.size(), which is larger than the group's index, so a
    // missing TEMPO track fails the comparison below too.
    const auto position = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(position("TEMPO"), position("Fixture Song - TB")) << "control tracks lead the stems";

    // The meter is kept in two places, as named clips on a track and as coded events in the set,
    // and both must change at beat 32.
    EXPECT_EQ(liveset::clipsOnTrack(root, "TIME SIG"), (std::vector<TimedName>{{0_beat, "4/4"}, {32_beat, "3/4"}}));
    EXPECT_EQ(liveset::timeSignatureEvents(root), (std::vector<liveset::TimeSignatureEvent>{{0, 201}, {32, 200}}));
    EXPECT_EQ(liveset::tempoEvents(root), (std::vector<TempoMap::Point>{{0, 120}}));
    EXPECT_FALSE(liveset::clipsOnTrack(root, "TEMPO").empty());
    const std::vector<TimedName> click = liveset::clipsOnTrack(root, "CLICK");
    ASSERT_EQ(click.size(), 2u);
    EXPECT_EQ(click[0], (TimedName{0_beat, "4/4 Acc"}));
    EXPECT_EQ(click[1].beat, 32_beat);
    EXPECT_EQ(liveset::clipsOnTrack(root, "SECTIONS +CC"), (std::vector<TimedName>{{0_beat, "INTRO"}, {16_beat, "VERSE"}, {32_beat, "CHORUS"}}));

    // Three sections give two section locators, because the title stands at beat 0 in place of the
    // intro. With SONG END that makes four.
    const std::vector<TimedName> locators = liveset::locatorList(root);
    ASSERT_EQ(locators.size(), 4u) << "the title takes the intro's place at the start";
    EXPECT_EQ(locators.front().name.rfind("Fixture Song {", 0), 0u) << locators.front().name;
    EXPECT_EQ(locators[1], (TimedName{16_beat, "> VERSE"}));
    EXPECT_EQ(locators[2], (TimedName{32_beat, "> CHORUS"}));
    // 30.2 s is beat 60.4. Bars of three beats from 32 have lines at 59 and 62, which are 1.4 and
    // 1.6 beats away, so 59 wins.
    EXPECT_EQ(locators.back(), (TimedName{59_beat, "SONG END"})) << "3/4 bars from beat 32: 59 is the bar line nearest beat 60.4";

    // The analysis placed each announcement a bar before its section and the heard BUILD once.
    const std::vector<TimedName> guide = liveset::clipsOnTrack(root, "+GUIDE");
    // The bursts at 6 and 14 s are beats 12 and 28, one 4/4 bar before the sections at 16 and 32.
    EXPECT_NE(std::find(guide.begin(), guide.end(), TimedName{12_beat, "VERSE"}), guide.end());
    EXPECT_NE(std::find(guide.begin(), guide.end(), TimedName{28_beat, "CHORUS"}), guide.end());
    // The bursts at 20 and 21 s are beats 40 and 42. Only the first becomes a BUILD clip, so a
    // repeat this close must not add a second.
    EXPECT_EQ(std::count_if(guide.begin(), guide.end(), [](const TimedName& clip) { return clip.name == "BUILD"; }), 1);
    EXPECT_NE(std::find(guide.begin(), guide.end(), TimedName{40_beat, "BUILD"}), guide.end());

    const pugi::xml_node clickRouting =
        XMLElement::firstChildNamed(XMLElement::firstChildNamed(liveset::requireTrack(doc.liveSet(), "CLICK"), "DeviceChain"), "AudioOutputRouting");
    // The job counts outputs from one and the set from zero, so externalMono(3) is written as M2.
    EXPECT_STREQ(XMLElement::firstChildNamed(clickRouting, "Target").attribute("Value").value(), "AudioOut/External/M2");

    expectRelativeStems(doc, set);
    test::expectLive12Opens(set);
}

// The build has to undo its own work on an error. The test never creates the Library folder
// itself, so the folder's absence at the end shows that the clean-up reached that far.
TEST(EndToEnd, AFailurePartWayLeavesNoSetInTheLibrary)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // A template without a TEMPO track fails after the song folder and stems exist.
    std::string xml = test::gunzipFile(MultiTracksImporter::tracksTemplateURL());
    const std::string tempo = "<EffectiveName Value=\"TEMPO\"";
    // If the template held no such text, find would return npos and replace would throw, so the
    // test cannot go on with an unbroken template.
    xml.replace(xml.find(tempo), tempo.size(), "<EffectiveName Value=\"TEMPI\"");
    ALSDocument::parse(xml, "template").write(dir / "Broken.als");
    songbuild::DownloadBuild job;
    job.downloadSet = download.set;
    job.settings.templateSet = dir / "Broken.als";
    job.settings.libraryFolder = dir / "Library";
    job.settings.meta = {.title = "Fixture Song", .artist = "Test Band", .key = "Ab", .bpm = 72, .timeSig = "4/4"};
    songbuild::BuildServices services;
    services.userLibrary = library.library();
    EXPECT_THROW(songbuild::buildFromMultiTracks(job, services), liveset::BuildError);
    EXPECT_EQ(setFilesBelow(dir / "Library"), 0);
    // Nothing half-built stays: no temporary set, no stems, not even the folders the build made.
    EXPECT_FALSE(fs::exists(dir / "Library"));
}

// Beats in the job are counted from the start of the song, without the count-in. The built set has
// everything after the start four beats later: the verse and the meter change given at 16 are
// found at 20.
TEST(EndToEnd, AStemFolderWithTempoPointsMeterCountInAndWarpMarkers)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    const fs::path stems = dir / "Live Take";
    fixtures::writeAudio(stems / "Bass.flac", fixtures::tone(24, 55));
    fixtures::writeAudio(stems / "Keys.wav", fixtures::tone(24, 330, 44100, 2));
    fixtures::writeAudio(stems / "Click.wav", fixtures::clicks(24, TempoMap::constant(120)));

    songbuild::FolderBuild job;
    job.sourceFolder = stems;
    job.settings.templateSet = MultiTracksImporter::tracksTemplateURL();
    job.settings.libraryFolder = dir / "Library";
    job.settings.meta = {.title = "Live Take", .artist = "Alpha Beta", .key = "G", .bpm = 0, .timeSig = "4/4"};
    job.sectionStarts = {{0_beat, "Intro"}, {16_beat, "Verse"}};
    job.tempoPoints = {{0, 120}, {16, 100}};
    job.meterChanges = {{0, 201}, {16, 200}};
    // Pairs of second and beat: 8 s on beat 16 is two beats a second, the same pace as the 120 bpm
    // at the start.
    job.warpMarkers = {{0, 0}, {8, 16}};
    job.countInOn = true;
    // The count-in is given both in bars and in beats, and the two must agree: one 4/4 bar is four
    // beats.
    job.countInBars = 1;
    job.countIn = music::BeatDuration::fromBeats(4);
    songbuild::BuildServices services;
    services.userLibrary = library.library();

    const fs::path set = songbuild::buildFromStemFolder(job, services);
    const fs::path song = dir / "Library" / "Live Take - Alpha Beta | G | 0 BPM | 4:4";
    EXPECT_EQ(set, song / "Live Take - AB.als");
    // Click.wav is not copied. The other stems keep their extension and take the song's name after
    // a bar sign, where a download build uses a hyphen.
    EXPECT_EQ(filesIn(song / "_MultiTracks"), (std::set<std::string>{"Bass | Live Take - AB.flac", "Keys | Live Take - AB.wav"}));

    const ALSDocument doc = ALSDocument::load(set);
    const pugi::xml_node root = doc.root();
    EXPECT_EQ(liveset::timeSignatureEvents(root), (std::vector<liveset::TimeSignatureEvent>{{0, 201}, {20, 200}}))
        << "the 3/4 change moves by the count-in";
    const std::vector<TempoMap::Point> tempo = liveset::tempoEvents(root);
    ASSERT_FALSE(tempo.empty());
    EXPECT_EQ(tempo.front().bpm, 120);
    EXPECT_EQ(liveset::clipsOnTrack(root, "SECTIONS +CC"), (std::vector<TimedName>{{0_beat, "COUNT-IN"}, {4_beat, "INTRO"}, {20_beat, "VERSE"}}));
    const std::vector<TimedName> locators = liveset::locatorList(root);
    ASSERT_GE(locators.size(), 3u);
    EXPECT_EQ(locators.back().name, "SONG END");
    const std::vector<TimedName> guide = liveset::clipsOnTrack(root, "+GUIDE");
    // The verse stands at 20 after the count-in, and its announcement comes one bar earlier. That
    // bar is still 4/4, so the beat is 16; a 3/4 bar would give 17.
    EXPECT_NE(std::find(guide.begin(), guide.end(), TimedName{16_beat, "VERSE"}), guide.end())
        << "the 4/4 bar the set plays before the verse, where 3/4 begins";
    EXPECT_FALSE(doc.root().select_nodes("//AudioTrack//WarpMarker").empty());
    expectRelativeStems(doc, set);
    test::expectLive12Opens(set);
}

// The valid set is overwritten after the fixture wrote it, so the stems are intact and the set is
// the one broken input. Any exception type will do here, unlike the template failure, which must
// be a BuildError.
TEST(EndToEnd, AnUnreadableDownloadSetFailsWithoutASetFile)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    test::writeBytes(download.set, "not a set");
    songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, dir / "Library");
    songbuild::BuildServices services;
    services.userLibrary = library.library();
    EXPECT_ANY_THROW(songbuild::buildFromMultiTracks(job, services));
    EXPECT_EQ(setFilesBelow(dir / "Library"), 0);
}

}  // namespace selvy
