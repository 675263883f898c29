#include "cards/StoppedRenames.h"

#include "cards/SongCardRebuild.h"
#include "foundation/Environment.h"
#include "library/SongRenamer.h"

namespace selvy::cards {

namespace fs = std::filesystem;

std::vector<FinishedRename> finishStoppedRenames(const fs::path& library, const Environment& environment, const std::string& updated)
{
    std::vector<FinishedRename> out;
    for (SongRenamer::FinishedRename& finished : SongRenamer::finishStopped(library, environment)) {
        // As a rename that ran through rebuilds it: from the set at its new place, the stored
        // card's choices (its tags among them) kept.
        if (finished.problem.empty()) {
            try {
                CardInputs inputs;
                inputs.updated = updated;
                (void)storeRebuiltCard(songCardFromSet(finished.finalSet, inputs, environment.settings()), finished.finalSet, environment);
            } catch (const std::exception&) {
            }
        }
        std::vector<std::pair<fs::path, fs::path>> moved;
        for (const SongRenamer::Move& move : finished.moves) moved.emplace_back(move.from, move.to);
        out.push_back({std::move(finished.set), std::move(finished.finalSet), std::move(finished.problem), std::move(moved)});
    }
    return out;
}

fs::path afterRenames(const fs::path& set, const std::vector<FinishedRename>& finished)
{
    std::error_code error;
    const fs::path wanted = fs::absolute(set, error).lexically_normal();
    for (const FinishedRename& each : finished)
        if (each.set.lexically_normal() == wanted) return each.finalSet;
    // A path of the song as the rename left it part way (its set already renamed in the old
    // song folder, say): each move takes it, or the folder it lies in, along.
    fs::path item = wanted;
    for (const FinishedRename& each : finished)
        for (const auto& [from, to] : each.moved) {
            if (item == from.lexically_normal()) {
                item = to;
                continue;
            }
            const fs::path inside = item.lexically_relative(from.lexically_normal());
            if (!inside.empty() && *inside.begin() != ".." && *inside.begin() != ".") item = to / inside;
        }
    return item == wanted ? set : item;
}

}  // namespace selvy::cards
