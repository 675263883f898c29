/*
 * Measures the preview cache folders against a stored budget, works out which library songs own
 * the cached mixes, and deletes or renders entries on request. File work goes through run() as a
 * job carrying copies of the settings and services it needs; its result is posted back with
 * postToThreadOf, where the members are replaced and changed is emitted. Deletions and renders
 * raise m_busy before their job and lower it in the posted result; canReclaim(), canRender() and
 * canClear() stay false meanwhile. A new report and breakdown are then asked for, since both
 * describe the files on disk.
 */
#include "settings/PreviewCacheSection.h"

#include "foundation/UserDefaults.h"
#include "settings/SongPreviewStems.h"
#include "common/OffMainThread.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace kestrova {

namespace fs = std::filesystem;
using preview::PreviewCache::CacheReport;
using OverBudget = std::pair<std::vector<fs::path>, int64_t>;

namespace {

// Binary units, so the stored choice of 1024 megabytes is exactly one kGigabyte.
constexpr int64_t kMegabyte = 1048576;
constexpr int64_t kGigabyte = 1073741824;

/// The song's name in the breakdown: its folder's name up to the first " | ".
std::string songName(const std::string& folder)
{
    // A folder ".../Sunrise | 120" is listed as "Sunrise"; a name without the separator is kept
    // whole.
    const std::string name = fs::path(folder).filename().string();
    const std::size_t bar = name.find(" | ");
    return bar == std::string::npos ? name : name.substr(0, bar);
}

fs::path standardized(const fs::path& file)
{
    // Works on the text alone: "a/./b" becomes "a/b", but the disk is not read and links are not
    // resolved. Paths can be matched only when both sides have gone through it.
    return file.lexically_normal();
}

/// The entries over `budget` megabytes, oldest first, and their bytes; none under "No limit".
OverBudget overBudgetOf(const std::vector<fs::path>& folders, int64_t budget)
{
    // The budget in bytes of "No limit" does not fit 64 bits: nothing is ever over it.
    if (budget == preview::CacheMaintenance::noLimit) return {};
    return preview::PreviewCache::entriesOverBudget(folders, budget);
}

}  // namespace

const std::vector<std::pair<std::string, int64_t>>& previewcache::budgetChoices()
{
    // Built once, so the returned reference stays valid for the life of the program. The values
    // are megabytes, as the settings store them.
    static const std::vector<std::pair<std::string, int64_t>> choices{
        {"1 GB", 1024}, {"2 GB", 2048}, {"4 GB", 4096}, {"8 GB", 8192}, {"No limit", preview::CacheMaintenance::noLimit}};
    return choices;
}

// Starts no file work: the report and the breakdown stay empty until appear() or one of the
// reloads asks for them.
PreviewCacheSection::PreviewCacheSection(selvy::UserDefaults& defaults, Services services, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_services(std::move(services))
{
}

int64_t PreviewCacheSection::budgetMB() const
{
    return preview::CacheMaintenance::budgetMegabytes(m_defaults.object(budgetKey));
}

void PreviewCacheSection::setBudgetMB(int64_t megabytes)
{
    // Stored first, because recomputeOverBudget() reads the budget back from the settings. The
    // signal below refreshes the budget texts; the list for Reclaim follows with its own signal
    // once the job has posted it.
    m_defaults.set(budgetKey, megabytes);
    recomputeOverBudget();
    emit changed();
}

bool PreviewCacheSection::unlimited() const
{
    return budgetMB() == preview::CacheMaintenance::noLimit;
}

std::string PreviewCacheSection::libraryRootPath() const
{
    return m_defaults.string(libraryRootKey).value_or(std::string());
}

double previewcache::usedFraction(int64_t bytes, int64_t budgetMB)
{
    // Keeps the division below from meeting a zero budget, and a negative one from giving a
    // negative share.
    if (budgetMB == preview::CacheMaintenance::noLimit || budgetMB <= 0) return 0;
    // The factors become doubles before they are multiplied, so the product cannot overflow 64
    // bits. 1610612736 bytes against 1024 MB give 1.5.
    return static_cast<double>(bytes) / (static_cast<double>(budgetMB) * static_cast<double>(kMegabyte));
}

bool previewcache::nearLimit(int64_t bytes, int64_t budgetMB)
{
    if (budgetMB == preview::CacheMaintenance::noLimit || budgetMB <= 0) return false;
    // With a budget of 1024 MB this turns true from 819.2 MB on.
    return usedFraction(bytes, budgetMB) >= 0.8;
}

std::string previewcache::sizeText(int64_t bytes)
{
    char text[64];
    // The unit is chosen before rounding: one byte short of 2^30 still prints as "1024 MB", and
    // less than half a megabyte as "0 MB".
    if (bytes >= kGigabyte)
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / static_cast<double>(kGigabyte));
    else
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / static_cast<double>(kMegabyte));
    return text;
}

