// The last steps of both song builds: the lyric lanes, the AbleSet project folder and its cue
// recordings beside the set, and the title lanes in the colour the song card stores.

#include "songbuild/BuildFixtures.h"
#include "support/BeatLiterals.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "library/SongCardLocation.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "packs/GuidePack.h"
#include "packs/HostEnvironment.h"
#include "packs/PackFixtures.h"
#include "packs/SoundLibrary.h"
#include "racks/AbleSetCuesRecordings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using liveset::TimedName;
using Names = std::vector<std::string>;
using Clips = std::vector<TimedName>;

using selvy::music::operator""_beat;

namespace {

// Matches by prefix, so it counts a job's own lanes and the template's lyric tracks alike. A lane
// called "Vocals +LYRICS" does not match, which lets a count of 0 show that the template's tracks
// were removed.
bool startsWithLyricsModel(const std::string& name) { return name.starts_with("Lyrics +LYRICS") || name.starts_with("Numbers +LYRICS"); }

// Each test gets its own temporary library and folder. Both job helpers build into `dir /
// "Library"`, so building the same job again lands on the same song folder, and the tests use that
// to check what a rebuild replaces or keeps.
struct BuildFinishing : ::testing::Test {
    test::TemporaryLibrary library;
    test::TempDir dir;
    fs::path pack = dir / "Pack";
    InMemoryDefaults defaults;
    // Made from the same library and defaults that services() hands to a build, so a song card
    // written through it lies where the build looks for it. Its initialiser uses both members, so
    // it has to be declared after them.
    Environment environment = environmentFor(library.library(), &defaults);

    void SetUp() override
    {
        // The family has section names and counts but nothing called "Shout", which the recordings
        // test relies on. The mixed-case spelling matters too: it tells a file named after the
        // family's recording from one named after an upper-case lane cue.
        for (const char* cue : {"Intro", "Verse", "Chorus", "One", "Two", "Three", "Four"})
            fixtures::writeAudio(pack / "Voices" / "English" / (std::string(cue) + ".wav"), fixtures::tone(0.2, 300));
        GuidePack::setUserLibraryFromDefaults(defaults, library.library());
    }

    songbuild::BuildServices services() const
    {
        songbuild::BuildServices services;
        services.userLibrary = library.library();
        // The services point at the fixture's own defaults rather than a copy, so they must not
        // outlive the test.
        services.defaults = &defaults;
        return services;
    }

    /// The default download (sections Intro 0, Verse 4, Chorus 8; 4/4 turning 6/8 at 8),
    /// its audio ending near beat 17.9.
    songbuild::DownloadBuild downloadJob() const
    {
        fixtures::DownloadSpec spec;
        spec.seconds = 12;
        const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
        songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, dir / "Library");
        return job;
    }

    /// Twelve seconds of bass at 120 bpm, sections Intro 0 and Verse 8, a one-bar count-in.
    songbuild::FolderBuild folderJob() const
    {
        fixtures::writeAudio(dir / "Stems" / "Bass.wav", fixtures::tone(12, 55));
        songbuild::FolderBuild job = test::fixtureFolderJob(dir / "Stems", dir / "Library");
        // Section starts are given in stem time, before the count-in. The build moves them by its
        // 4 beats, so the Verse at 8 stands at 12 in the finished set.
        job.sectionStarts = {{0_beat, "Intro"}, {8_beat, "Verse"}};
        job.countInOn = true;
        job.countInBars = 1;
        // Has to agree with `countInBars`: one bar of 4/4 is 4 beats.
        job.countIn = music::BeatDuration::fromBeats(4);
        return job;
    }

    /// A model project folder whose AbleSet folder holds a canvas, a script and a setlist.
    fs::path modelFolder(const std::string& name, const std::string& canvas) const
    {
        // Only the canvas's file name differs between two models, so a test can tell from it which
        // model was copied.
        const fs::path model = dir / name;
        test::writeBytes(model / "AbleSet" / "Canvases" / canvas, "{}");
        test::writeBytes(model / "AbleSet" / "Scripting" / "start.js", "// start");
        test::writeBytes(model / "AbleSet" / "Setlists" / "Tour.json", "[]");
        return model;
    }
};

}  // namespace

