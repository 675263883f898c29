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
/// Temporary files of the same target that a killed writer left behind, untouched for ten
/// minutes, are removed after a successful write.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace selvy
