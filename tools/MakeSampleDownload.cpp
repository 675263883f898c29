// Writes the bundled sample: a synthetic MultiTracks download (a "MultiTrack.als" beside a
// "MultiTracks" folder of generated stems), for `scripts/run` to build into a song. `--seconds`
// makes the song longer (the benchmarks build a five-minute one); its sections stay where they are.
// `--voice DIR` has the guide stem speak its cues with the recordings in DIR ("INTRO.wav", ...).
// `--downloads` writes a whole downloads folder instead: PARENT/downloads with two downloads (the
// second zipped) and PARENT/stems with one folder of plain stems; it prints both folders.
#include "fixtures/ArchiveFixture.h"
#include "fixtures/DownloadFixture.h"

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
        "usage: kestrova-sample-download [--seconds N] [--voice DIR] [--downloads] PARENT_FOLDER   (N from 20 to 3600; default 20)";
    double seconds = kSampleSeconds;
    const char* parent = nullptr;
    std::filesystem::path voice;
    bool downloads = false;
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
        using selvy::fixtures::FixtureStem;
        selvy::fixtures::DownloadSpec spec;
        spec.folderName = "Morning Light - Harbor Choir - G - 72 BPM";
        spec.seconds = seconds;
        spec.locators = {{0, "Intro"}, {8, "Verse 1"}, {16, "Chorus"}, {20, "Bridge"}};
        spec.voice = voice;
        if (!voice.empty())
            for (FixtureStem& stem : spec.stems)
                if (stem.sound == FixtureStem::Sound::cues) stem.sound = FixtureStem::Sound::spoken;
        if (!downloads) {
            std::filesystem::create_directories(parent);
            const auto download = selvy::fixtures::writeDownload(parent, spec);
            std::cout << download.folder.string() << std::endl;
            return 0;
        }
        const std::filesystem::path root = parent;
        const std::filesystem::path folder = root / "downloads";
        std::filesystem::create_directories(folder);
        selvy::fixtures::writeDownload(folder, spec);

        // The second arrives zipped, as downloads often do: in 6/8, counted in.
        selvy::fixtures::DownloadSpec second = spec;
        second.folderName = "Evening Song - Harbor Choir - F#m - 68 BPM";
        second.tempoEvents = {{-63072000, 68}};
        second.meterEvents = {{-63072000, 302}};
        second.locators = {{0, "Count Off"}, {6, "Verse"}, {18, "Chorus"}, {30, "Outro"}};
        const std::filesystem::path staging = root / "staging";
        const auto zipped = selvy::fixtures::writeDownload(staging, second);
        selvy::fixtures::zipFolder(folder / "Evening Song.zip", zipped.folder);
        std::filesystem::remove_all(staging);

        // A plain folder of stems, named by its song.
        const std::filesystem::path stems = root / "stems";
        selvy::fixtures::DownloadSpec plain = spec;
        plain.folderName = "Quiet Hymn";
        const auto written = selvy::fixtures::writeDownload(staging, plain);
        std::filesystem::create_directories(stems / "Quiet Hymn");
        for (const auto& entry : std::filesystem::directory_iterator(written.stems))
            if (entry.path().filename().string().front() != '.')
                std::filesystem::copy_file(entry.path(), stems / "Quiet Hymn" / entry.path().filename());
        std::filesystem::remove_all(staging);
        std::cout << folder.string() << "\n" << stems.string() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "The sample download could not be written: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
