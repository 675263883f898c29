#pragma once

#include <QObject>

#include "songlibrary/LibraryIndex.h"
#include "preview/PreviewCache.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QThreadPool;

namespace selvy {
class UserDefaults;
}

namespace kestrova {

/// The preview cache card's sums and texts that need no cache: plain functions the section and
/// the card share.
namespace previewcache {

/// The budget choices in menu order: label and stored value.
const std::vector<std::pair<std::string, int64_t>>& budgetChoices();
/// The report's bytes against the budget; 0 with no limit or no budget. Not capped at 1.
double usedFraction(int64_t bytes, int64_t budgetMB);
/// 80 % or more of a budget.
bool nearLimit(int64_t bytes, int64_t budgetMB);
/// "1.5 GB" from 2^30 bytes up, else whole megabytes: "850 MB".
std::string sizeText(int64_t bytes);

}  // namespace previewcache

/// The preview cache card of the Settings window without its drawing: the two caches' report
/// against the stored budget, which library songs own the cached mixes and what belongs to
/// none, and the actions (choose the budget, reclaim down to it, free the unused mixes, render
/// every song's mix, clear both caches). Reports, the breakdown, the deletions and the renders
/// run on the worker; results come back on the main thread, where `changed` follows each.
class PreviewCacheSection : public QObject {
    Q_OBJECT
public:
    /// The settings keys the section reads.
    static constexpr std::string_view budgetKey = "ks12.previewCacheBudgetMB";
    static constexpr std::string_view libraryRootKey = "ks12.libraryRoot";
    /// How many song rows the breakdown lists.
    static constexpr std::size_t listedSongs = 12;

    struct Services {
        /// The cache folders the report covers; the first is the preview mixes' folder.
        std::vector<std::filesystem::path> folders;
        /// The cache file of a stem list, whether or not it exists; none without a cache.
        std::function<std::optional<std::filesystem::path>(const std::vector<std::filesystem::path>&)> mixFile;
        /// Renders a stem list's mix (or touches the cached one); blocks until done.
        std::function<void(const std::vector<std::filesystem::path>&)> render;
        /// The library's index for a root; none when there is no usable one.
        std::function<std::optional<LibraryIndex>(const std::filesystem::path&)> loadIndex;
        /// The words that keep a stem out of a preview mix.
        std::vector<std::string> skipWords;
        /// Where the section's file work runs; must outlive the section, whose owner joins it.
        QThreadPool* worker = nullptr;
    };

    struct SongUse {
        std::string name;
        int64_t bytes = 0;
        bool operator==(const SongUse&) const = default;
    };

    /// `defaults` must outlive the section.
    PreviewCacheSection(selvy::UserDefaults& defaults, Services services, QObject* parent = nullptr);

    // --- Settings ---
    /// The stored budget read as the launch-time tidy-up reads it (no negative budget, none
    /// that overflows in bytes).
    int64_t budgetMB() const;
    void setBudgetMB(int64_t megabytes);
    bool unlimited() const;
    /// The library folder the breakdown reads and renders: `ks12.libraryRoot`, the Song
    /// Library's own choice; empty when none was chosen (the converter's output folder does not
    /// stand in).
    std::string libraryRootPath() const;

    // --- State ---
    const preview::PreviewCache::CacheReport& report() const { return m_report; }
    bool busy() const { return m_busy; }
    const std::vector<SongUse>& bySong() const { return m_bySong; }
    int64_t orphanBytes() const { return m_orphanBytes; }
    const std::vector<std::filesystem::path>& orphans() const { return m_orphans; }
    /// (done, total) while "Render all now" runs.
    const std::optional<std::pair<int, int>>& warm() const { return m_warm; }
    /// The oldest entries whose removal brings the caches to the budget, and their bytes, as
    /// last worked out; none with no limit.
    const std::pair<std::vector<std::filesystem::path>, int64_t>& overBudget() const { return m_overBudget; }

    // --- Texts and maths ---
    /// The report's bytes against the budget (`previewcache::usedFraction`, `nearLimit`).
    double usedFraction() const { return previewcache::usedFraction(m_report.bytes, budgetMB()); }
    bool nearLimit() const { return previewcache::nearLimit(m_report.bytes, budgetMB()); }
    /// "12 files, 850 MB".
    std::string usageText() const;
    /// "of 4 GB"; empty with no limit.
    std::string budgetText() const;
    /// "The cache is 137% full." (the percentage cut, not rounded).
    std::string warningText() const;
    /// "Keep up to 2 GB instead" at 1, 2 or 4 GB; none otherwise.
    std::optional<std::string> keepMoreTitle() const;
    /// "Free 120 MB of unused" when something is unused.
    std::optional<std::string> freeUnusedTitle() const;
    /// "What's using it: 3 songs"; none when nothing is listed and nothing is unused.
    std::optional<std::string> breakdownTitle() const;
    /// The songs the breakdown lists (the first 12) and "and 3 more songs" past them.
    std::vector<SongUse> listedSongRows() const;
    std::optional<std::string> moreSongsText() const;
    /// "Reclaim 512 MB".
    std::string reclaimTitle() const;
    bool canReclaim() const;
    /// "Render all now", or "Rendering 3 of 12…" while it runs.
    std::string renderTitle() const;
    bool canRender() const;
    bool canClear() const;

    // --- Actions ---
    /// A fresh report and breakdown (the card coming on screen).
    void appear();
    void reloadReport();
    void refreshBreakdown();
    /// Deletes the entries over the budget as last worked out.
    void reclaim();
    /// Deletes the mixes no library song owns.
    void freeUnused();
    /// Renders every indexed song's mix, one song at a time.
    void renderAll();
    /// Deletes every entry of both caches.
    void clearAll();
    /// One budget step up (1 → 2 → 4 → 8 GB); nothing is deleted.
    void keepMore();

signals:
    void changed();

private:
    void run(std::function<void()> work);
    /// Takes a report made on the worker and works out the entries over the budget there too.
    void takeReport(preview::PreviewCache::CacheReport report, std::pair<std::vector<std::filesystem::path>, int64_t> over);
    /// Removes the entries `chosen` picks from the cache folders on the worker, then reports again.
    void removeThenReport(std::function<std::vector<std::filesystem::path>(const std::vector<std::filesystem::path>& folders)> chosen);
    void recomputeOverBudget();

    selvy::UserDefaults& m_defaults;
    Services m_services;
    preview::PreviewCache::CacheReport m_report;
    bool m_busy = false;
    std::vector<SongUse> m_bySong;
    int64_t m_orphanBytes = 0;
    std::vector<std::filesystem::path> m_orphans;
    std::optional<std::pair<int, int>> m_warm;
    std::pair<std::vector<std::filesystem::path>, int64_t> m_overBudget;
};

}  // namespace kestrova
