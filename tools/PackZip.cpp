// Packs a staged folder into one of the built-in zip resources with the core's own zip writer,
// so the archives shipped are made the same way on every machine.
#include "packs/ZipArchive.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: selvy-pack-zip FOLDER OUT.zip" << std::endl;
        return 2;
    }
    try {
        std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path());
        selvy::ZipArchive::write(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
