#include "library/detail/MigrationSteps.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "liveset/detail/Gzip.h"

#include <algorithm>

namespace selvy::SongLayout::detail {

namespace fs = std::filesystem;

std::optional<std::vector<fs::path>> listFolder(const fs::path& folder, std::error_code& error)
{
    error.clear();
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(it->path());
    if (error) return std::nullopt;
    return entries;
}

bool isFinderLitter(std::string_view name)
{
    return name == ".DS_Store" || name.starts_with("._");
}

void sortByFileName(std::vector<fs::path>& paths)
{
    std::stable_sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
}

std::string standardized(const fs::path& path)
{
    auto normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.string();
}

bool existsAt(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

bool isLink(const fs::path& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

std::optional<LoadedSet> loadSet(const fs::path& path)
{
    // Anything but a file (a folder, a pipe that would block the read) is no set.
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec))) return std::nullopt;
    try {
        std::string bytes = readFile(path);
        auto document = ALSDocument::parse(selvy::detail::inflate(bytes, path.string()), path.string());
        if (!document.root()) return std::nullopt;
        return LoadedSet{path, std::move(bytes), std::move(document)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> undoWrites(const std::vector<WrittenSet>& written)
{
    std::vector<std::string> failed;
    for (const auto& set : written) {
        try {
            writeFileAtomically(set.at, *set.bytes);
        } catch (const std::exception&) {
            failed.push_back(set.at.filename().string());
        }
    }
    return failed;
}

}  // namespace selvy::SongLayout::detail
