#pragma once

#include <filesystem>
#include <string_view>

namespace selvy {

/// Replaces `path` with `bytes` in one step: the bytes go to a temporary file in the same
/// folder, are flushed to disk, and the temporary file is renamed over the target.
/// Throws `FileError` naming the file on any failure; the old file is then left as it was
/// and no temporary file stays behind. The folder must exist; it is never created.
/// A link at `path` is written through: the regular file at the end of its chain is replaced
/// and the link stays. A folder, named pipe, device or socket at `path` (or at the link's
/// end), a link to nothing and a loop of links are refused, never replaced.
/// Temporary files of the same target that a killed writer left behind are removed after a
/// successful write, at once when their writer's lock is free (`removeIfWriterGone`); on a file
/// system without locks, once they are ten minutes untouched.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

/// Creates the new file `path` (which must not exist) for writing and locks it for as long as
/// the returned descriptor stays open: a temporary file made so is never taken for a leftover
/// while its writer lives. Returns -1 with errno set when the file cannot be created.
int createWriterLockedFile(const std::filesystem::path& path, unsigned mode = 0644);

/// What `removeIfWriterGone` found.
enum class LeftoverCheck {
    removed,       ///< no process held the file's lock: its writer is gone, and so is the file
    writerAtWork,  ///< a process holds the lock: the file is being written and stays
    unknown,       ///< the lock cannot be tried (no locks there, not ours to open): left as it is
};

/// Removes the temporary file `path`, made by `createWriterLockedFile`, when the process that
/// wrote it is gone (killed, or ended without removing it); never while that process lives.
LeftoverCheck removeIfWriterGone(const std::filesystem::path& path);

/// Removes the temporary regular file `path` (never a link) when its writer is gone: at once when
/// no process holds its lock (`removeIfWriterGone`); where locks cannot be tried, once it has been
/// untouched for ten minutes. True when it was removed.
bool removeLeftoverTemporary(const std::filesystem::path& path);

}  // namespace selvy
