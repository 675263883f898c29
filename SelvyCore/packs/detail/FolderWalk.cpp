#include "packs/detail/FolderWalk.h"

#include <system_error>

namespace selvy::detail {

namespace fs = std::filesystem;

namespace {

void walkEntries(const std::vector<FolderListing::Entry>& entries, std::vector<std::string>& folders,
                 const std::function<void(const WalkedFile&)>& visit)
{
    for (const FolderListing::Entry& entry : entries) {
        if (entry.isFolder) {
            const auto inner = FolderListing::tryEntries(entry.path);
            if (!inner) continue;
            folders.push_back(entry.name);
            walkEntries(*inner, folders, visit);
            folders.pop_back();
        } else {
            visit(WalkedFile{entry, folders});
        }
    }
}

}  // namespace

bool walkFiles(const fs::path& root, const std::function<void(const WalkedFile&)>& visit)
{
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return false;
    const auto entries = FolderListing::tryEntries(root);
    if (!entries) return false;
    std::vector<std::string> folders;
    walkEntries(*entries, folders, visit);
    return true;
}

bool isFolderOrLinkToOne(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::string baseName(const std::string& fileName) { return fs::path(fileName).stem().string(); }

}  // namespace selvy::detail
