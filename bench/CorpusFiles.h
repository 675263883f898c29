#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

/// The biggest file of the corpus folder `subfolder` whose extension is `extension` (any
/// extension when empty); the empty path when the folder is absent or holds none.
inline std::filesystem::path largestCorpusFile(std::string_view subfolder, std::string_view extension = {})
{
    std::filesystem::path best;
    std::uintmax_t bestSize = 0;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(KESTROVA_CORPUS_DIR) / subfolder;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!extension.empty() && it->path().extension() != extension) continue;
        std::error_code sizeError;
        const auto size = it->file_size(sizeError);
        if (!sizeError && size > bestSize) {
            bestSize = size;
            best = it->path();
        }
    }
    return best;
}
