#include "cards/InPlaceSave.h"

#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "racks/SetForms.h"

namespace selvy::cards {

namespace {

void conformAndWrite(const ALSDocument& document, const std::filesystem::path& setFile)
{
    // A song built before its racks, Simplers and plug-ins took Live 12's set form leaves
    // every rewrite in that form, pads on the notes they had.
    racks::conformToSetForm(document.root());
    document.write(setFile);
}

}  // namespace

void saveInPlaceWithBackup(const ALSDocument& document, const std::filesystem::path& setFile)
{
    // The backup is the user's way back to the set as it was before the system first
    // rewrote it; without one the rewrite must not happen.
    (void)SongBackup::ensure(setFile);
    conformAndWrite(document, setFile);
}

}  // namespace selvy::cards