TEST_F(BuildFinishing, LyricLanesGoAboveTheSongOverItsSectionsAndTheModelTracksAlwaysGo)
{
    songbuild::DownloadBuild job = downloadJob();
    // Two lanes carry the template's own track names, so a left-over template track would raise
    // the later count above 2. The Verse runs from 4 to 8, so its two lines land at 4 and 6, and
    // the Chorus line at 8. The lane with a blank name must give no track, even though it has
    // text.
    job.settings.lyricLanes = {{"Lyrics +LYRICS", "{Verse}\nfirst line\nsecond line\n{Chorus}\nsing it\n", false, {}, {}},
                      {"Numbers +LYRICS", "{Chorus}\n1 4 5\n", false, {}, {}},
                      {"  ", "{Verse}\nnobody\n", false, {}, {}}};
    const ALSDocument doc = ALSDocument::load(songbuild::buildFromMultiTracks(job, services()));
    const Names names = test::topLevelNames(doc);
    const auto group = std::find(names.begin(), names.end(), "Fixture Song - TB");
    ASSERT_NE(group, names.end());
    // The next check steps two tracks back from the group, which is only valid when at least two
    // tracks stand before it.
    ASSERT_GE(group - names.begin(), 2);
    EXPECT_EQ(Names(group - 2, group), (Names{"Lyrics +LYRICS", "Numbers +LYRICS"})) << "lane order, right above the song";
    EXPECT_EQ(std::count_if(names.begin(), names.end(), startsWithLyricsModel), 2) << "the template's own lyric tracks are gone";
    EXPECT_EQ(liveset::clipsOnTrack(doc.root(), "Lyrics +LYRICS"), (Clips{{4_beat, "first line"}, {6_beat, "second line"}, {8_beat, "sing it"}}));
    EXPECT_EQ(liveset::clipsOnTrack(doc.root(), "Numbers +LYRICS"), (Clips{{8_beat, "1 4 5"}}));

    // The second build runs the same job with nothing but the lanes removed, so a count of 0 shows
    // that the template's lyric tracks go even when no lane takes their place.
    job.settings.lyricLanes.clear();
    const ALSDocument plain = ALSDocument::load(songbuild::buildFromMultiTracks(job, services()));
    const Names plainNames = test::topLevelNames(plain);
    EXPECT_EQ(std::count_if(plainNames.begin(), plainNames.end(), startsWithLyricsModel), 0)
        << "without lanes no lyric track is left in the set";
}

TEST_F(BuildFinishing, StemFolderLyricLanesMoveWithTheCountIn)
{
    // An empty entry means the line was not tapped and follows its section. It stays empty when
    // shifted, while the tapped 12 becomes 16 and the 20 in the last list becomes 24. The text
    // itself is untouched.
    const songbuild::TextTrack lane{"Vocals +LYRICS", "{Verse}\nfirst\nsecond\n", false, {std::nullopt, 12.0}, {20}};
    EXPECT_EQ(songbuild::shiftTextTrack(lane, 4), (songbuild::TextTrack{"Vocals +LYRICS", lane.body, false, {std::nullopt, 16.0}, {24}}));

    songbuild::FolderBuild job = folderJob();
    job.settings.lyricLanes = {lane};
    const ALSDocument doc = ALSDocument::load(songbuild::buildFromStemFolder(job, services()));
    // The verse starts at 8 + 4; the tapped line at 12 + 4.
    EXPECT_EQ(liveset::clipsOnTrack(doc.root(), "Vocals +LYRICS"), (Clips{{12_beat, "first"}, {16_beat, "second"}}));
    const Names names = test::topLevelNames(doc);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), startsWithLyricsModel), 0);
}

TEST_F(BuildFinishing, TheAbleSetFolderComesFromTheJobsModelUnlessTheSoundLibraryNamesOne)
{
    songbuild::DownloadBuild download = downloadJob();
    download.settings.ableSetTemplate = modelFolder("Job Model", "Job.json");
    const fs::path downloadSet = songbuild::buildFromMultiTracks(download, services());
    const fs::path ableSet = downloadSet.parent_path() / "AbleSet";
    EXPECT_TRUE(fs::is_regular_file(ableSet / "Canvases" / "Job.json"));
    EXPECT_TRUE(fs::is_regular_file(ableSet / "Scripting" / "start.js"));
    EXPECT_FALSE(fs::exists(ableSet / "Setlists")) << "the model's setlists stay with it";

    // Saved in the library that services() names, so it affects the builds from here on. The
    // download build above ran before it and therefore used the job's model.
    SoundLibrary::update(library.library(), [&](SoundLibrary& sounds) { sounds.ableSet.source = modelFolder("Library Model", "Library.json").string(); });
    songbuild::FolderBuild folder = folderJob();
    // The job still names a model that exists on disk, so finding Library.json without Job.json
    // shows that the sound library's choice wins and that the two models are not merged.
    folder.settings.ableSetTemplate = dir / "Job Model";
    const fs::path folderSet = songbuild::buildFromStemFolder(folder, services());
    EXPECT_TRUE(fs::is_regular_file(folderSet.parent_path() / "AbleSet" / "Canvases" / "Library.json"));
    EXPECT_FALSE(fs::exists(folderSet.parent_path() / "AbleSet" / "Canvases" / "Job.json"));
}

