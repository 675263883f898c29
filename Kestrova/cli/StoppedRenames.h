#pragma once

#include "cards/StoppedRenames.h"

#include <filesystem>
#include <vector>

namespace selvy {
struct Environment;
}

namespace kestrova::cli {

/// What a command that opens a library, or a song of it, does first: finishes the renames of
/// its songs that stopped part way and rebuilds their cards (`cards::finishStoppedRenames`),
/// telling each on stderr. The caller then finds a set given by its old place with
/// `cards::afterRenames`.
std::vector<selvy::cards::FinishedRename> finishStoppedRenames(const std::filesystem::path& library, const selvy::Environment& environment);

}  // namespace kestrova::cli
