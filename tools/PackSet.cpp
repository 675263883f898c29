// Writes a readable XML set source as a gzipped Live set through the set writer itself, so
// the resource shipped is byte for byte what the loader reads back.
#include "foundation/FileError.h"
#include "liveset/ALSDocument.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: selvy-pack-set SOURCE.xml OUT.als" << std::endl;
        return 2;
    }
    try {
        const std::string xml = selvy::readFile(argv[1]);
        const selvy::ALSDocument document = selvy::ALSDocument::parse(xml, argv[1]);
        std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path());
        document.write(argv[2]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
