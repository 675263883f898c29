// The preview caches' upkeep: the stored budget, the report, eviction of the least recently used
// entries over the budget, leftover partial renders, and the lines the launch prints.
#include "preview/PreviewCache.h"
#include "preview/CacheEntries.h"

#include "model/ModelTestSupport.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>

namespace kestrova::preview {

namespace {

namespace fs = std::filesystem;

// --- Cache budget -----------------------------------------------------------------------------

struct BudgetCase {
    std::string label;
    std::optional<nlohmann::json> stored;
    int64_t budget;
};
void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.label; }

class CacheBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(CacheBudget, IntegralNumbersOnlyClampedToWhatBytesCanCount)
{
    EXPECT_EQ(CacheMaintenance::budgetMegabytes(GetParam().stored), GetParam().budget);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CacheBudget,
    ::testing::Values(BudgetCase{"Absent", std::nullopt, 4096}, BudgetCase{"Integer", nlohmann::json(2048), 2048},
                      BudgetCase{"IntegralDouble", nlohmann::json(1024.0), 1024}, BudgetCase{"Fraction", nlohmann::json(1.5), 4096},
                      BudgetCase{"Text", nlohmann::json("2048"), 4096}, BudgetCase{"Boolean", nlohmann::json(true), 4096},
                      BudgetCase{"Zero", nlohmann::json(0), 0}, BudgetCase{"Negative", nlohmann::json(-5), 4096},
                      BudgetCase{"NoLimit", nlohmann::json(INT64_MAX), CacheMaintenance::noLimit},
                      BudgetCase{"LargestCountable", nlohmann::json(CacheMaintenance::largestBudgetMB), CacheMaintenance::largestBudgetMB},
                      BudgetCase{"OverflowingBytes", nlohmann::json(CacheMaintenance::largestBudgetMB + 1), CacheMaintenance::noLimit},
                      BudgetCase{"HugeUnsigned", nlohmann::json(UINT64_MAX), CacheMaintenance::noLimit},
                      BudgetCase{"HugeDouble", nlohmann::json(1e30), CacheMaintenance::noLimit}),
    selvy::test::LabelName{});

// --- The cache budget on disk -------------------------------------------------------------------

class CacheFolders : public ::testing::Test {
protected:
    testing::ScratchFolder scratch{"cache"};
    std::vector<fs::path> folders = PreviewCache::cacheFolders(scratch.path());

