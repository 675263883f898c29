/*
 * Ties the migrations' replaceable file steps to the real disk. Each method hands over to one
 * helper and keeps no state, so the order of steps and any undoing are up to the callers.
 */
#include "library/SongLayoutMigrations.h"

#include "library/SongBackup.h"
#include "library/detail/FileMoves.h"
#include "library/detail/MigrationSteps.h"
#include "liveset/ALSDocument.h"

namespace selvy::SongLayout {

std::optional<std::vector<std::filesystem::path>> MigrationFiles::list(const std::filesystem::path& folder,
                                                                      std::error_code& error) const
{
    return detail::listFolder(folder, error);
}

// An empty error code means success, so callers can test the result directly as a failure.
std::error_code MigrationFiles::move(const std::filesystem::path& from, const std::filesystem::path& to) const
{
    return FileMoves::renameNoReplace(from, to);
}

void MigrationFiles::backUp(const std::filesystem::path& set) const
{
    (void)SongBackup::ensure(set);
}

void MigrationFiles::writeSet(const ALSDocument& document, const std::filesystem::path& set) const
{
    document.write(set);
}

}  // namespace selvy::SongLayout
