/*
 * Exercises a folder watcher against the real file system: each test changes files in a temporary
 * folder and pumps a queue until the callback has been counted. The watcher hands its callback to
 * the executor it was given, so nothing is counted unless the test runs that queue. Waits come in
 * two kinds, runUntil for something that must happen and runFor for showing that nothing more
 * does.
 */
#include "packs/FolderWatcher.h"

#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace selvy {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The callback captures this, so the counter must stay in place and outlive the watcher; the tests
// declare it first, so it is destroyed last. The count is a plain int because calls are expected
// on the owning thread alone.
struct Counting {
    int calls = 0;
    bool onOtherThread = false;
    std::thread::id owner = std::this_thread::get_id();
    std::function<void()> callback()
    {
        return [this] {
            ++calls;
            if (std::this_thread::get_id() != owner) onOtherThread = true;
        };
    }
};

}  // namespace

TEST(FolderWatcher, WithAnEmptyPathNeverRuns)
{
    test::MainQueue main;
    Counting count;
    FolderWatcher watcher("", 0.05, count.callback(), main.executor());
    watcher.start();
    EXPECT_FALSE(watcher.isRunning());
    main.runFor(100ms);
    EXPECT_EQ(count.calls, 0);
}

TEST(FolderWatcher, DeliversAChangeDeepInTheTreeThroughTheExecutor)
{
    test::TempDir dir;
    fs::create_directories(dir / "Guide Samples/Stock/English/MAIN");
    test::MainQueue main;
    Counting count;
    FolderWatcher watcher(dir.path().string(), 0.2, count.callback(), main.executor());
    watcher.start();
    ASSERT_TRUE(watcher.isRunning());

    test::writeBytes(dir / "Guide Samples/Stock/English/MAIN/CHORUS.wav", "x");
    // Two seconds is the limit, not the usual wait: the loop ends as soon as a call is counted.
    EXPECT_TRUE(main.runUntil([&] { return count.calls > 0; }, 2s));
    EXPECT_FALSE(count.onOtherThread);
}

TEST(FolderWatcher, WatchesFoldersMadeAfterItStarted)
{
    test::TempDir dir;
    test::MainQueue main;
    Counting count;
    FolderWatcher watcher(dir.path().string(), 0.05, count.callback(), main.executor());
    watcher.start();

    fs::create_directories(dir / "New Family/MAIN");
    ASSERT_TRUE(main.runUntil([&] { return count.calls > 0; }, 2s));
    // Without this pause a late delivery for the new folders could raise the count after it is
    // read, and the next check would pass without the file being noticed.
    main.runFor(300ms);  // the spell after the first delivery ends
    const int before = count.calls;
    test::writeBytes(dir / "New Family/MAIN/VERSE.wav", "x");
    EXPECT_TRUE(main.runUntil([&] { return count.calls > before; }, 2s));
}

TEST(FolderWatcher, GathersABurstIntoTheFirstChangeAndOneMore)
{
    test::TempDir dir;
    test::MainQueue main;
    Counting count;
    FolderWatcher watcher(dir.path().string(), 0.4, count.callback(), main.executor());
    watcher.start();

    for (int i = 0; i < 20; ++i) {
        test::writeBytes(dir / ("f" + std::to_string(i) + ".wav"), "x");
    }
    EXPECT_TRUE(main.runUntil([&] { return count.calls >= 1; }, 2s));
    main.runFor(900ms);
    // The first change goes out at once and the rest of the burst together after it; a slow
    // machine may split the burst once more, never into one delivery per file.
    EXPECT_GE(count.calls, 1);
    EXPECT_LE(count.calls, 3);
}

TEST(FolderWatcher, StartedTwiceKeepsOneStreamAndStopsWhenAsked)
{
    test::TempDir dir;
    test::MainQueue main;
    Counting count;
    FolderWatcher watcher(dir.path().string(), 0.05, count.callback(), main.executor());
    watcher.start();
    watcher.start();
    // Making a folder is one event, so one stream delivers it exactly once.
    fs::create_directory(dir / "one");
    // Waits the full time instead of stopping at the first call, so that a second stream's
    // duplicate would have time to show.
    main.runFor(400ms);
    EXPECT_EQ(count.calls, 1);

    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    fs::create_directory(dir / "two");
    main.runFor(300ms);
    EXPECT_EQ(count.calls, 1);
}

}  // namespace selvy