std::string PreviewCacheSection::usageText() const
{
    return std::to_string(m_report.files) + " files, " + previewcache::sizeText(m_report.bytes);
}

std::string PreviewCacheSection::budgetText() const
{
    if (unlimited()) return {};
    return "of " + std::to_string(budgetMB() / 1024) + " GB";
}

std::string PreviewCacheSection::warningText() const
{
    // Cut down so that 99.9 % does not already read as 100 % full.
    const double percent = std::floor(usedFraction() * 100);
    return "The cache is " + std::to_string(static_cast<int64_t>(percent)) + "% full.";
}

std::optional<std::string> PreviewCacheSection::keepMoreTitle() const
{
    const int64_t budget = budgetMB();
    // The same three budgets that keepMore() acts on; change both together, or the button offers a
    // step that does nothing. At 2048 the text says 2048 * 2 / 1024 = 4 GB.
    if (budget != 1024 && budget != 2048 && budget != 4096) return std::nullopt;
    return "Keep up to " + std::to_string(budget * 2 / 1024) + " GB instead";
}

std::optional<std::string> PreviewCacheSection::freeUnusedTitle() const
{
    if (m_orphanBytes < 1) return std::nullopt;
    return "Free " + previewcache::sizeText(m_orphanBytes) + " of unused";
}

std::optional<std::string> PreviewCacheSection::breakdownTitle() const
{
    // Unused bytes alone are enough for a title, which then reads "0 songs".
    if (m_bySong.empty() && m_orphanBytes <= 0) return std::nullopt;
    return "What's using it: " + std::to_string(m_bySong.size()) + " song" + (m_bySong.size() == 1 ? "" : "s");
}

std::vector<PreviewCacheSection::SongUse> PreviewCacheSection::listedSongRows() const
{
    // The rows are the largest users because refreshBreakdown() sorts m_bySong by size. The
    // minimum keeps the end iterator inside a list shorter than listedSongs.
    return {m_bySong.begin(), m_bySong.begin() + static_cast<std::ptrdiff_t>(std::min(m_bySong.size(), listedSongs))};
}

std::optional<std::string> PreviewCacheSection::moreSongsText() const
{
    if (m_bySong.size() <= listedSongs) return std::nullopt;
    return "and " + std::to_string(m_bySong.size() - listedSongs) + " more songs";
}

std::string PreviewCacheSection::reclaimTitle() const
{
    return "Reclaim " + previewcache::sizeText(m_overBudget.second);
}

bool PreviewCacheSection::canReclaim() const
{
    // The list is also empty under "No limit", so nothing can be reclaimed then.
    return !m_busy && !m_overBudget.first.empty();
}

std::string PreviewCacheSection::renderTitle() const
{
    if (!m_warm) return "Render all now";
    // The first number counts the songs already passed, so the one in hand is one more: (2, 12)
    // reads "Rendering 3 of 12".
    return "Rendering " + std::to_string(m_warm->first + 1) + " of " + std::to_string(m_warm->second) + "\u2026";
}

bool PreviewCacheSection::canRender() const
{
    return !m_busy && !libraryRootPath().empty();
}

bool PreviewCacheSection::canClear() const
{
    return !m_busy && m_report.files > 0;
}

void PreviewCacheSection::run(std::function<void()> work)
{
    // Without a pool the work runs at once on the caller's thread, so callers must have set their
    // state before they call.
    if (m_services.worker)
        detail::startHandedOver(*m_services.worker, std::move(work));
    else
        work();
}

void PreviewCacheSection::recomputeOverBudget()
{
    // Read here and not in the job, so the worker does not touch the settings or the members.
    const int64_t budget = budgetMB();
    QPointer<PreviewCacheSection> self(this);
    run([self, this, budget, folders = m_services.folders] {
        OverBudget over = overBudgetOf(folders, budget);
        postToThreadOf(
            self.data(), [this, over = std::move(over)]() mutable {
                m_overBudget = std::move(over);
                emit changed();
            });
    });
}

