#pragma once

#include "foundation/FolderListing.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace selvy {
struct Environment;
}

/// Where a set's song card lies. A built song's set (`isProjectSetOutsideDownload`) keeps its
/// card beside it, "N.selvycore.json" for the set "N.als"; any other set's card lies in the
/// Cards folder as "N-H.selvycore.json", H being the first 10 lower-case hex digits of the
/// SHA-256 of the set's absolute, normalised path. Paths only: nothing here creates a folder
/// or throws.
namespace selvy::library {

/// The environment's cards folder, else "Cards" in the system's folder of its User Library.
std::filesystem::path cardsFolder(const Environment& environment);

/// The card beside the set: the set's path with its extension replaced by ".selvycore.json".
std::filesystem::path sidecarCardURL(const std::filesystem::path& setFile);
/// The older card name beside the set: extension replaced by ".kestrova.json".
std::filesystem::path legacyCardURL(const std::filesystem::path& setFile);
/// The card in the Cards folder: "N-H.selvycore.json".
std::filesystem::path libraryCardURL(const std::filesystem::path& setFile, const Environment& environment);

/// Where the set's card is written: the sidecar for a built song's set, else the library card.
std::filesystem::path songCardURL(const std::filesystem::path& setFile, const Environment& environment);
/// The same, told by `setFolder`, a whole listing of the set's folder made moments ago.
std::filesystem::path songCardURL(const std::filesystem::path& setFile, const Environment& environment,
                                  const std::vector<FolderListing::Entry>& setFolder);

/// True when the set is a MultiTracks download opened as a Live project: its folder holds
/// "Ableton Project Info" and either the set is named "multitrack.als" (any case) or the
/// folder's "MultiTracks" subfolder holds a stem. Such a set's card lies in the Cards folder,
/// not in the vendor's download. Reads the file system only; never throws.
bool isMultiTracksSong(const std::filesystem::path& setFile);

/// The first of `songCardURL`, the sidecar and the legacy sidecar that exists as a file;
/// none when none does.
std::optional<std::filesystem::path> existingSongCardURL(const std::filesystem::path& setFile, const Environment& environment);
/// The same, with `setFolder` (a whole listing of the set's folder made moments ago) telling
/// what lies beside the set: only a card in the Cards folder is looked for on the disk.
std::optional<std::filesystem::path> existingSongCardURL(const std::filesystem::path& setFile, const Environment& environment,
                                                         const std::vector<FolderListing::Entry>& setFolder);

}  // namespace selvy::library
