/*
 * Answers questions about paths, some from the text alone and some from the disk, where error
 * codes take the place of exceptions.
 */
#include "foundation/FileNames.h"

#include "foundation/Text.h"

namespace selvy::FileNames {

namespace fs = std::filesystem;

std::string lowerExtension(const fs::path& file)
{
    const std::string extension = file.extension().string();
    return extension.size() > 1 ? Text::lower(std::string_view(extension).substr(1)) : std::string();
}

bool isFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    // equivalent cannot match a path that does not exist yet, so the resolved spellings are
    // compared next.
    if (fs::equivalent(a, b, error)) return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

std::string lastComponent(const fs::path& path)
{
    std::string text = path.generic_string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text).filename().string();
}

fs::path standardizedFolder(const fs::path& folder)
{
    fs::path normal = folder.lexically_normal();
    // "a/b/" has an empty filename, so its parent is "a/b"; "/" is its own parent.
    if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace selvy::FileNames
