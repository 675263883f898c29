#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace selvy {
struct Environment;
}

/// Renames of a library's songs that stopped part way (the machine stopped, the process was
/// killed), finished with the songs' cards. Any thread; never throws.
namespace selvy::cards {

/// A song's rename that had stopped part way and is now finished, and where its set is.
struct FinishedRename {
    std::filesystem::path set;       ///< the set the rename was started for
    std::filesystem::path finalSet;  ///< where the set is now
    std::string problem;             ///< why it could not be finished; empty when it was
    /// Each file or folder the rename moved, from where to where, in the order it moved them.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
};

/// Finishes every rename of a song of `library` that stopped part way
/// (`SongRenamer::finishStopped`) and rebuilds the card of each song finished, its tags and
/// other choices kept, stamped `updated`: what every command that opens the library, or one of
/// its songs, does first. Never throws.
std::vector<FinishedRename> finishStoppedRenames(const std::filesystem::path& library, const Environment& environment,
                                                 const std::string& updated);

/// Where `set` is after `finished`: the final set of the rename started for it; else, for a
/// path the renames moved (or one inside a folder they moved), where they put it; else `set`.
std::filesystem::path afterRenames(const std::filesystem::path& set, const std::vector<FinishedRename>& finished);

}  // namespace selvy::cards