void PreviewCacheSection::takeReport(CacheReport report, OverBudget over)
{
    // Both values come from one job, so the usage text and the size offered for Reclaim describe
    // the same state of the folders.
    m_report = std::move(report);
    m_overBudget = std::move(over);
    emit changed();
}

void PreviewCacheSection::appear()
{
    // Needed beside the breakdown: without a library root refreshBreakdown() makes no report, yet
    // the cache still has a size to show.
    reloadReport();
    refreshBreakdown();
}

void PreviewCacheSection::reloadReport()
{
    const int64_t budget = budgetMB();
    QPointer<PreviewCacheSection> self(this);
    run([self, this, budget, folders = m_services.folders] {
        CacheReport report = preview::PreviewCache::cacheReport(folders);
        OverBudget over = overBudgetOf(folders, budget);
        postToThreadOf(
            self.data(), [this, report = std::move(report), over = std::move(over)]() mutable { takeReport(std::move(report), std::move(over)); });
    });
}

void PreviewCacheSection::refreshBreakdown()
{
    const std::string root = libraryRootPath();
    // With no library there is nothing to judge ownership by, so no song is listed and no mix is
    // called unused. The report is left as it is.
    if (root.empty()) {
        m_bySong.clear();
        m_orphanBytes = 0;
        m_orphans.clear();
        emit changed();
        return;
    }
    const int64_t budget = budgetMB();
    QPointer<PreviewCacheSection> self(this);
    run([self, this, root, budget, services = m_services] {
        CacheReport report = preview::PreviewCache::cacheReport(services.folders);
        std::map<fs::path, int64_t> sizes;
        // Keyed by the normalized path, so that a mix path from mixFile finds its entry even when
        // the two are spelled differently.
        for (const preview::PreviewCache::Entry& entry : report.entries) sizes.emplace(standardized(entry.url), entry.size);
        std::optional<LibraryIndex> index = services.loadIndex ? services.loadIndex(fs::path(root)) : std::nullopt;
        std::vector<SongUse> songs;
        std::set<fs::path> used;
        if (index) {
            for (const LibraryIndex::Song& song : index->songs) {
                const std::vector<fs::path> stems = librarySongPreviewStems(song.folder, song.als, services.skipWords);
                if (stems.empty() || !services.mixFile) continue;
                const std::optional<fs::path> mix = services.mixFile(stems);
                if (!mix) continue;
                const fs::path key = standardized(*mix);
                const auto size = sizes.find(key);
                // A mix that is not in the report has not been rendered yet, and its song is left
                // out of the list.
                if (size == sizes.end()) continue;
                used.insert(key);
                // Two songs that share one mix are both listed with its full size, so the rows can
                // add up to more than the cache holds.
                songs.push_back({songName(song.folder), size->second});
            }
        }
        std::vector<fs::path> orphans;
        int64_t orphanBytes = 0;
        // The first folder must come without a trailing slash: normalizing keeps the slash, and
        // parent_path() below would then never equal it.
        const fs::path previews = services.folders.empty() ? fs::path() : standardized(services.folders.front());
        for (const preview::PreviewCache::Entry& entry : report.entries) {
            const fs::path key = standardized(entry.url);
            // Waveform files are never unused: only the mixes' folder counts.
            if (previews.empty() || key.parent_path() != previews || used.count(key)) continue;
            // The path goes in as the report spells it, since this list is what freeUnused()
            // deletes; the normalized key serves only for comparing.
            orphans.push_back(entry.url);
            orphanBytes += entry.size;
        }
        // Largest first; songs of equal size keep the index's order.
        std::stable_sort(songs.begin(), songs.end(), [](const SongUse& a, const SongUse& b) { return a.bytes > b.bytes; });
        OverBudget over = overBudgetOf(services.folders, budget);
        postToThreadOf(
            self.data(),
            [this, report = std::move(report), songs = std::move(songs), orphans = std::move(orphans), orphanBytes, over = std::move(over)]() mutable {
                // The breakdown is set before takeReport(), whose signal then shows listeners the
                // new songs and the new report together.
                m_bySong = std::move(songs);
                m_orphans = std::move(orphans);
                m_orphanBytes = orphanBytes;
                takeReport(std::move(report), std::move(over));
            });
    });
}

