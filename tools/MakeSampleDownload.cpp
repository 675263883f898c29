// Writes the bundled sample: a synthetic MultiTracks download (a "MultiTrack.als" beside a
// "MultiTracks" folder of generated stems), for `scripts/run` to build into a song. `--seconds`
// makes the song longer (the benchmarks build a five-minute one); its sections stay where they are.
// `--voice DIR` has the guide stem speak its cues with the recordings in DIR ("INTRO.wav", ...).
// `--downloads` writes a whole downloads folder instead: PARENT/downloads with two downloads (the
// second zipped) and PARENT/stems with one folder of plain stems; it prints both folders.
#include "fixtures/SampleDownload.h"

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
