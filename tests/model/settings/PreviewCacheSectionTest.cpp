// The preview cache card without its drawing: its maths against the budget, and its report,
// breakdown and actions over a temporary cache and a library index of songs with stems.
#include "model/ModelTestSupport.h"
#include "settings/PreviewCacheSection.h"
#include "settings/SongPreviewStems.h"
#include "foundation/UserDefaults.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <ostream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Typed as 64 bits because the products here outgrow 32: 2048 * MB is 2147483648, one more than a
// 32-bit signed integer holds.
constexpr int64_t MB = 1048576;

// --- Maths -----------------------------------------------------------------------------------

struct FractionCase {
    const char* name;
    int64_t bytes;
    // Counted in megabytes while the size is in bytes, so a budget of 1024 is compared as
    // 1073741824 bytes.
    int64_t budget;
    double fraction;
    bool near;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure, where it would
// otherwise dump the struct's raw bytes.
void PrintTo(const FractionCase& c, std::ostream* out)
{
    *out << c.name;
}

class CacheFraction : public ::testing::TestWithParam<FractionCase> {};

// The warning starts at four fifths of the budget. For 1024 MB that is 858993459.2 bytes, so
// 858993459 is still below and 858993460 is above. No limit, no budget and a negative budget all
// give a fraction of 0 and no warning, which also avoids dividing by zero.
TEST_P(CacheFraction, AgainstTheBudget)
{
    EXPECT_NEAR(previewcache::usedFraction(GetParam().bytes, GetParam().budget), GetParam().fraction, 1e-9);
    EXPECT_EQ(previewcache::nearLimit(GetParam().bytes, GetParam().budget), GetParam().near);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Budgets, CacheFraction,
    ::testing::Values(FractionCase{"JustUnderFourFifths", 858993459, 1024, 858993459.0 / 1073741824.0, false},
                      FractionCase{"JustOverFourFifths", 858993460, 1024, 858993460.0 / 1073741824.0, true},
                      FractionCase{"OverTheBudgetIsNotCapped", 1610612736, 1024, 1.5, true},
                      FractionCase{"NoLimit", 1610612736, preview::CacheMaintenance::noLimit, 0, false},
                      FractionCase{"NoBudget", 1610612736, 0, 0, false}, FractionCase{"NegativeBudget", 1610612736, -5, 0, false}),
    [](const ::testing::TestParamInfo<FractionCase>& param) { return std::string(param.param.name); });

// The unit is chosen by the exact byte count before rounding. One byte short of a gigabyte is
// therefore still in megabytes and rounds up to "1024 MB", not "1.0 GB".
TEST(CacheSizeText, WholeMegabytesBelowAGigabyteAndOneDecimalFromThere)
{
    EXPECT_EQ(previewcache::sizeText(0), "0 MB");
    EXPECT_EQ(previewcache::sizeText(850 * MB), "850 MB");
    EXPECT_EQ(previewcache::sizeText(MB + MB / 2), "2 MB") << "rounded to the nearest";
    EXPECT_EQ(previewcache::sizeText(1073741823), "1024 MB");
    EXPECT_EQ(previewcache::sizeText(1073741824), "1.0 GB");
    EXPECT_EQ(previewcache::sizeText(1610612736), "1.5 GB");
}

// --- Over a cache ----------------------------------------------------------------------------

/// A cache of two folders (mixes and waveforms) and a library of songs whose stems name a mix
/// "mix-<first stem's name>.m4a"; files are sparse, so gigabytes cost nothing.
class PreviewCacheFixture : public ::testing::Test {
protected:
    // Both cache folders exist before a section looks at them. The pool gets a single thread, so
    // tasks run in the order they were queued.
    PreviewCacheFixture() : m_scratch("preview-cache-section")
    {
        fs::create_directories(previews());
        fs::create_directories(waveforms());
        pool.setMaxThreadCount(1);
    }
    // The scratch folder is the last member and so the first destroyed. Tasks have to end before
    // that, since they work on its files and on the index.
    ~PreviewCacheFixture() override { pool.waitForDone(); }

