#pragma once

#include "library/SongBackup.h"

#include <filesystem>

namespace selvy {
class ALSDocument;
}

/// How an in-place update of a finished song puts its set back on disk.
namespace selvy::cards {

/// Makes sure the set has its ".als.bak" backup (an existing one is kept), then writes the
/// patched document over the set in one atomic step. Throws `SongBackup::BackupError` with
/// the set untouched when no backup could be made, else the write error (`GzipError`,
/// `FileError`), after which the old set is still in place.
void saveInPlaceWithBackup(const ALSDocument& document, const std::filesystem::path& setFile);

}  // namespace selvy::cards