TEST_F(BuildFinishing, AnAbleSetFolderThatCannotBeMadeDoesNotStopTheBuild)
{
    songbuild::DownloadBuild job = downloadJob();
    job.settings.ableSetTemplate = modelFolder("Job Model", "Job.json");
    // This must be exactly the folder the build picks for the job's title, artist, key, tempo and
    // meter, with the slash of 4/4 written as a colon. At another path the file would block
    // nothing and the checks below would prove nothing.
    const fs::path song = dir / "Library" / "Fixture Song - Test Band | Ab | 72 BPM | 4:4";
    test::writeBytes(song / "AbleSet", "a file where the folder goes");

    const fs::path set = songbuild::buildFromMultiTracks(job, services());
    EXPECT_TRUE(fs::is_regular_file(set));
    EXPECT_EQ(test::readBytes(song / "AbleSet"), "a file where the folder goes");
}

TEST_F(BuildFinishing, TheFamilysRecordingsOfTheLaneCuesGoIntoTheAbleSetCuesFolder)
{
    songbuild::DownloadBuild download = downloadJob();
    download.settings.guidePack = pack;
    download.settings.guideVoice = "Voices/English";
    // "VERSE" finds the family's "Verse.wav" whatever the case, and the copy takes the lane's
    // spelling. "Shout" has no recording to find.
    download.guideCues = {{"VERSE", 4, std::nullopt}, {"Shout", 6, std::nullopt}};
    download.performanceCues = {{"CHORUS", 8, std::nullopt}};
    const fs::path downloadSet = songbuild::buildFromMultiTracks(download, services());
    const fs::path custom = downloadSet.parent_path() / "AbleSet" / "Cues" / "Custom";
    EXPECT_EQ(racks::visibleFileNames(custom), (Names{"CHORUS.wav", "VERSE.wav"})) << "a cue the family has no recording of gets no file";

    // A rebuild replaces what the last build copied and keeps what the user put there.
    fixtures::writeAudio(custom / "Mine.wav", fixtures::tone(0.2, 500));
    // With the performance cue gone, its CHORUS.wav must disappear on the rebuild. Mine.wav was
    // added between the two builds and matches no cue, so it must survive.
    download.performanceCues.clear();
    songbuild::buildFromMultiTracks(download, services());
    EXPECT_EQ(racks::visibleFileNames(custom), (Names{"Mine.wav", "VERSE.wav"}));

    songbuild::FolderBuild folder = folderJob();
    folder.settings.guidePack = pack;
    folder.settings.guideVoice = "Voices/English";
    const fs::path folderSet = songbuild::buildFromStemFolder(folder, services());
    // This job lists no cues, so the names come from the cues the build makes itself. One.wav is
    // not among them, although the family has that recording.
    EXPECT_EQ(racks::visibleFileNames(folderSet.parent_path() / "AbleSet" / "Cues" / "Custom"),
              (Names{"Four.wav", "Intro.wav", "Three.wav", "Two.wav", "Verse.wav"}))
        << "the count and the callouts, as the family spells them";

    // Without the cues in the transfer, or with the guide off, nothing is copied.
    SoundLibrary::update(library.library(), [](SoundLibrary& sounds) { sounds.ableSet.cues = false; });
    // The build before this one already filled the folder. Without removing it, old recordings
    // could be mistaken for new copies.
    fs::remove_all(folderSet.parent_path() / "AbleSet");
    songbuild::buildFromStemFolder(folder, services());
    EXPECT_FALSE(fs::exists(folderSet.parent_path() / "AbleSet" / "Cues"));
    // Switched back on so that the guide control alone explains the missing folder in the last
    // build. The build before it made no Cues folder, so nothing has to be removed again.
    SoundLibrary::update(library.library(), [](SoundLibrary& sounds) { sounds.ableSet.cues = true; });
    folder.settings.controls.guide = false;
    songbuild::buildFromStemFolder(folder, services());
    EXPECT_FALSE(fs::exists(folderSet.parent_path() / "AbleSet" / "Cues"));
}

TEST_F(BuildFinishing, TitlesTakeTheColourTheSongCardStores)
{
    songbuild::DownloadBuild job = downloadJob();
    const fs::path set = songbuild::buildFromMultiTracks(job, services());
    // Loads the set from disk on every call, so each check sees the latest build. The title is the
    // first locator.
    const auto title = [&] { return liveset::locatorList(ALSDocument::load(set).root()).front().name; };
    EXPECT_EQ(title().find('['), std::string::npos) << title();

    // The card's place is derived from the set's path, so the set is built once before the card
    // can be written. Only the rebuild can pick up the colour.
    test::writeBytes(library::songCardURL(set, environment), R"({"version":18,"color":"red"})");
    songbuild::buildFromMultiTracks(job, services());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the colour stands between the title and the opening brace.
    EXPECT_EQ(title().rfind("Fixture Song [red] {", 0), 0u) << title();

    songbuild::FolderBuild folder = folderJob();
    const fs::path folderSet = songbuild::buildFromStemFolder(folder, services());
    test::writeBytes(library::songCardURL(folderSet, environment), R"({"version":18,"color":"blue"})");
    songbuild::buildFromStemFolder(folder, services());
    EXPECT_EQ(liveset::locatorList(ALSDocument::load(folderSet).root()).front().name.rfind("Song [blue] {", 0), 0u);
}

}  // namespace selvy