    fs::path previews() const { return m_scratch.path() / "Previews"; }
    fs::path waveforms() const { return m_scratch.path() / "Waveforms"; }
    fs::path library() const { return m_scratch.path() / "Library"; }

    /// A cache file of `bytes`, `age` minutes old.
    fs::path cached(const fs::path& file, int64_t bytes, int age)
    {
        // The order matters: the file is written and closed, then stretched to its size, and dated
        // last because both earlier steps set the modification time to now.
        std::ofstream(file).put('\0');
        fs::resize_file(file, static_cast<uintmax_t>(bytes));
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(age));
        return file;
    }
    /// A library song with one stem in its "_MultiTracks"; its mix is cached when `bytes` is set.
    void song(const std::string& name, std::optional<int64_t> bytes, int age = 10)
    {
        const fs::path folder = library() / name;
        fs::create_directories(folder / "_MultiTracks");
        std::ofstream(folder / "Song.als") << "set";
        // The stem's name decides the mix's name. The song "Alpha" gets "Alpha Drums.wav", and its
        // mix is "mix-Alpha Drums.m4a", the same name the section's mixFile service works out.
        std::ofstream(folder / "_MultiTracks" / (name + " Drums.wav")) << "RIFF";
        index.songs.push_back({folder.string(), (folder / "Song.als").string()});
        if (bytes) cached(previews() / ("mix-" + name + " Drums.m4a"), *bytes, age);
    }
    // Builds a section whose services point at the temporary folders, the test's index and its
    // pool. They capture the fixture by pointer, so a section must not outlive the test.
    std::unique_ptr<PreviewCacheSection> section(std::function<void(const std::vector<fs::path>&)> render = {})
    {
        PreviewCacheSection::Services services;
        services.folders = {previews(), waveforms()};
        // Only the first stem counts towards the name, and the list must not be empty because
        // front() is called on it.
        services.mixFile = [this](const std::vector<fs::path>& stems) -> std::optional<fs::path> {
            return previews() / ("mix-" + stems.front().stem().string() + ".m4a");
        };
        services.render = std::move(render);
        // Only the folder stored as the library root has an index. The songs are copied when the
        // index is loaded, so those added before that moment are included.
        services.loadIndex = [this](const fs::path& root) -> std::optional<LibraryIndex> {
            if (root != library()) return std::nullopt;
            return index;
        };
        services.worker = &pool;
        // The Song Library's folder, as the musician chose it there.
        defaults.set(PreviewCacheSection::libraryRootKey, library().string());
        return std::make_unique<PreviewCacheSection>(defaults, std::move(services));
    }
    /// Runs the worker's tasks and the answers they post until nothing is left: an answer may
    /// start another task (a deletion's answer refreshes the breakdown).
    void finish(PreviewCacheSection& section)
    {
        // Each round waits for the worker and then delivers its answers on this thread; a task
        // started by an answer is picked up in the next round. Eight rounds bound the loop, and a
        // section still busy afterwards fails the check below.
        for (int round = 0; round < 8; ++round) {
            pool.waitForDone();
            QCoreApplication::sendPostedEvents();
        }
        EXPECT_FALSE(section.busy());
    }

    selvy::InMemoryDefaults defaults;
    LibraryIndex index;
    QThreadPool pool;

private:
    testing::ScratchFolder m_scratch;
};

