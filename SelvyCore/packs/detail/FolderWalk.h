#pragma once

#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// Walks of the pack folders in a repeatable order (`FolderListing`'s Finder order). Names
/// starting with "." count as hidden; links to folders are never entered, so a link cycle
/// cannot trap a walk.
namespace selvy::detail {

/// A file met by `walkFiles`: its entry and the names of the folders between the root and it.
using WalkedFile = FolderListing::WalkedEntry;

/// Visits every non-hidden entry below `root` that is not a real folder, in
/// `FolderListing::walk`'s order (depth first, each folder's entries in Finder order, a
/// folder's files and subfolders interleaved as listed). Hidden folders are not entered.
/// Returns false when the root itself cannot be listed.
bool walkFiles(const std::filesystem::path& root, const std::function<void(const WalkedFile&)>& visit);

/// True when a folder, or a link to one, is at the path.
bool isFolderOrLinkToOne(const std::filesystem::path& path);

using FileNames::lowerExtension;

/// The file name without its last extension ("CHORUS" for "CHORUS.wav", ".hidden" stays).
std::string baseName(const std::string& fileName);

}  // namespace selvy::detail
