#include "arrange/ArrangeFixture.h"

#include "convert/SongBuild.h"
#include "fixtures/DownloadFixture.h"
#include "library/SongCardLocation.h"
#include "songbuild/DownloadBuild.h"
#include "support/BuildPlace.h"

#include <memory>

namespace selvy::test {

namespace fs = std::filesystem;

namespace {

/// The song and what it was built with, kept for the whole test run.
struct BuiltArrangeSong : BuildPlace {
    ArrangeSong song;
};

std::unique_ptr<BuiltArrangeSong> buildArrangeSong()
{
    auto built = std::make_unique<BuiltArrangeSong>();

    fixtures::DownloadSpec download;
    download.folderName = "Arranged - Fixture Band";
    download.creator = "Ableton Live 11.3.4";
    download.majorVersion = "5";
    download.tempoEvents = {{-63072000, 120}};
    download.meterEvents = {{-63072000, 201}, {44, 200}};  // 3/4 (Live code 200) from D on
    download.locators = {{4, "Intro"}, {20, "Verse"}, {36, "Chorus"}, {44, "Bridge"}, {ArrangeSong::songEnd, "SONG END"}};
    download.stems = {{"Click.wav", fixtures::FixtureStem::Sound::clicks, 0},
                      {"Guide.wav", fixtures::FixtureStem::Sound::cues, 0},
                      {"Drums.wav", fixtures::FixtureStem::Sound::tone, 110},
                      {"Bass.wav", fixtures::FixtureStem::Sound::tone, 55},
                      {"Tempo.wav", fixtures::FixtureStem::Sound::tone, 220},
                      {"Time Sig.wav", fixtures::FixtureStem::Sound::tone, 275},
                      {"Sections.wav", fixtures::FixtureStem::Sound::tone, 165},
                      {"Song Title.wav", fixtures::FixtureStem::Sound::tone, 440}};
    // Stems named like the control lanes, as downloads have them: none may pass for a lane.
    download.playedFiles = {"Click.wav", "Guide.wav", "Drums.wav", "Bass.wav", "Tempo.wav", "Time Sig.wav", "Sections.wav", "Song Title.wav"};
    download.seconds = ArrangeSong::songEnd / 2;  // 120 BPM: two beats a second
    download.sampleRate = 22050;
    download.finderLitter = false;
    const fixtures::Download written = fixtures::writeDownload(built->dir / "downloads", download);

    // Lines in every section; the Verse's first line comes in a beat early, a pickup across the
    // section start.
    songbuild::TextTrack lyrics;
    lyrics.name = "Lyrics +LYRICS";
    lyrics.body = "{Intro}\nalpha one\nalpha two\n{Verse}\nbravo one\nbravo two\n{Chorus}\ncharlie one\n{Bridge}\ndelta one\ndelta two\n";
    lyrics.lineBeats = {4.0, 12.0, 19.0, 28.0, 36.0, 44.0, 50.0};

    // The guide counts the song in and calls each later section in the bar before it.
    const std::vector<racks::GuideCueEntry> callouts = {{"ONE", 0, std::nullopt},     {"TWO", 1, std::nullopt},
                                                        {"THREE", 2, std::nullopt},   {"FOUR", 3, std::nullopt},
                                                        {"VERSE", 16, std::nullopt},  {"CHORUS", 32, std::nullopt},
                                                        {"BRIDGE", 40, std::nullopt}};
    const convert::BuiltSong song = convert::buildSong(
        {.source = written.folder,
         .libraryFolder = built->dir / "Library",
         .title = "Arranged",
         .lyricLanes = {lyrics},
         // The download's own click stays as a muted audio track "Click" beside the lanes.
         .choices = convert::BuildChoices{.settings = {.clickStem = songbuild::StemKeep::muted},
                                          .download = {.guideCues = callouts}}},
        built->environment);
    built->song.set = song.set;
    built->song.songFolder = song.songFolder;
    built->song.card = library::existingSongCardURL(song.set, built->environment).value_or(fs::path());
    built->song.environment = &built->environment;
    return built;
}

}  // namespace

std::vector<songcard::MapSection> ArrangeSong::expectedMap()
{
    // Named and coloured as the build names and colours its sections: the guide's cue names,
    // in the colour of each cue's group.
    return {{"INTRO", 4, 20, 2, 4, 22}, {"VERSE", 20, 36, 6, 4, 19}, {"CHORUS", 36, 44, 10, 2, 14}, {"BRIDGE", 44, 56, 12, 4, 25}};
}

fs::path ArrangeSong::copyTo(const fs::path& folder) const
{
    const fs::path target = folder / songFolder.filename();
    fs::create_directories(folder);
    fs::copy(songFolder, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path copiedSet = target / fs::relative(set, songFolder);
    // A card kept outside the song folder goes beside the copy, where a sidecar card is found.
    if (!card.empty() && fs::relative(card, songFolder).native().starts_with(".."))
        fs::copy_file(card, library::sidecarCardURL(copiedSet), fs::copy_options::overwrite_existing);
    return copiedSet;
}

const ArrangeSong& arrangeSong()
{
    static const std::unique_ptr<BuiltArrangeSong> built = buildArrangeSong();
    return built->song;
}

}  // namespace selvy::test