TEST_F(PreviewCacheFixture, AnOverfullCacheWarnsAndKeepMoreOnlyRaisesTheBudget)
{
    // The two files come to 1536 MB against 1024, a fraction of 1.5, which is the 150% in the
    // warning.
    defaults.set(PreviewCacheSection::budgetKey, 1024);
    cached(previews() / "mix-a.m4a", 1024 * MB, 30);
    cached(waveforms() / "a.peaks", 512 * MB, 20);
    auto shown = section();
    shown->appear();
    finish(*shown);

    EXPECT_EQ(shown->usageText(), "2 files, 1.5 GB");
    EXPECT_EQ(shown->budgetText(), "of 1 GB");
    EXPECT_TRUE(shown->nearLimit());
    EXPECT_EQ(shown->warningText(), "The cache is 150% full.");
    EXPECT_EQ(shown->keepMoreTitle(), "Keep up to 2 GB instead");
    // The cache is 512 MB over, but only whole files can go. The oldest, mix-a.m4a, is 1024 MB, so
    // that is the amount offered.
    EXPECT_EQ(shown->reclaimTitle(), "Reclaim 1.0 GB");
    EXPECT_TRUE(shown->canReclaim());

    shown->keepMore();
    // The new budget is stored before any worker task is waited for. The same 1536 MB is then 75%
    // of 2048, under the four fifths where the warning begins.
    EXPECT_EQ(defaults.object(PreviewCacheSection::budgetKey), 2048);
    finish(*shown);
    EXPECT_EQ(shown->warningText(), "The cache is 75% full.");
    EXPECT_FALSE(shown->nearLimit());
    EXPECT_FALSE(shown->canReclaim());
    EXPECT_TRUE(fs::exists(previews() / "mix-a.m4a")) << "nothing is deleted";
}

// The three files hold 1500 MB. Removing the 600 MB one that is 60 minutes old leaves 900, which
// fits in 1024, so the removal stops there. Age decides across both folders together, not folder
// by folder.
TEST_F(PreviewCacheFixture, ReclaimRemovesTheOldestEntriesUntilTheCacheFits)
{
    defaults.set(PreviewCacheSection::budgetKey, 1024);
    const fs::path oldest = cached(previews() / "mix-old.m4a", 600 * MB, 60);
    const fs::path middle = cached(waveforms() / "middle.peaks", 600 * MB, 30);
    const fs::path newest = cached(previews() / "mix-new.m4a", 300 * MB, 5);
    auto shown = section();
    shown->appear();
    finish(*shown);
    EXPECT_EQ(shown->overBudget().first, std::vector<fs::path>{oldest});

    shown->reclaim();
    // The section is busy as soon as the call returns, and it offers no second reclaim until the
    // deletion has answered.
    EXPECT_TRUE(shown->busy());
    EXPECT_FALSE(shown->canReclaim());
    finish(*shown);
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_TRUE(fs::exists(middle));
    EXPECT_TRUE(fs::exists(newest));
    EXPECT_EQ(shown->report().files, 2);
}

TEST_F(PreviewCacheFixture, TheBreakdownListsTwelveSongsLargestFirstAndWhatBelongsToNone)
{
    // Song i gets a mix of i MB, so the sizes alone fix the order: 13 down to 1. The list of
    // twelve ends at "Song 2", and "Song 1" is the one more.
    for (int i = 1; i <= 13; ++i) song("Song " + std::to_string(i) + " | Choir", i * MB);
    // A song without a cached mix takes no space and is left out of the breakdown, which is why 13
    // songs are counted and not 14.
    song("Not Rendered", std::nullopt);
    // No song in the index leads to this mix name, which makes the file unused.
    const fs::path unused = cached(previews() / "mix-gone.m4a", 3 * MB, 90);
    cached(waveforms() / "gone.peaks", 5 * MB, 90);
    auto shown = section();
    shown->appear();
    finish(*shown);

    // Stops the test if the count is wrong, before front() and back() are called on what might be
    // an empty list.
    ASSERT_EQ(shown->bySong().size(), 13u);
    EXPECT_EQ(shown->bySong().front(), (PreviewCacheSection::SongUse{"Song 13", 13 * MB})) << "named up to the \" | \"";
    EXPECT_EQ(shown->listedSongRows().size(), 12u);
    EXPECT_EQ(shown->listedSongRows().back().name, "Song 2");
    EXPECT_EQ(shown->moreSongsText(), "and 1 more songs");
    EXPECT_EQ(shown->breakdownTitle(), "What's using it: 13 songs");
    EXPECT_EQ(shown->orphans(), std::vector<fs::path>{unused}) << "waveforms never count as unused";
    EXPECT_EQ(shown->orphanBytes(), 3 * MB);
    EXPECT_EQ(shown->freeUnusedTitle(), "Free 3 MB of unused");

    shown->freeUnused();
    finish(*shown);
    EXPECT_FALSE(fs::exists(unused));
    EXPECT_TRUE(fs::exists(waveforms() / "gone.peaks"));
    EXPECT_EQ(shown->orphanBytes(), 0);
    // With nothing left to free there is no title at all, rather than one offering 0 MB.
    EXPECT_FALSE(shown->freeUnusedTitle());
}

