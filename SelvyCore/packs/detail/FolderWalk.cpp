/*
 * Narrows the shared folder listing to files and answers small path questions, reporting trouble
 * through return values.
 */
#include "packs/detail/FolderWalk.h"

#include <system_error>

namespace selvy::detail {

namespace fs = std::filesystem;

bool walkFiles(const fs::path& root, const std::function<void(const WalkedFile&)>& visit)
{
    std::error_code ec;
    // Follows links, so a root that is itself a link to a folder passes this check.
    if (!fs::is_directory(root, ec)) return false;
    return FolderListing::walk(root, {}, [&](const FolderListing::WalkedEntry& walked) {
               if (!walked.entry.isFolder) visit(walked);
           }).rootListed;
}

bool isFolderOrLinkToOne(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::string baseName(const std::string& fileName) { return fs::path(fileName).stem().string(); }

}  // namespace selvy::detail