void PreviewCacheSection::reclaim()
{
    if (m_overBudget.first.empty()) return;
    // Deletes the list as last worked out, copied into the job; the folders passed in are not
    // needed.
    removeThenReport([urls = m_overBudget.first](const std::vector<fs::path>&) { return urls; });
}

void PreviewCacheSection::removeThenReport(std::function<std::vector<fs::path>(const std::vector<fs::path>& folders)> chosen)
{
    // Announced before the job starts, so the action buttons can be disabled while files are being
    // deleted.
    m_busy = true;
    emit changed();
    const int64_t budget = budgetMB();
    QPointer<PreviewCacheSection> self(this);
    run([self, this, budget, folders = m_services.folders, chosen = std::move(chosen)] {
        // The choice is made on the worker because clearAll() reads the folders to make it.
        // Reporting must follow the removal, or the deleted files would still be counted.
        preview::PreviewCache::removeCacheEntries(chosen(folders));
        CacheReport report = preview::PreviewCache::cacheReport(folders);
        OverBudget over = overBudgetOf(folders, budget);
        postToThreadOf(
            self.data(),
            [this, report = std::move(report), over = std::move(over)]() mutable {
                // Lowered before takeReport() emits changed, so that listeners already find the
                // actions available again.
                m_busy = false;
                takeReport(std::move(report), std::move(over));
                refreshBreakdown();
            });
    });
}

void PreviewCacheSection::freeUnused()
{
    m_busy = true;
    emit changed();
    QPointer<PreviewCacheSection> self(this);
    // Takes the unused mixes as the last breakdown found them; the refresh afterwards replaces
    // that list.
    run([self, this, urls = m_orphans] {
        preview::PreviewCache::removeCacheEntries(urls);
        postToThreadOf(
            self.data(),
            [this] {
                m_busy = false;
                emit changed();
                reloadReport();
                refreshBreakdown();
            });
    });
}

void PreviewCacheSection::renderAll()
{
    const std::string root = libraryRootPath();
    if (root.empty() || m_busy) return;
    m_busy = true;
    // Having a value is what marks a render as running; the loop below fills in the real counts.
    m_warm = std::pair<int, int>(0, 0);
    emit changed();
    QPointer<PreviewCacheSection> self(this);
    run([self, this, root, services = m_services] {
        const std::optional<LibraryIndex> index = services.loadIndex ? services.loadIndex(fs::path(root)) : std::nullopt;
        // Without an index the list is empty: the loop is skipped, and the final post still ends
        // the busy state.
        const std::vector<LibraryIndex::Song> songs = index ? index->songs : std::vector<LibraryIndex::Song>{};
        const int total = static_cast<int>(songs.size());
        for (int i = 0; i < total; ++i) {
            postToThreadOf(
                self.data(),
                [this, i, total] {
                    // Posted before the song is rendered, so i is the number of songs passed. A
                    // song without stems counts as well.
                    m_warm = std::pair<int, int>(i, total);
                    emit changed();
                });
            // One song at a time: the next starts only once this render has returned.
            const std::vector<fs::path> stems = librarySongPreviewStems(songs[static_cast<std::size_t>(i)].folder,
                                                                        songs[static_cast<std::size_t>(i)].als, services.skipWords);
            if (!stems.empty() && services.render) services.render(stems);
        }
        postToThreadOf(
            self.data(),
            [this] {
                // Both are reset before the signal, so title and button return in one update. The
                // reloads then pick up the new mixes.
                m_warm.reset();
                m_busy = false;
                emit changed();
                reloadReport();
                refreshBreakdown();
            });
    });
}

void PreviewCacheSection::clearAll()
{
    removeThenReport([](const std::vector<fs::path>& folders) {
        std::vector<fs::path> all;
        // Lists the folders afresh instead of using m_report, so files written since the last
        // report are deleted too.
        for (const preview::PreviewCache::Entry& entry : preview::PreviewCache::cacheReport(folders).entries) all.push_back(entry.url);
        return all;
    });
}

void PreviewCacheSection::keepMore()
{
    const int64_t budget = budgetMB();
    // 8 GB, "No limit" and any value between the steps are left alone.
    if (budget == 1024 || budget == 2048 || budget == 4096) setBudgetMB(budget * 2);
}

}  // namespace kestrova
