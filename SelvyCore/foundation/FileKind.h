#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace selvy {

/// Why `path` cannot be read as a regular file, in the user's words ("there is no such file",
/// "it is a folder, not a file", "it is a named pipe (FIFO), not a file", "it is a device, not
/// a file", "it is a link to something that is not there", "it is a link that leads back to
/// itself", or the system's reason); absent when it is a regular file (links followed).
/// `readFile` refuses with this reason, and never blocks on a named pipe.
std::optional<std::string> notAFileReason(const std::filesystem::path& path);

/// A file system failure that no caller turned into a sentence of its own, told in the user's
/// words: what could not be done, to which path and why, and for a folder that cannot be
/// written or a full disk, what to do.
std::string fileSystemSentence(const std::filesystem::filesystem_error& error);

}  // namespace selvy
