#include "foundation/Executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace selvy {
namespace {

TEST(ThreadExecutor, TaskThatWaitsForTasksItPostedFinishes)
{
    // A build waits for its template's read on the same executor; a chain of such waits deeper
    // than the machine has cores must not wait for itself.
    ThreadExecutor pool;
    const unsigned depth = std::thread::hardware_concurrency() * 2 + 4;
    std::function<int(unsigned)> nested = [&](unsigned level) -> int {
        if (level == 0) return 0;
        return runInBackground(pool, [&, level] { return nested(level - 1); }).get() + 1;
    };
    EXPECT_EQ(runInBackground(pool, [&] { return nested(depth); }).get(), static_cast<int>(depth));
}

TEST(ThreadExecutor, EndsOnlyAfterEveryPostedTaskAndJoinsItsThreads)
{
    std::atomic<int> finished = 0;
    {
        ThreadExecutor pool;
        for (int i = 0; i < 4; ++i)
            pool.post([&finished] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ++finished;
            });
    }
    EXPECT_EQ(finished.load(), 4);
}

TEST(ThreadExecutor, ReusesAnIdleThread)
{
    ThreadExecutor pool;
    for (int i = 0; i < 5; ++i) {
        pool.post([] {});
        pool.waitForDone();
    }
    EXPECT_EQ(pool.threadCount(), 1u);
}

TEST(JoinedFuture, WaitsForItsWorkWhenDroppedUnasked)
{
    // A build that fails before it needs its template must not leave the read running on files
    // the caller may remove next.
    ThreadExecutor pool;
    std::atomic<bool> finished = false;
    {
        JoinedFuture<int> read = runJoined(pool, [&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            return 1;
        });
    }
    EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace selvy
