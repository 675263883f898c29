// Writes the bundled sample: a synthetic MultiTracks download (a "MultiTrack.als" beside a
// "MultiTracks" folder of generated stems), for `scripts/run` to build into a song. `--seconds`
// makes the song longer (the benchmarks build a five-minute one); its sections stay where they are.
// `--voice DIR` has the guide stem speak its cues with the recordings in DIR ("INTRO.wav", ...).
// `--downloads` writes a whole downloads folder instead: PARENT/downloads with two downloads (the
// second zipped) and PARENT/stems with one folder of plain stems; it prints both folders.
// `--guide-rack` writes PARENT/"Choir Guide.adg", a guide Drum Rack preset over recordings in
// PARENT/Samples: one sample missing, one pad cropped and two pads sharing a cue name; it also
// writes PARENT/Takes with a few recordings to add to a family.
#include "fixtures/SampleDownload.h"
#include "support/GuideRackFixtures.h"
#include "support/PackTestFiles.h"

#include <filesystem>

#include <charconv>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

constexpr double kSampleSeconds = 20;
constexpr double kMostSeconds = 3600;

/// The length `text` gives, when it is a number of seconds from the sample's own up to an hour.
std::optional<double> parseSeconds(std::string_view text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !(value >= kSampleSeconds && value <= kMostSeconds)) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* usage =
        "usage: kestrova-sample-download [--seconds N] [--voice DIR] [--downloads | --guide-rack] PARENT_FOLDER   (N from 20 to 3600; default 20)";
    double seconds = kSampleSeconds;
    const char* parent = nullptr;
    std::filesystem::path voice;
    bool downloads = false;
    bool guideRack = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            const std::optional<double> parsed = parseSeconds(argv[++i]);
            if (!parsed) {
                std::cerr << "--seconds takes a number of seconds from 20 to 3600, not \"" << argv[i] << "\".\n" << usage << std::endl;
                return 2;
            }
            seconds = *parsed;
        } else if (arg == "--voice" && i + 1 < argc) {
            voice = argv[++i];
        } else if (arg == "--downloads") {
            downloads = true;
        } else if (arg == "--guide-rack") {
            guideRack = true;
        } else if (!parent && !arg.starts_with("--")) {
            parent = argv[i];
        } else {
            std::cerr << usage << std::endl;
            return 2;
        }
    }
    if (!parent) {
        std::cerr << usage << std::endl;
        return 2;
    }
    try {
        if (guideRack) {
            const std::filesystem::path folder = parent;
            const auto take = [&](const std::string& relative, long frames) {
                selvy::test::writeTone(folder / relative, frames);
                return (folder / relative).string();
            };
            for (const char* cue : {"VERSE 1", "CHORUS", "BRIDGE", "TAG"}) take("Takes/" + std::string(cue) + ".wav", 22050);
            selvy::test::writeRack(folder / "Choir Guide.adg",
                                   {{.name = "Intro", .path = take("Samples/Intro.wav", 22050)},
                                    {.name = "Verse", .path = take("Samples/Verse.wav", 22050)},
                                    {.name = "Chorus", .path = take("Samples/Chorus.wav", 44100), .start = "4410", .end = "30000"},
                                    {.name = "Chorus", .path = take("Samples/Chorus low.wav", 22050)},
                                    {.name = "Bridge", .path = (folder / "Elsewhere/Bridge.wav").string()},
                                    {.name = "Outro", .path = (folder / "Elsewhere/Outro.wav").string()}});
            std::cout << (folder / "Choir Guide.adg").string() << std::endl;
            return 0;
        }
        const selvy::fixtures::DownloadSpec spec = selvy::fixtures::sampleSongSpec(seconds, voice);
        if (!downloads) {
            std::filesystem::create_directories(parent);
            const auto download = selvy::fixtures::writeDownload(parent, spec);
            std::cout << download.folder.string() << std::endl;
            return 0;
        }
        const selvy::fixtures::SampleFolders folders = selvy::fixtures::writeSampleDownloads(parent, spec);
        std::cout << folders.downloads.string() << "\n" << folders.stems.string() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "The sample download could not be written: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
