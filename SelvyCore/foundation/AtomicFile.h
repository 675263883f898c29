#pragma once

#include <filesystem>
#include <string_view>

namespace selvy {

/// Replaces `path` with `bytes` in one step: the bytes go to a temporary file in the same
/// folder, are flushed to disk, and the temporary file is renamed over the target.
/// Throws `FileError` naming the file on any failure; the old file is then left as it was
/// and no temporary file stays behind. The folder must exist; it is never created.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace selvy
