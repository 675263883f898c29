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
/// `saveInPlaceWithBackup` for a rewrite that took the set's identity as it read it (before
/// any edit): an existing backup is held to that, and the set is not read again.
void saveInPlaceWithBackup(const ALSDocument& document, const std::filesystem::path& setFile, const SongBackup::SetIdentity& asRead);

}  // namespace selvy::cards