    void entry(const fs::path& file, int64_t mebibytes, int minutesAgo) { testing::sparseEntry(file, mebibytes, minutesAgo); }
};

TEST_F(CacheFolders, OldestEntriesCoveringTheExcessAreEvictedAndReported)
{
    entry(folders[0] / "mix-a.m4a", 300, 30);
    entry(folders[1] / "wf-b.peaks", 200, 20);
    entry(folders[0] / "mix-c.m4a", 500, 10);
    const auto [chosen, total] = PreviewCache::entriesOverBudget(folders, 600);
    EXPECT_EQ(chosen, (std::vector<fs::path>{folders[0] / "mix-a.m4a", folders[1] / "wf-b.peaks"}));
    EXPECT_EQ(total, 500ll * 1048576);
    EXPECT_TRUE(PreviewCache::entriesOverBudget(folders, 1000).first.empty());
    EXPECT_EQ(PreviewCache::entriesOverBudget(folders, 0).first.size(), 3u);
    EXPECT_EQ(PreviewCache::entriesOverBudget(folders, -7).first.size(), 3u);
    EXPECT_TRUE(PreviewCache::entriesOverBudget(folders, CacheMaintenance::largestBudgetMB + 1).first.empty());
    const std::vector<std::string> lines = CacheMaintenance::run(folders, 600);
    EXPECT_EQ(lines, (std::vector<std::string>{"[preview cache] over the 600 MB budget \u2014 removed 2 entries, freed 500 MB"}));
    EXPECT_FALSE(fs::exists(folders[0] / "mix-a.m4a"));
    EXPECT_TRUE(fs::exists(folders[0] / "mix-c.m4a"));
}

// A render at work holds its partial's lock, however long it runs; a killed render's partial
// holds none and goes at once, however recent.
TEST_F(CacheFolders, PartialRendersWhoseRenderIsGoneArePrunedAndCounted)
{
    const int atWork = testing::partialAtWork(folders[0] / ".partial-1.m4a", 120);
    entry(folders[0] / ".partial-2.m4a", 0, 61);
    entry(folders[0] / ".partial-3.m4a", 0, 120);
    entry(folders[0] / ".partial-killed.m4a", 0, 0);
    entry(folders[0] / ".hidden", 0, 500);
    EXPECT_EQ(PreviewCache::folderReport(folders[0]).files, 0);
    EXPECT_EQ(CacheMaintenance::run(folders, CacheMaintenance::noLimit),
              (std::vector<std::string>{"[preview cache] removed 3 leftover partial renders"}));
    EXPECT_TRUE(fs::exists(folders[0] / ".partial-1.m4a"));
    EXPECT_FALSE(fs::exists(folders[0] / ".partial-killed.m4a"));
    EXPECT_TRUE(fs::exists(folders[0] / ".hidden"));
    entry(folders[0] / ".partial-4.m4a", 0, 90);
    EXPECT_EQ(CacheMaintenance::run(folders, CacheMaintenance::noLimit),
              (std::vector<std::string>{"[preview cache] removed 1 leftover partial render"}));
    ::close(atWork);
    EXPECT_EQ(CacheMaintenance::run(folders, CacheMaintenance::noLimit),
              (std::vector<std::string>{"[preview cache] removed 1 leftover partial render"}));
    EXPECT_TRUE(CacheMaintenance::run(folders, 4096).empty());
}


TEST_F(CacheFolders, ABudgetEqualToTheTotalKeepsEverythingAndOneByteMoreEvictsTheOldest)
{
    entry(folders[0] / "mix-a.m4a", 1, 30);
    entry(folders[1] / "wf-b.peaks", 1, 20);
    EXPECT_TRUE(PreviewCache::entriesOverBudget(folders, 2).first.empty());
    std::ofstream(folders[1] / "wf-c.peaks") << "x";
    const auto [chosen, total] = PreviewCache::entriesOverBudget(folders, 2);
    EXPECT_EQ(chosen, std::vector<fs::path>{folders[0] / "mix-a.m4a"});
    EXPECT_EQ(total, 1048576);
}

TEST_F(CacheFolders, BudgetZeroChoosesUpToTheLastEntryWithBytes)
{
    entry(folders[0] / "mix-a.m4a", 1, 30);
    entry(folders[0] / "mix-b.m4a", 0, 20);
    entry(folders[1] / "wf-c.peaks", 1, 10);
    entry(folders[1] / "wf-d.peaks", 0, 5);
    EXPECT_EQ(PreviewCache::entriesOverBudget(folders, 0).first,
              (std::vector<fs::path>{folders[0] / "mix-a.m4a", folders[0] / "mix-b.m4a", folders[1] / "wf-c.peaks"}));
}

TEST_F(CacheFolders, AnEmptyOrMissingCacheReportsNothingAndEvictsNothing)
{
    const PreviewCache::CacheReport report = PreviewCache::cacheReport(folders);
    EXPECT_EQ(report.files, 0);
    EXPECT_EQ(report.bytes, 0);
    fs::create_directories(folders[0]);
    for (int64_t budget : {int64_t{0}, int64_t{1}, int64_t{4096}}) EXPECT_TRUE(PreviewCache::entriesOverBudget(folders, budget).first.empty());
}

TEST_F(CacheFolders, ReportListsVisibleItemsOldestFirstWithTheirSizes)
{
    entry(folders[1] / "wf-new.peaks", 2, 1);
    entry(folders[0] / "mix-old.m4a", 1, 300);
    entry(folders[0] / ".partial-x.m4a", 5, 300);
    entry(folders[0] / ".DS_Store", 5, 300);
    fs::create_directories(folders[0] / "folder");
    const PreviewCache::CacheReport report = PreviewCache::cacheReport(folders);
    EXPECT_EQ(report.files, 3);
    EXPECT_EQ(report.bytes, 3 * 1048576);
    ASSERT_EQ(report.entries.size(), 3u);
    EXPECT_EQ(report.entries[0].url, folders[0] / "mix-old.m4a");
    EXPECT_EQ(report.entries[1].url, folders[1] / "wf-new.peaks");
    EXPECT_EQ(report.entries[1].size, 2 * 1048576);
    EXPECT_EQ(report.entries[2].url, folders[0] / "folder");  // listed, counted as 0 bytes
    EXPECT_EQ(report.entries[2].size, 0);
}

TEST_F(CacheFolders, RemovingSkipsAnEntryThatIsGoneAndCountsOnlyWhatWasDeleted)
{
    entry(folders[0] / "mix-a.m4a", 1, 30);
    entry(folders[0] / "mix-b.m4a", 2, 20);
    EXPECT_EQ(PreviewCache::removeCacheEntries({folders[0] / "mix-a.m4a", folders[0] / "gone.m4a", folders[0] / "mix-b.m4a"}),
              3 * 1048576);
    EXPECT_TRUE(fs::is_empty(folders[0]));
}

// A cache folder made a link to a folder of the user's files had those files listed as cache
// entries and deleted to meet the budget ("freed 5120 MB"). Linked anywhere but inside the
// app's own folder, a cache folder is not the cache: nothing there is listed, counted or deleted.
TEST_F(CacheFolders, ACacheFolderLinkedOutOfTheAppsFolderIsNeitherListedNorPruned)
{
    struct Case {
        const char* name;
        fs::path target;
    };
    const fs::path documents = scratch.path() / "Documents";
    const Case cases[] = {
        {"the user's documents", documents},
        {"the support folder itself", scratch.path()},
        {"the app's folder itself", folders[0].parent_path()},
    };
    entry(documents / "Song.wav", 3, 600);
    entry(documents / "Set.als", 2, 600);
    entry(documents / ".partial-notes.txt", 0, 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folders[0].parent_path());
        fs::create_directory_symlink(c.target, folders[0]);
        EXPECT_FALSE(PreviewCache::isOwnFolder(folders[0]));
        EXPECT_EQ(PreviewCache::cacheReport(folders).files, 0);
        EXPECT_TRUE(PreviewCache::entriesOverBudget(folders, 0).first.empty());
        EXPECT_TRUE(CacheMaintenance::run(folders, 0).empty());
        EXPECT_EQ(PreviewCache::removeCacheEntries({folders[0] / "Song.wav"}), 0);
        for (const char* name : {"Song.wav", "Set.als", ".partial-notes.txt"}) EXPECT_TRUE(fs::exists(documents / name)) << name;
        fs::remove(folders[0]);
    }
}