TEST_F(PreviewCacheFixture, RenderAllRendersOneSongAtATimeAndThenReportsAgain)
{
    for (const char* name : {"Alpha", "Beta", "Gamma"}) song(name, std::nullopt);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    // Filled on the worker without a lock. It is read only after finish has waited for the pool,
    // so the two threads don't touch it at the same time.
    std::vector<std::string> rendered;
    std::vector<std::pair<int, int>> progress;
    auto shown = section([&](const std::vector<fs::path>& stems) {
        most = std::max(most.load(), ++running);
        rendered.push_back(stems.front().stem().string());
        // Leaves a mix where mixFile expects it, so the report that follows the last render can
        // assign it to its song.
        cached(previews() / ("mix-" + stems.front().stem().string() + ".m4a"), 2 * MB, 0);
        --running;
    });
    // Connected before the start, so the very first step is recorded too. Steps after the run has
    // ended are skipped because warm is empty then.
    QObject::connect(shown.get(), &PreviewCacheSection::changed, [&] {
        if (shown->warm()) progress.push_back(*shown->warm());
    });
    shown->renderAll();
    // The total is still 0 here because the index has not been loaded yet. The title shows the
    // number of finished songs plus one.
    EXPECT_EQ(shown->renderTitle(), "Rendering 1 of 0\u2026");
    EXPECT_FALSE(shown->canRender());
    finish(*shown);

    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(rendered, (std::vector<std::string>{"Alpha Drums", "Beta Drums", "Gamma Drums"}));
    // The pairs are songs done and songs in all. The total appears once the index is read, and {3,
    // 3} never does, because the progress is cleared when the last song is finished.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}, {0, 3}, {1, 3}, {2, 3}}));
    EXPECT_FALSE(shown->warm());
    EXPECT_EQ(shown->renderTitle(), "Render all now");
    // The breakdown and the report are filled without a call to appear, so the run's end has to
    // refresh both.
    EXPECT_EQ(shown->bySong().size(), 3u);
    EXPECT_EQ(shown->report().files, 3);
}

TEST_F(PreviewCacheFixture, ClearAllEmptiesBothFolders)
{
    cached(previews() / "mix-a.m4a", MB, 3);
    cached(waveforms() / "a.peaks", MB, 2);
    auto shown = section();
    shown->appear();
    finish(*shown);
    EXPECT_TRUE(shown->canClear());
    shown->clearAll();
    finish(*shown);
    EXPECT_EQ(shown->report().files, 0);
    EXPECT_FALSE(shown->canClear());
    // The folders themselves must survive the clearing: is_empty throws for a path that doesn't
    // exist.
    EXPECT_TRUE(fs::is_empty(previews()));
    EXPECT_TRUE(fs::is_empty(waveforms()));
}

// The value for no limit must never be used as a number of megabytes. With it there is no budget
// text, no warning, nothing to reclaim and no larger budget to offer, however big the cache is.
TEST_F(PreviewCacheFixture, NoLimitHidesTheBarAndNeverCountsAnythingOver)
{
    defaults.set(PreviewCacheSection::budgetKey, preview::CacheMaintenance::noLimit);
    cached(previews() / "mix-a.m4a", 2048 * MB, 3);
    auto shown = section();
    shown->appear();
    finish(*shown);
    EXPECT_TRUE(shown->unlimited());
    EXPECT_EQ(shown->budgetText(), "");
    EXPECT_FALSE(shown->nearLimit());
    EXPECT_TRUE(shown->overBudget().first.empty());
    EXPECT_FALSE(shown->keepMoreTitle());
}

struct StoredBudgetCase {
    const char* name;
    // Held as JSON because a setting can contain any type, including the text "lots" where a
    // number belongs.
    nlohmann::json stored;
    int64_t budget;
};

