#include "foundation/Executor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace selvy {

struct ThreadExecutor::Pool {
    std::mutex mutex;
    std::condition_variable work;  ///< a task was queued, or the pool is ending
    std::condition_variable done;  ///< a task finished
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> threads;
    size_t idle = 0;     ///< threads waiting for a task
    size_t running = 0;  ///< tasks taken and not yet finished
    bool ending = false;

    void serve()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            work.wait(lock, [&] { return ending || !queue.empty(); });
            --idle;
            if (queue.empty()) return;  // ending, and nothing left to run
            std::function<void()> task = std::move(queue.front());
            queue.pop_front();
            ++running;
            lock.unlock();
            task();
            task = nullptr;  // what it captured goes before the pool counts it finished
            lock.lock();
            --running;
            done.notify_all();
        }
    }
};

ThreadExecutor::ThreadExecutor() : m_pool(std::make_unique<Pool>()) {}

ThreadExecutor::~ThreadExecutor()
{
    waitForDone();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_pool->mutex);
        m_pool->ending = true;
        threads.swap(m_pool->threads);
    }
    m_pool->work.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void ThreadExecutor::post(std::function<void()> task) const
{
    Pool& pool = *m_pool;
    std::lock_guard lock(pool.mutex);
    pool.queue.push_back(std::move(task));
    // Every queued task has an idle thread waiting for it; otherwise one more thread starts.
    if (pool.idle < pool.queue.size()) pool.threads.emplace_back([&pool] { pool.serve(); });
    pool.work.notify_one();
}

void ThreadExecutor::waitForDone() const
{
    std::unique_lock lock(m_pool->mutex);
    m_pool->done.wait(lock, [&] { return m_pool->queue.empty() && m_pool->running == 0; });
}

size_t ThreadExecutor::threadCount() const
{
    std::lock_guard lock(m_pool->mutex);
    return m_pool->threads.size();
}

const Executor& executorOrInline(const Executor* executor)
{
    static const InlineExecutor inlineExecutor;
    return executor ? *executor : inlineExecutor;
}

}  // namespace selvy
