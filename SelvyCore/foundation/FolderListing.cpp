#include "foundation/FolderListing.h"

#include "foundation/FileNames.h"
#include "foundation/Text.h"

#include <algorithm>
#include <system_error>

namespace selvy::FolderListing {

namespace fs = std::filesystem;

namespace {

bool keeps(const Options& options, const Entry& entry)
{
    if (options.skipHidden && entry.name.starts_with('.')) return false;
    if (options.kinds == Kinds::files && !entry.isFile) return false;
    if (options.kinds == Kinds::folders && !entry.isFolder) return false;
    return options.extensions.empty() || options.extensions.contains(FileNames::lowerExtension(entry.name));
}

bool before(Order order, const std::string& a, const std::string& b)
{
    if (order == Order::finder) {
        const int compared = Text::finderCompare(a, b);
        if (compared != 0) return compared < 0;
    } else if (order == Order::lowerCase) {
        const std::string lowerA = Text::lower(a), lowerB = Text::lower(b);
        if (lowerA != lowerB) return lowerA < lowerB;
    }
    return a < b;
}

}  // namespace

std::optional<std::vector<Entry>> tryEntries(const fs::path& folder, const Options& options)
{
    std::error_code error;
    return tryEntries(folder, options, error);
}

std::optional<std::vector<Entry>> tryEntries(const fs::path& folder, const Options& options, std::error_code& error)
{
    error.clear();
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<Entry> kept;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        Entry entry;
        entry.path = it->path();
        entry.name = entry.path.filename().string();
        std::error_code kindError;
        const fs::file_status own = it->symlink_status(kindError);
        entry.isFolder = !kindError && fs::is_directory(own);
        entry.isLink = !kindError && fs::is_symlink(own);
        entry.isFile = !kindError && (fs::is_regular_file(own) || (fs::is_symlink(own) && it->is_regular_file(kindError)));
        if (keeps(options, entry)) kept.push_back(std::move(entry));
    }
    if (error) return std::nullopt;
    std::sort(kept.begin(), kept.end(), [&](const Entry& a, const Entry& b) { return before(options.order, a.name, b.name); });
    return kept;
}

std::vector<Entry> entries(const fs::path& folder, const Options& options)
{
    std::optional<std::vector<Entry>> listed = tryEntries(folder, options);
    return listed ? std::move(*listed) : std::vector<Entry>{};
}

std::vector<fs::path> paths(const fs::path& folder, const Options& options)
{
    std::vector<fs::path> result;
    for (Entry& entry : entries(folder, options)) result.push_back(std::move(entry.path));
    return result;
}

std::optional<std::vector<std::string>> tryNames(const fs::path& folder, const Options& options)
{
    std::optional<std::vector<Entry>> listed = tryEntries(folder, options);
    if (!listed) return std::nullopt;
    std::vector<std::string> result;
    for (Entry& entry : *listed) result.push_back(std::move(entry.name));
    return result;
}

std::vector<std::string> names(const fs::path& folder, const Options& options)
{
    return tryNames(folder, options).value_or(std::vector<std::string>{});
}

namespace {

void walkFolder(const std::vector<Entry>& entries, const Options& listing, const WalkOptions& options,
                std::vector<std::string>& folders, WalkResult& result, const std::function<void(const WalkedEntry&)>& visit)
{
    for (const Entry& entry : entries) {
        WalkedEntry walked{entry, folders};
        visit(walked);
        if (!entry.isFolder || (options.enter && !options.enter(walked))) continue;
        std::error_code error;
        const auto inner = tryEntries(entry.path, listing, error);
        if (!inner) {
            if (!result.error) {
                result.error = error ? error : std::make_error_code(std::errc::io_error);
                result.failedFolder = entry.path;
            }
            continue;
        }
        folders.push_back(entry.name);
        walkFolder(*inner, listing, options, folders, result, visit);
        folders.pop_back();
    }
}

}  // namespace

WalkResult walk(const fs::path& root, const WalkOptions& options, const std::function<void(const WalkedEntry&)>& visit)
{
    WalkResult result;
    const Options listing{.skipHidden = options.skipHidden, .order = options.order};
    std::error_code error;
    const auto entries = tryEntries(root, listing, error);
    if (!entries) {
        result.error = error ? error : std::make_error_code(std::errc::io_error);
        result.failedFolder = root;
        return result;
    }
    result.rootListed = true;
    std::vector<std::string> folders;
    walkFolder(*entries, listing, options, folders, result, visit);
    return result;
}

}  // namespace selvy::FolderListing
