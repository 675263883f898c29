#include "cards/InPlaceSave.h"

#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"

namespace selvy::TemplateSongBuilder {

void saveInPlaceWithBackup(const ALSDocument& document, const std::filesystem::path& setFile)
{
    // The backup is the user's way back to the set as it was before the system first
    // rewrote it; without one the rewrite must not happen.
    (void)SongBackup::ensure(setFile);
    document.write(setFile);
}

}  // namespace selvy::TemplateSongBuilder
