#include "foundation/TemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace selvy {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder(std::string_view prefix)
{
    // mkdtemp makes the folder under a name no one could take beforehand, readable by the
    // user alone: a fixed shared name could be made by another user, who would then own (or
    // point elsewhere) every file written into it.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw fs::filesystem_error("cannot create a temporary folder", fs::path(pattern), std::error_code(errno, std::generic_category()));
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() { remove(); }

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

TemporaryFolder& TemporaryFolder::operator=(TemporaryFolder&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

void TemporaryFolder::remove() noexcept
{
    if (m_path.empty()) return;
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
    m_path.clear();
}

}  // namespace selvy
