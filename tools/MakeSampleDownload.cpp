// Writes the bundled sample: a synthetic MultiTracks download (a "MultiTrack.als" beside a
// "MultiTracks" folder of generated stems), for `scripts/run` to build into a song.
#include "fixtures/DownloadFixture.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: kestrova-sample-download PARENT_FOLDER" << std::endl;
        return 2;
    }
    try {
        selvy::fixtures::DownloadSpec spec;
        spec.folderName = "Morning Light - Harbor Choir - G - 72 BPM";
        spec.seconds = 20;
        spec.locators = {{0, "Intro"}, {8, "Verse 1"}, {16, "Chorus"}, {20, "Bridge"}};
        std::filesystem::create_directories(argv[1]);
        const auto download = selvy::fixtures::writeDownload(argv[1], spec);
        std::cout << download.folder.string() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "The sample download could not be written: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
