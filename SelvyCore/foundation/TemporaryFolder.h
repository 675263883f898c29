#pragma once

#include <filesystem>
#include <string_view>

namespace selvy {

/// A private folder (the user's alone) made under a new name in the system's temporary
/// directory, removed with everything in it when its owner lets it go, however the work ended.
/// Move-only.
class TemporaryFolder {
public:
    /// Makes the folder `prefix` followed by six random characters. Throws
    /// `std::filesystem::filesystem_error` naming the pattern when it cannot be made.
    explicit TemporaryFolder(std::string_view prefix);
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder&& other) noexcept;
    TemporaryFolder& operator=(TemporaryFolder&& other) noexcept;
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    /// The folder; empty once removed or moved from.
    const std::filesystem::path& path() const { return m_path; }
    /// Removes the folder and everything in it now; never throws (what cannot be removed stays).
    void remove() noexcept;

private:
    std::filesystem::path m_path;
};

}  // namespace selvy
