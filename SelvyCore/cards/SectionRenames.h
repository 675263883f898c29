#pragma once

#include <filesystem>
#include <string_view>

namespace selvy {
class GuidePackIndex;
}

/// Re-spelling a finished song's section and cue names for another guide family, in place.
namespace selvy::cards {

/// Renames the clips of the set's "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE" and "+JUMPGUIDE"
/// lanes and its section locators ("> …") from `oldFamily`'s spelling to `newFamily`'s
/// (`revoice`), then backs the set up and saves it when a name changed. Returns the number
/// of names changed; 0, touching nothing, when the families are the same (in any letter case)
/// or nothing changed. Throws the read, backup (`SongBackup::BackupError`, set unchanged) and
/// write errors.
int applySectionRenames(const std::filesystem::path& setFile, std::string_view oldFamily, std::string_view newFamily,
                        const GuidePackIndex& pack);

}  // namespace selvy::cards
