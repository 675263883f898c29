/*
 * Turns a BuiltSongSpec into a finished set on disk in three steps that depend on each other:
 * write a generated download, run the song build on its folder, then optionally edit the set that
 * came out. The download's default tempo, meter and locators are cleared first, so only the values
 * in the spec reach the build.
 */
#include "merger/BuiltSongFixtures.h"

#include "convert/SongBuild.h"
#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerRouting.h"

namespace selvy::fixtures {

namespace fs = std::filesystem;

fs::path buildSongSet(const fs::path& folder, const BuiltSongSpec& spec, const Environment& environment)
{
    DownloadSpec download;
    download.folderName = spec.title + " - Fixture Band";
    download.creator = "Ableton Live 11.3.4";
    download.majorVersion = "5";
    download.tempoEvents.clear();
    // The first event is placed at beat -63072000 whatever beat the spec gives, and the later ones
    // keep theirs: {0, 120}, {16, 90} becomes {-63072000, 120}, {16, 90}. The meter events below
    // follow the same rule.
    for (size_t i = 0; i < spec.tempo.size(); ++i)
        download.tempoEvents.push_back({i == 0 ? -63072000.0 : spec.tempo[i].first, spec.tempo[i].second});
    download.meterEvents.clear();
    for (size_t i = 0; i < spec.meter.size(); ++i) download.meterEvents.push_back({i == 0 ? -63072000.0 : spec.meter[i].first, spec.meter[i].second});
    download.locators.clear();
    for (const auto& [beat, name] : spec.locators) download.locators.push_back({beat, name});
    download.stems = {{"Click.wav", FixtureStem::Sound::clicks, 0},
                      {"Guide.wav", FixtureStem::Sound::silence, 0},
                      {"Drums.wav", FixtureStem::Sound::tone, 110},
                      {"Bass.wav", FixtureStem::Sound::tone, 55},
                      {"Keys.wav", FixtureStem::Sound::tone, 330}};
    download.playedFiles = {"Click.wav", "Guide.wav", "Drums.wav", "Bass.wav", "Keys.wav"};
    download.seconds = spec.seconds;
    download.sampleRate = 22050;
    download.finderLitter = false;
    const Download written = writeDownload(folder / "downloads", download);
    const convert::BuiltSong song =
        convert::buildSong({.source = written.folder, .libraryFolder = folder / "Library", .title = spec.title, .key = spec.key}, environment);
    if (spec.returnTarget) {
        ALSDocument document = ALSDocument::load(song.set);
        // Only the first return is changed, and the file is saved only then; a set without a
        // return stays as built and no error is raised.
        if (pugi::xml_node ret = XMLElement::firstChildNamed(document.liveSet().child("Tracks"), "ReturnTrack")) {
            ALSMerger::setOutputTarget(ret, *spec.returnTarget);
            document.write(song.set);
        }
    }
    return song.set;
}

}  // namespace selvy::fixtures
