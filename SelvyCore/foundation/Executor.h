#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace selvy {

/// Runs background work for the core. The command line runs each task on a thread of its own;
/// the app hands tasks to its thread pool; tests may run them at once on the calling thread.
/// The core never starts threads itself, so the host decides how many run at once.
class Executor {
public:
    virtual ~Executor() = default;
    /// Runs `task` some time later, on any thread. The task never throws (`runInBackground`
    /// carries its exceptions to the future).
    virtual void post(std::function<void()> task) const = 0;
};

/// Each task on a thread of its own, detached. Simple, and enough for a command line that runs
/// a handful of tasks.
class ThreadExecutor : public Executor {
public:
    void post(std::function<void()> task) const override;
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

}  // namespace selvy
