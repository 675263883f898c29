/*
 * Turns one fuzz input into a file on disk. The scratch folder is keyed by process id, so fuzzing
 * processes running side by side don't overwrite each other's files.
 */
#include "FuzzInput.h"

#include "support/Zlib.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace selvy::fuzz {

const std::filesystem::path& scratch()
{
    static const std::filesystem::path folder = [] {
        const auto made = std::filesystem::temp_directory_path() / ("kestrova-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

void writeInput(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the check below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write the fuzz input %s\n", file.c_str());
        std::abort();
    }
}

std::string setFileBytes(const uint8_t* data, size_t size)
{
    // Without this, data[0] would be out of range and size - 1 would wrap around.
    if (size == 0) return {};
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 1) return std::string(rest);
    return test::gzipCompress(std::string(rest));
}

}  // namespace selvy::fuzz
