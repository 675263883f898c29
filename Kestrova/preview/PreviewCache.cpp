#include "preview/PreviewCache.h"

#include "foundation/AtomicFile.h"
#include "foundation/FolderListing.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace kestrova::preview {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMegabyte = 1048576;

bool olderThan(const PreviewCache::Entry& a, const PreviewCache::Entry& b)
{
    if (!a.modified) return b.modified.has_value();
    if (!b.modified) return false;
    return *a.modified < *b.modified;
}

}  // namespace

bool PreviewCache::isOwnFolder(const fs::path& folder)
{
    // A cache folder is the app's: "Previews" inside "Kestrova12". Either one made a link (to
    // the user's documents, to the drafts beside the cache, to the support folder itself) leads
    // to what is not ours to list or delete. Only the folders above the app's may be links: a
    // home on another disk is still the user's home.
    std::error_code absoluteError;
    fs::path named = fs::absolute(folder, absoluteError).lexically_normal();
    if (absoluteError) return false;
    if (!named.has_filename()) named = named.parent_path();
    const fs::path appFolder = named.parent_path();
    if (!appFolder.has_filename() || !appFolder.has_parent_path()) return false;
    std::error_code folderError;
    std::error_code rootError;
    const fs::path real = fs::weakly_canonical(named, folderError);
    const fs::path realRoot = fs::weakly_canonical(appFolder.parent_path(), rootError);
    if (folderError || rootError) return false;
    return real == realRoot / appFolder.filename() / named.filename();
}

std::vector<fs::path> PreviewCache::cacheFolders(const fs::path& supportRoot)
{
    return {supportRoot / "Kestrova12" / "Previews", supportRoot / "Kestrova12" / "Waveforms", supportRoot / "SelvyCore" / "Waveforms"};
}

PreviewCache::CacheReport PreviewCache::folderReport(const fs::path& folder)
{
    CacheReport report;
    if (!isOwnFolder(folder)) return report;
    // Sorted first, so that files of one date keep an order that does not depend on the disk.
    for (const selvy::FolderListing::Entry& item : selvy::FolderListing::entries(folder)) {
        Entry entry;
        entry.url = item.path;
        std::error_code itemError;
        // A link is deleted as a link: what it leads to is neither counted nor freed.
        const uintmax_t size = item.isFile && !item.isLink ? fs::file_size(item.path, itemError) : 0;
        entry.size = itemError ? 0 : static_cast<int64_t>(size);
        std::error_code timeError;
        const auto time = fs::last_write_time(item.path, timeError);
        if (!timeError) entry.modified = time;
        report.bytes += entry.size;
        report.entries.push_back(std::move(entry));
    }
    report.files = static_cast<int64_t>(report.entries.size());
    std::stable_sort(report.entries.begin(), report.entries.end(), olderThan);
    return report;
}

PreviewCache::CacheReport PreviewCache::cacheReport(const std::vector<fs::path>& folders)
{
    CacheReport all;
    for (const fs::path& folder : folders) {
        CacheReport one = folderReport(folder);
        all.files += one.files;
        all.bytes += one.bytes;
        std::move(one.entries.begin(), one.entries.end(), std::back_inserter(all.entries));
    }
    std::stable_sort(all.entries.begin(), all.entries.end(), olderThan);
    return all;
}

std::pair<std::vector<fs::path>, int64_t> PreviewCache::entriesOverBudget(const std::vector<fs::path>& folders, int64_t megabytes)
{
    // Budgets outside what 64-bit bytes can count are clamped, never multiplied blindly.
    if (megabytes > CacheMaintenance::largestBudgetMB) return {};
    const int64_t budget = std::max<int64_t>(megabytes, 0) * kMegabyte;
    const CacheReport report = cacheReport(folders);
    if (budget >= report.bytes) return {};
    int64_t excess = report.bytes - budget;
    std::vector<fs::path> chosen;
    int64_t total = 0;
    for (const Entry& entry : report.entries) {
        if (excess <= 0) break;
        chosen.push_back(entry.url);
        total += entry.size;
        excess -= entry.size;
    }
    return {chosen, total};
}

