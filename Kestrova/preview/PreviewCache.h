#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// The preview caches on disk (rendered mixes and waveform peak files): what they hold, what
/// to delete to get under a budget, and the partial renders interrupted runs left. The file
/// system is the only state; every operation may run on any thread and reports no errors.
namespace kestrova::preview::PreviewCache {

/// One listed cache item.
struct Entry {
    std::filesystem::path url{};
    int64_t size = 0;  ///< 0 when unreadable
    std::optional<std::filesystem::file_time_type> modified{};  ///< absent: older than everything
};

struct CacheReport {
    int64_t files = 0;
    int64_t bytes = 0;
    std::vector<Entry> entries;  ///< least recently used first
};

/// True when neither the folder nor the app's folder that holds it ("Previews" inside
/// "Kestrova12") is a link: a cache folder whose path leads anywhere but to itself (the user's
/// documents, the drafts beside it, the support folder) is not the cache, and nothing here lists,
/// counts or deletes through it. The folders above the app's may be links.
bool isOwnFolder(const std::filesystem::path& folder);
/// The cache folders under the support root: "Kestrova12/Previews", "Kestrova12/Waveforms" and
/// "SelvyCore/Waveforms" (peaks earlier versions prewarmed there count against the budget too).
std::vector<std::filesystem::path> cacheFolders(const std::filesystem::path& supportRoot);
/// The folder's visible items, oldest first; empty when it cannot be listed or is not
/// `isOwnFolder`. A link among them counts 0 bytes: deleting it frees nothing it leads to.
CacheReport folderReport(const std::filesystem::path& folder);
/// All folders' items together, oldest first.
CacheReport cacheReport(const std::vector<std::filesystem::path>& folders);
/// The shortest run of oldest entries whose sizes cover the excess over `megabytes` × 2^20
/// bytes, and their total; empty within budget. A negative budget counts as 0; one too large
/// for 64-bit bytes never evicts.
std::pair<std::vector<std::filesystem::path>, int64_t> entriesOverBudget(const std::vector<std::filesystem::path>& folders,
                                                                        int64_t megabytes);
/// Deletes the items, each one only while its folder is `isOwnFolder` (a link is deleted, never
/// what it leads to); answers the bytes of those actually deleted.
int64_t removeCacheEntries(const std::vector<std::filesystem::path>& urls);
/// In each `isOwnFolder` folder, deletes ".partial-" files whose render is gone (no process holds their lock), and on a file
/// system without locks those older than an hour (or of unknown age); answers how many.
int pruneLeftoverPartials(const std::vector<std::filesystem::path>& folders,
                          std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace kestrova::preview::PreviewCache

/// The once-per-launch tidy-up of the preview caches.
namespace kestrova::preview::CacheMaintenance {

inline constexpr int64_t defaultBudgetMB = 4096;
/// The stored budget that means "no limit".
inline constexpr int64_t noLimit = INT64_MAX;
/// The largest budget whose byte count fits 64 bits.
inline constexpr int64_t largestBudgetMB = INT64_MAX / 1048576;

/// The budget from the stored `ks12.previewCacheBudgetMB`: an integral number is taken as is;
/// anything else, and a negative number, gives 4096. A number too large to count in bytes
/// means no limit.
int64_t budgetMegabytes(const std::optional<nlohmann::json>& stored);
/// Prunes leftovers and evicts over the budget; answers the log lines, each starting
/// "[preview cache] ".
std::vector<std::string> run(const std::vector<std::filesystem::path>& folders, int64_t budgetMB);

}  // namespace kestrova::preview::CacheMaintenance
