// A cue the guide family has no recording of, played from the user's own recording: after a
// build from a download or a stem folder, the "+GUIDE" clip of that cue must play a pad that
// plays the recording, also once the guide racks were refilled from the pack.

#include "songbuild/BuildFixtures.h"
#include "support/BeatLiterals.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "cards/SongFixtures.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "packs/GuideRackImport.h"
#include "support/GuideRackFixtures.h"
#include "music/SetNumbers.h"
#include "packs/PackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

using selvy::music::operator""_beat;

namespace {

struct OwnCueRecordingsInBuilds : ::testing::Test {
    test::TemporaryLibrary library;
    test::TempDir dir;
    fs::path pack = dir / "Pack";
    fs::path recording = dir / "Recordings" / "Shout take 3.wav";

    void SetUp() override
    {
        for (const char* cue : {"Intro", "Verse", "Chorus", "Bridge", "Outro", "One", "Two", "Three", "Four"})
            fixtures::writeAudio(pack / "Voices" / "English" / (std::string(cue) + ".wav"), fixtures::tone(0.2, 300));
        fixtures::writeAudio(recording, fixtures::tone(0.5, 440));
    }

    songbuild::BuildServices services() const
    {
        songbuild::BuildServices services;
        services.userLibrary = library.library();
        return services;
    }

    /// The "+GUIDE" clip named SHOUT plays a pad pointed at the recording.
    void expectShoutPlaysTheRecording(const fs::path& set, double beat) const
    {
        const ALSDocument doc = ALSDocument::load(set);
        const pugi::xml_node guide = test::trackCalled(doc.root(), "+GUIDE");
        ASSERT_TRUE(guide);
        const pugi::xml_node shout = test::clipNamed(guide, "SHOUT");
        ASSERT_TRUE(shout) << "the own cue has a clip";
        EXPECT_EQ(XMLElement::valueAtPath(shout, "CurrentStart"), music::xmlNumber(beat));
        EXPECT_EQ(fs::path(test::sampleOfClip(guide, shout)), recording) << "the clip's pad plays the own recording";
        const pugi::xml_node verse = test::clipNamed(guide, "VERSE");
        ASSERT_TRUE(verse);
        EXPECT_EQ(fs::path(test::sampleOfClip(guide, verse)), pack / "Voices" / "English" / "Verse.wav")
            << "the family's cues still play the family";
    }
};

}  // namespace

TEST_F(OwnCueRecordingsInBuilds, ADownloadBuildKeepsThePadOfAnOwnRecordingAfterTheRackRefill)
{
    fixtures::DownloadSpec spec;
    spec.seconds = 12;  // the audio ends near beat 17.9
    const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
    songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, dir / "Library");
    job.settings.guidePack = pack;
    job.settings.guideVoice = "Voices/English";
    job.guideCues = {{"VERSE", 4, std::nullopt}, {"Shout", 8, recording}};

    expectShoutPlaysTheRecording(songbuild::buildFromMultiTracks(job, services()), 8);
}

TEST_F(OwnCueRecordingsInBuilds, AStemFolderBuildKeepsThePadOfAnOwnRecordingAfterTheRackRefill)
{
    fixtures::writeAudio(dir / "Stems" / "Bass.wav", fixtures::tone(12, 55));
    songbuild::FolderBuild job = test::fixtureFolderJob(dir / "Stems", dir / "Library");
    job.sectionStarts = {{8_beat, "Verse"}};
    job.perfCues = {{12_beat, "Shout"}};
    job.cueRecordings = {{"SHOUT", recording}};
    job.settings.guidePack = pack;
    job.settings.guideVoice = "Voices/English";

    expectShoutPlaysTheRecording(songbuild::buildFromStemFolder(job, services()), 12);
}

// A family imported from a Drum Rack keeps each pad's recording in its own format: a build
// with that family plays the mp3 a pad was made from, not nothing.
TEST(RackFamilyRecordingsInBuilds, AStemFolderBuildPlaysTheMp3APadWasImportedFrom)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    const fs::path pack = dir / "Pack";
    fixtures::writeAudio(dir / "Rack/verse.mp3", fixtures::tone(0.5, 300));
    fixtures::writeAudio(dir / "Rack/chorus.wav", fixtures::tone(0.5, 400));
    test::writeRack(dir / "Rack/Cues.adg", {test::Branch{.name = "Verse", .path = (dir / "Rack/verse.mp3").string()},
                                            test::Branch{.name = "Chorus", .path = (dir / "Rack/chorus.wav").string()}});
    const auto imported = GuideRackImport::importRack(dir / "Rack/Cues.adg", pack, {.read = {.family = "Rack Voice"}});
    ASSERT_EQ(imported.written, (std::vector<std::string>{"VERSE", "CHORUS"}));

    fixtures::writeAudio(dir / "Stems" / "Bass.wav", fixtures::tone(12, 55));
    songbuild::FolderBuild job = test::fixtureFolderJob(dir / "Stems", dir / "Library");
    job.sectionStarts = {{4_beat, "Verse"}, {12_beat, "Chorus"}};
    job.settings.guidePack = pack;
    job.settings.guideVoice = "Rack Voice";
    songbuild::BuildServices services;
    services.userLibrary = library.library();

    const ALSDocument doc = ALSDocument::load(songbuild::buildFromStemFolder(job, services));
    const pugi::xml_node guide = test::trackCalled(doc.root(), "+GUIDE");
    ASSERT_TRUE(guide);
    for (const auto& [cue, file] : {std::pair{"VERSE", "VERSE.mp3"}, std::pair{"CHORUS", "CHORUS.wav"}}) {
        const pugi::xml_node clip = test::clipNamed(guide, cue);
        ASSERT_TRUE(clip) << cue;
        EXPECT_EQ(fs::path(test::sampleOfClip(guide, clip)), pack / "Rack Voice/MAIN" / file) << cue;
    }
}

}  // namespace selvy
