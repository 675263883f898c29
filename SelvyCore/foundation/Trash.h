#pragma once

#include <filesystem>
#include <string>

/// Moving a file or folder to the desktop's Trash by the freedesktop.org rules for the Trash,
/// so that a file manager lists it and can put it back. Safe on any thread; nothing here throws.
namespace selvy::Trash {

/// How a move to the Trash ended.
struct Moved {
    bool moved = false;
    std::filesystem::path trashedAt;  ///< moved: the item's place in the Trash's "files" folder
    std::filesystem::path infoFile;   ///< moved: its ".trashinfo" in the "info" folder
    /// Not moved: the sentence naming the item, saying why and what to do; empty when moved.
    std::string problem;
};

/// The user's home Trash: "Trash" in `$XDG_DATA_HOME` (`~/.local/share` when that is not set
/// to an absolute path). Nothing is created.
std::filesystem::path homeTrash();

/// Moves `item` (a link is moved, never followed) into the Trash in one rename, after its
/// ".trashinfo" (original path, deletion time) has claimed a name no other item holds there.
/// An item on the home Trash's file system goes to the home Trash; its missing folders (the
/// data folder and those above it, "Trash", "files", "info") are made, each readable by the
/// user alone (0700). An item on another file system goes to that file system's Trash: the
/// administrator's "$topdir/.Trash/$uid" when ".Trash" is a real, sticky folder, else
/// "$topdir/.Trash-$uid", made when missing. When neither can be used, or a folder cannot be
/// made, nothing is moved and `problem` says why; nothing is ever copied across file systems
/// and nothing is made beside the item.
Moved moveToTrash(const std::filesystem::path& item);

/// `moveToTrash` with the home Trash at `homeTrashFolder` instead of `homeTrash()`.
Moved moveToTrash(const std::filesystem::path& item, const std::filesystem::path& homeTrashFolder);

}  // namespace selvy::Trash
