#pragma once

#include "packs/SoundLibrary.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The "AbleSet" folder that AbleSet keeps inside a Live project folder (canvases, custom
/// styles, scripting, settings and more): finding the user's model folder, listing its pieces
/// for the settings pickers, and copying the chosen pieces into each built song.
///
/// Hidden entries (names beginning with ".") and backups (names ending in ".bak", or ".zip"
/// names containing "backup", in any letter case) are never taken anywhere. Listings come in
/// Finder order; names Finder order holds equal keep their byte order, so results never depend
/// on the order the file system lists a folder in. Everything runs synchronously on the
/// caller's thread.
namespace selvy::AbleSetFolder {

using Part = SoundLibrary::AbleSetTransfer::Part;
/// Name sets with lookups by `std::string_view`.
using NameSet = std::set<std::string, std::less<>>;

/// "Canvases", "Custom Styles", "Scripting", "Settings", "Setlists": a folder holding an entry
/// of one of these names is an AbleSet folder itself. Built once, thread-safely.
const NameSet& markerNames();
/// "Settings", "Project File Cache", "Setlists": top-level entries of the model folder that
/// are never copied as they are. Built once, thread-safely.
const NameSet& skippedEntries();
/// "Scripting/shared-variables.json": paths, relative to the AbleSet folder, deleted from a
/// song's folder right after the part folder they lie in was copied. Built once, thread-safely.
const NameSet& removedAfterCopy();

/// The AbleSet folder for `folder`: the folder itself when it is named "AbleSet" (existing or
/// not); else its "AbleSet" entry when that exists; else the folder itself when it directly
/// holds one of `markerNames`; else the "AbleSet" entry of the first child (Finder order,
/// hidden ones included) that has one. None otherwise, and for an empty path. A folder that
/// cannot be listed counts as empty. Never throws.
std::optional<std::filesystem::path> locate(const std::filesystem::path& folder);

/// The entry names of the part's folder in `folder`'s AbleSet folder, without hidden and
/// backup entries, in Finder order. Empty when there is no AbleSet folder or the part's folder
/// cannot be listed. Never throws.
std::vector<std::string> partFiles(Part part, const std::filesystem::path& folder);

/// The names ending in ".json" (exact case) and not beginning with "." in the "Canvases"
/// folder of `folder`'s AbleSet folder, in Finder order. Empty when there is no AbleSet folder
/// or "Canvases" cannot be listed. Never throws.
std::vector<std::string> canvasNames(const std::filesystem::path& folder);
/// Another name for `canvasNames`, as the settings call it.
inline std::vector<std::string> canvasFiles(const std::filesystem::path& folder) { return canvasNames(folder); }

/// Fills `projectFolder`/"AbleSet" from the model: each part the transfer switches on, taken
/// from the part's own source, else the transfer's `source`, else `root` (canvases and settings
/// entry by entry, filtered by the transfer's name lists; custom styles and scripting as whole
/// folders, without "Scripting/shared-variables.json"); then the other top-level entries of
/// the `source` (else `root`) AbleSet folder except "Project File Cache", "Setlists" and
/// "Cues". Replaces entries of the same name and leaves the others; an entry that is its own
/// destination, or lies inside it or around it, is passed over. An empty `root` means none.
/// Returns the copied paths relative to the new folder ("Canvases/Main.json", "Scripting").
/// Throws `std::filesystem::filesystem_error` when creating a folder or copying fails; what
/// was copied before stays.
std::vector<std::string> buildFolder(const std::filesystem::path& root, const std::filesystem::path& projectFolder,
                                     const SoundLibrary::AbleSetTransfer& transfer);

/// Copies `source` to `destinationFolder`/`name` (a folder as a whole tree, links as links),
/// creating the destination folder with its parents and replacing an entry of that name once
/// the copy is complete; appends `name` to `copied`. Does nothing when the source is the
/// destination, or one lies inside the other. Throws `std::filesystem::filesystem_error` when
/// creating the folder or copying fails; the entry it would have replaced then stays as it was.
void copyEntry(const std::filesystem::path& source, const std::filesystem::path& destinationFolder,
               const std::string& name, std::vector<std::string>& copied);

/// True for names that belong to one computer: lower-cased, they begin with "specific-" or
/// "computer-specific".
bool isComputerSpecific(std::string_view name);

}  // namespace selvy::AbleSetFolder
