#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace selvy {

/// Runs background work for the core. The command line and the app each make one
/// `ThreadExecutor` and wait for it before they exit; tests may run tasks at once on the calling
/// thread (`InlineExecutor`). Work that may go on beside its caller (a template's read, a guide
/// stem's analysis, stem probes) goes through the executor the core is handed. The few threads
/// the core starts itself belong to one call or one object and are joined before it returns or
/// ends: the set writer's serialiser and compressors, and a folder watcher's reader.
class Executor {
public:
    virtual ~Executor() = default;
    /// Runs `task` some time later, on any thread. The task never throws (`runInBackground`
    /// carries its exceptions to the future).
    virtual void post(std::function<void()> task) const = 0;
};

/// A pool of threads its owner waits for. A task runs at once on an idle thread of the pool, or
/// on a new one when every thread is busy: the core's tasks may wait for tasks they posted (a
/// build waits for its template's read), so a task never queues behind busy threads, and a
/// pool with a fixed number of threads could wait for itself. Threads stay for the next task;
/// `waitForDone` and the destructor wait until every task posted has finished, then the
/// destructor ends the threads and joins them: no thread of the pool outlives it.
class ThreadExecutor : public Executor {
public:
    ThreadExecutor();
    ~ThreadExecutor() override;
    ThreadExecutor(const ThreadExecutor&) = delete;
    ThreadExecutor& operator=(const ThreadExecutor&) = delete;

    void post(std::function<void()> task) const override;
    /// Waits until no posted task is waiting or running (tasks they post included).
    void waitForDone() const;
    /// The threads the pool holds now, busy or idle.
    size_t threadCount() const;

private:
    struct Pool;
    std::unique_ptr<Pool> m_pool;
};

/// Runs each task at once on the calling thread: deterministic, for tests and for hosts without
/// threads.
class InlineExecutor : public Executor {
public:
    void post(std::function<void()> task) const override { task(); }
};

/// `executor`, or one that runs work at once on the calling thread when there is none.
const Executor& executorOrInline(const Executor* executor);

/// Runs `work` on the executor; the future holds its result or its exception.
template <class Work>
auto runInBackground(const Executor& executor, Work work) -> std::future<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    executor.post([task] { (*task)(); });
    return result;
}

/// A future that, dropped before its result was taken, waits for its work to finish: work that
/// reads a caller's files never runs on after the caller has gone on. Move only.
template <class Result>
class JoinedFuture {
public:
    JoinedFuture() = default;
    explicit JoinedFuture(std::future<Result> future) : m_future(std::move(future)) {}
    JoinedFuture(JoinedFuture&&) noexcept = default;
    JoinedFuture& operator=(JoinedFuture&& other) noexcept
    {
        if (this != &other) {
            waitQuietly();
            m_future = std::move(other.m_future);
        }
        return *this;
    }
    ~JoinedFuture() { waitQuietly(); }

    bool valid() const { return m_future.valid(); }
    void wait() const { m_future.wait(); }
    /// The result, or the work's exception; the future is then no longer valid.
    Result get() { return m_future.get(); }

private:
    void waitQuietly() const
    {
        if (m_future.valid()) m_future.wait();
    }
    std::future<Result> m_future;
};

/// `runInBackground`, with a future that waits for the work when dropped unasked.
template <class Work>
auto runJoined(const Executor& executor, Work work) -> JoinedFuture<std::invoke_result_t<Work>>
{
    return JoinedFuture<std::invoke_result_t<Work>>(runInBackground(executor, std::move(work)));
}

}  // namespace selvy
