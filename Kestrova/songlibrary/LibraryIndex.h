#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

/// The cached result of the last Song Library scan, "library-index.json" in the app's
/// support folder, so the library can list songs before its own scan finishes.
struct LibraryIndex {
    struct Song {
        std::string folder;  ///< the song folder's path
        std::string als;     ///< its set file's path
        bool operator==(const Song&) const = default;
    };

    int64_t version = 1;
    std::string root;
    std::vector<Song> songs;
    int64_t unconverted = 0;

    bool operator==(const LibraryIndex&) const = default;

    /// "library-index.json" in the support folder, creating the folder; absent when it cannot
    /// be made.
    static std::optional<std::filesystem::path> fileURL();
    /// The index stored for `root`: absent when the file is missing or undecodable (every key
    /// is required), its version is not 1, its root is another text, it lists no song, or none
    /// of its set files exists any more; otherwise the songs whose set file exists.
    static std::optional<LibraryIndex> load(const std::filesystem::path& root);
    /// `load` from a given file.
    static std::optional<LibraryIndex> loadFrom(const std::filesystem::path& file, const std::filesystem::path& root);
    /// Compact JSON: version, root, songs (folder, als), unconverted.
    std::string encoded() const;
    /// Writes the index atomically to `fileURL`; false (the old file kept) when that fails.
    bool save() const;
};

}  // namespace kestrova
