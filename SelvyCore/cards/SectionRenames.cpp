/*
 * Loads a set, renames its section and cue names in memory, and saves only if a name changed.
 */
#include "cards/SectionRenames.h"

#include "cards/InPlaceSave.h"
#include "liveset/ALSDocument.h"
#include "racks/GuideRevoicing.h"

#include <string>

namespace selvy::cards {

int applySectionRenames(const std::filesystem::path& setFile, std::string_view oldFamily, std::string_view newFamily,
                        const GuidePackIndex& pack)
{
    if (oldFamily == newFamily) return 0;
    ALSDocument document = ALSDocument::load(setFile);
    if (!document.root()) return 0;
    const int renamed = racks::revoice(document.root(), {std::string(oldFamily)}, newFamily, pack);
    // Returning before the save leaves both the set and its backup untouched when nothing was
    // renamed.
    if (renamed < 1) return renamed;
    saveInPlaceWithBackup(document, setFile);
    return renamed;
}

}  // namespace selvy::cards