// Linked to another folder inside the app's own ("Previews" to "Drafts"), a cache folder led the
// budget to the drafts of unsaved edits; the app's folder linked to a folder of the user's led it
// there. A cache folder whose path leads anywhere but to itself is not the cache.
TEST_F(CacheFolders, ACacheFolderOrAppFolderThatIsALinkIsNeitherListedNorPruned)
{
    const fs::path app = folders[0].parent_path();
    const fs::path drafts = app / "Drafts";
    entry(drafts / "1700000000.json", 1, 30);
    fs::create_directory_symlink(drafts, folders[0]);
    EXPECT_FALSE(PreviewCache::isOwnFolder(folders[0]));
    EXPECT_TRUE(CacheMaintenance::run(folders, 0).empty());
    EXPECT_EQ(PreviewCache::removeCacheEntries({folders[0] / "1700000000.json"}), 0);
    EXPECT_TRUE(fs::exists(drafts / "1700000000.json"));

    const fs::path documents = scratch.path() / "Documents";
    entry(documents / "Previews" / "Notes.txt", 1, 30);
    fs::rename(app, scratch.path() / "Kestrova12 moved");
    fs::create_directory_symlink(documents, app);
    EXPECT_FALSE(PreviewCache::isOwnFolder(folders[0]));
    EXPECT_EQ(PreviewCache::cacheReport(folders).files, 0);
    EXPECT_TRUE(CacheMaintenance::run(folders, 0).empty());
    EXPECT_TRUE(fs::exists(documents / "Previews" / "Notes.txt"));
}

// The folders above the app's may be links (a home on another disk): the cache is still the cache.
TEST_F(CacheFolders, ASupportFolderReachedThroughALinkHoldsTheCache)
{
    const fs::path linked = scratch.path() / "Linked Home";
    fs::create_directory_symlink(scratch.path(), linked);
    const std::vector<fs::path> throughLink = PreviewCache::cacheFolders(linked);
    entry(folders[0] / "mix-a.m4a", 1, 30);
    EXPECT_TRUE(PreviewCache::isOwnFolder(throughLink[0]));
    EXPECT_EQ(CacheMaintenance::run(throughLink, 0),
              (std::vector<std::string>{"[preview cache] over the 0 MB budget \u2014 removed 1 entries, freed 1 MB"}));
    EXPECT_FALSE(fs::exists(folders[0] / "mix-a.m4a"));
}

// An entry that is a link goes as a link: what it leads to stays, and counts no bytes.
TEST_F(CacheFolders, AnEntryThatIsALinkIsDeletedAsALinkAndFreesNothing)
{
    const fs::path song = scratch.path() / "Documents" / "Song.wav";
    entry(song, 5, 600);
    fs::create_directories(folders[0]);
    fs::create_symlink(song, folders[0] / "mix-link.m4a");
    const PreviewCache::CacheReport report = PreviewCache::cacheReport(folders);
    ASSERT_EQ(report.files, 1);
    EXPECT_EQ(report.bytes, 0);
    EXPECT_EQ(PreviewCache::removeCacheEntries({folders[0] / "mix-link.m4a"}), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders[0] / "mix-link.m4a")));
    EXPECT_EQ(fs::file_size(song), 5u * 1048576);
}

// The launch prints its lines to standard output exactly; both together when both things happen.
TEST_F(CacheFolders, TheLaunchPrintsThePruneLineThenTheBudgetLine)
{
    entry(folders[0] / ".partial-old.m4a", 0, 61);
    entry(folders[0] / "mix-a.m4a", 3, 30);
    entry(folders[1] / "wf-b.peaks", 1, 10);
    EXPECT_EQ(CacheMaintenance::run(folders, 1),
              (std::vector<std::string>{"[preview cache] removed 1 leftover partial render",
                                        "[preview cache] over the 1 MB budget \u2014 removed 1 entries, freed 3 MB"}));
}

}  // namespace

}  // namespace kestrova::preview
