/*
 * Completes song renames that were interrupted and reports each outcome on stderr. The work is
 * done by the function of the same name in selvy::cards; this wrapper prepares the folder path and
 * the time stamp for it.
 */
#include "cli/StoppedRenames.h"

#include "songcard/SongCardFile.h"

#include <chrono>
#include <iostream>

namespace kestrova::cli {

std::vector<selvy::cards::FinishedRename> finishStoppedRenames(const std::filesystem::path& library, const selvy::Environment& environment)
{
    std::error_code error;
    // Folds "." and ".." as text, without resolving symbolic links.
    const std::filesystem::path folder = std::filesystem::absolute(library, error).lexically_normal();
    std::vector<selvy::cards::FinishedRename> finished =
        selvy::cards::finishStoppedRenames(folder, environment, selvy::songcard::cardTimestamp(std::chrono::system_clock::now()));
    for (const selvy::cards::FinishedRename& each : finished) {
        // An empty problem marks success; failed renames stay in the returned list too.
        if (each.problem.empty())
            std::cerr << "Finished the rename of \u201c" << each.set.filename().string() << "\u201d that had stopped part way: the song is now \u201c"
                      << each.finalSet.string() << "\u201d." << std::endl;
        else
            std::cerr << "The rename of \u201c" << each.set.filename().string() << "\u201d that had stopped part way could not be finished: "
                      << each.problem << std::endl;
    }
    return finished;
}

}  // namespace kestrova::cli