void PrintTo(const StoredBudgetCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoredBudget : public ::testing::TestWithParam<StoredBudgetCase> {};

// No services are passed, as the budget comes from the stored setting alone. A negative number or
// a text falls back to the default budget.
TEST_P(StoredBudget, IsReadAsTheLaunchTidyUpReadsIt)
{
    selvy::InMemoryDefaults defaults;
    defaults.set(PreviewCacheSection::budgetKey, GetParam().stored);
    PreviewCacheSection section(defaults, {});
    EXPECT_EQ(section.budgetMB(), GetParam().budget);
}

// The third case is about overflow: 2^50 megabytes times 2^20 bytes is 2^70, far beyond a 64-bit
// integer, so the value is taken as no limit.
INSTANTIATE_TEST_SUITE_P(Values, StoredBudget,
                         ::testing::Values(StoredBudgetCase{"AChoice", 2048, 2048},
                                           StoredBudgetCase{"NegativeWouldEmptyTheCache", -1, preview::CacheMaintenance::defaultBudgetMB},
                                           StoredBudgetCase{"TooLargeForBytesIsNoLimit", int64_t{1} << 50, preview::CacheMaintenance::noLimit},
                                           StoredBudgetCase{"NotANumber", "lots", preview::CacheMaintenance::defaultBudgetMB}),
                         [](const ::testing::TestParamInfo<StoredBudgetCase>& param) { return std::string(param.param.name); });

// The setting is read again at each call: the same section answers differently after each change
// to the defaults, without being told. An unset and an empty value are treated alike.
TEST(PreviewCacheLibraryRoot, AnEmptySettingIsNoLibraryAndRendersNothing)
{
    selvy::InMemoryDefaults defaults;
    PreviewCacheSection section(defaults, {});
    EXPECT_EQ(section.libraryRootPath(), "");
    EXPECT_FALSE(section.canRender());
    defaults.set(PreviewCacheSection::libraryRootKey, "");
    EXPECT_EQ(section.libraryRootPath(), "");
    EXPECT_FALSE(section.canRender());
    defaults.set(PreviewCacheSection::libraryRootKey, "/music/Library");
    EXPECT_EQ(section.libraryRootPath(), "/music/Library");
    EXPECT_TRUE(section.canRender());
}

// --- A song's preview stems ------------------------------------------------------------------

TEST(LibrarySongPreviewStems, TheSongsStemFolderElseMultiTracksBesideTheSet)
{
    testing::ScratchFolder scratch("library-song-stems");
    const fs::path song = scratch.path() / "Song";
    fs::create_directories(song / "MultiTracks");
    std::ofstream(song / "Song.als") << "set";
    std::ofstream(song / "MultiTracks" / "Bass.wav") << "RIFF";
    std::ofstream(song / "MultiTracks" / "Click.wav") << "RIFF";
    // Names in the last argument are left out whatever their letter case: "click" removes
    // "Click.wav", so only the bass remains.
    EXPECT_EQ(librarySongPreviewStems(song, song / "Song.als", {"click"}), std::vector<fs::path>{song / "MultiTracks" / "Bass.wav"});

    // From here both folders exist, and the stems in "_MultiTracks" replace those in "MultiTracks"
    // instead of being added to them.
    fs::create_directories(song / "_MultiTracks");
    std::ofstream(song / "_MultiTracks" / "Keys.wav") << "RIFF";
    EXPECT_EQ(librarySongPreviewStems(song, song / "Song.als", {}), std::vector<fs::path>{song / "_MultiTracks" / "Keys.wav"});
    // Given only the folder, the function comes to the same stems as the call that names the set
    // file.
    EXPECT_EQ(songFolderPreviewStems(song, {}), std::vector<fs::path>{song / "_MultiTracks" / "Keys.wav"});

    const fs::path stems = scratch.path() / "Stems";
    fs::create_directories(stems);
    std::ofstream(stems / "Vox.wav") << "RIFF";
    EXPECT_EQ(songFolderPreviewStems(stems, {}), std::vector<fs::path>{stems / "Vox.wav"}) << "a folder without a set is a folder of stems";
}

}  // namespace
}  // namespace kestrova