int64_t PreviewCache::removeCacheEntries(const std::vector<fs::path>& urls)
{
    int64_t freed = 0;
    for (const fs::path& url : urls) {
        // Checked again as the item goes: a folder made a link since the listing is not followed.
        if (!isOwnFolder(url.parent_path())) continue;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(url, error);
        const uintmax_t size = !error && fs::is_regular_file(status) ? fs::file_size(url, error) : 0;
        const int64_t bytes = error ? 0 : static_cast<int64_t>(size);
        std::error_code removeError;
        if (fs::remove(url, removeError) && !removeError) freed += bytes;
    }
    return freed;
}

int PreviewCache::pruneLeftoverPartials(const std::vector<fs::path>& folders, fs::file_time_type now)
{
    int removed = 0;
    for (const fs::path& folder : folders) {
        if (!isOwnFolder(folder)) continue;
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) continue;
        std::vector<fs::path> stale;
        for (const fs::directory_entry& item : it) {
            if (!item.path().filename().string().starts_with(".partial-")) continue;
            // A render at work holds its partial's lock; a killed one's partial goes at once.
            const selvy::LeftoverCheck check = selvy::removeIfWriterGone(item.path());
            if (check == selvy::LeftoverCheck::removed) ++removed;
            if (check != selvy::LeftoverCheck::unknown) continue;
            std::error_code timeError;
            const auto time = item.last_write_time(timeError);
            if (timeError || now - time > std::chrono::seconds(3600)) stale.push_back(item.path());
        }
        for (const fs::path& file : stale) {
            std::error_code removeError;
            if (fs::remove(file, removeError) && !removeError) ++removed;
        }
    }
    return removed;
}

int64_t CacheMaintenance::budgetMegabytes(const std::optional<nlohmann::json>& stored)
{
    if (!stored || stored->is_boolean() || !stored->is_number()) return defaultBudgetMB;
    int64_t value = 0;
    if (stored->is_number_unsigned()) {
        const uint64_t raw = stored->get<uint64_t>();
        value = raw > static_cast<uint64_t>(INT64_MAX) ? noLimit : static_cast<int64_t>(raw);
    } else if (stored->is_number_integer()) {
        value = stored->get<int64_t>();
    } else {
        const double raw = stored->get<double>();
        if (!std::isfinite(raw) || raw != std::trunc(raw)) return defaultBudgetMB;
        if (raw >= 9.2233720368547758e18) value = noLimit;
        else if (raw < -9.2233720368547758e18) return defaultBudgetMB;
        else value = static_cast<int64_t>(raw);
    }
    // A negative budget would evict every preview; it is a broken setting, not a wish.
    if (value < 0) return defaultBudgetMB;
    // A budget whose bytes overflow 64 bits is larger than any disk: no limit.
    if (value > largestBudgetMB) return noLimit;
    return value;
}

std::vector<std::string> CacheMaintenance::run(const std::vector<fs::path>& folders, int64_t budgetMB)
{
    std::vector<std::string> lines;
    const int removed = PreviewCache::pruneLeftoverPartials(folders);
    if (removed > 0)
        lines.push_back("[preview cache] removed " + std::to_string(removed) + " leftover partial render" + (removed == 1 ? "" : "s"));
    if (budgetMB == noLimit) return lines;
    const auto [chosen, total] = PreviewCache::entriesOverBudget(folders, budgetMB);
    if (chosen.empty()) return lines;
    const int64_t freed = PreviewCache::removeCacheEntries(chosen);
    lines.push_back("[preview cache] over the " + std::to_string(budgetMB) + " MB budget \u2014 removed " +
                    std::to_string(chosen.size()) + " entries, freed " + std::to_string(freed / kMegabyte) + " MB");
    return lines;
}

}  // namespace kestrova::preview
