#include "packs/detail/FolderWalk.h"

#include "foundation/Text.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace selvy::detail {

namespace fs = std::filesystem;

namespace {

bool isHiddenName(const std::string& name) { return !name.empty() && name.front() == '.'; }

std::optional<std::vector<FolderEntry>> tryListFolder(const fs::path& folder, ListOptions options)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<FolderEntry> entries;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        FolderEntry entry;
        entry.path = it->path();
        entry.name = entry.path.filename().string();
        if (options.skipHidden && isHiddenName(entry.name)) continue;
        std::error_code kindError;
        // symlink_status: a link to a folder is not a folder here.
        entry.isDirectory = fs::is_directory(fs::symlink_status(entry.path, kindError));
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int order = Text::finderCompare(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

void walkEntries(const std::vector<FolderEntry>& entries, std::vector<std::string>& folders,
                 const std::function<void(const WalkedFile&)>& visit)
{
    for (const FolderEntry& entry : entries) {
        if (entry.isDirectory) {
            const auto inner = tryListFolder(entry.path, ListOptions{.skipHidden = true});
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

std::vector<FolderEntry> listFolder(const fs::path& folder, ListOptions options)
{
    auto entries = tryListFolder(folder, options);
    return entries ? std::move(*entries) : std::vector<FolderEntry>{};
}

bool walkFiles(const fs::path& root, const std::function<void(const WalkedFile&)>& visit)
{
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return false;
    const auto entries = tryListFolder(root, ListOptions{.skipHidden = true});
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
