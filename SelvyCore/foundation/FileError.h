#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace selvy {

/// A file could not be read or written. `what()` names the file and the system's reason.
class FileError : public std::runtime_error {
public:
    FileError(const std::filesystem::path& path, const std::string& message)
        : std::runtime_error(message), m_path(path) {}

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// Reads a whole file into memory. Throws `FileError` naming the file when it is missing,
/// is a folder or cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace selvy
