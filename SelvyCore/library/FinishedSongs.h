#pragma once

#include "foundation/FolderListing.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// The finished songs of a library folder, found from names alone: which direct subfolders are
/// songs, which set stands for each, and how many are downloads that were never converted. No
/// set, card or other file is opened, so a library of thousands of songs lists in one listing
/// per folder; only a killed backup's leftover copy beside a set is looked at, and removed.
/// Safe on any thread; nothing here throws.
namespace selvy::LibraryScanner {

/// One finished song as the library lists it: its folder, its chosen set and what the
/// folder's name says. Plain value; the set path is what identifies it between scans.
struct FinishedSong {
    std::filesystem::path folder;   ///< a direct subfolder of the library folder
    std::filesystem::path als;      ///< the chosen set, in `folder` or one of its " Project" folders
    std::string displayName;        ///< the folder's name, unchanged
    std::string title;
    std::string artist;
    std::string key;
    std::string bpm;                ///< as written in the folder's name
    std::string timeSig;            ///< as written in the folder's name ("6/8")
    std::vector<std::string> nameTags;  ///< the title's tags, then the set file name's

    bool operator==(const FinishedSong&) const = default;
};

/// The songs in display order (Finder order of `displayName`) and the count of subfolders
/// that are downloads never converted (they hold a folder named exactly "MultiTracks").
struct FinishedSongScan {
    std::vector<FinishedSong> songs;
    int64_t unconverted = 0;

    bool operator==(const FinishedSongScan&) const = default;
};

/// True when a folder's name is a finished song's: it holds "|" and the title it parses to,
/// trimmed of spaces and tabs, is not empty.
bool isFinishedSongFolderName(std::string_view name);

/// The song of a folder and its chosen set, named from the folder's name and the set's file
/// name; how the library rebuilds its cached list without a scan.
FinishedSong finishedSong(const std::filesystem::path& folder, const std::filesystem::path& als,
                          const std::filesystem::path& userLibrary);

/// Lists `root`'s subfolders by name (hidden ones too; links are not followed) into finished
/// songs and unconverted downloads. An unreadable or missing root gives nothing; a subfolder
/// that cannot be listed is skipped; a " Project" folder is opened only until a set is found.
/// The one thing it changes: the temporary copy a killed backup or restore left beside a
/// song's set is removed (`SongBackup::removeLeftovers`), never one still being written.
/// With `kept`, the listing of each song's set folder is kept there for the reads that follow.
FinishedSongScan scanFinishedSongs(const std::filesystem::path& root, const std::filesystem::path& userLibrary,
                                   FolderListing::KeptListings* kept = nullptr);

}  // namespace selvy::LibraryScanner
