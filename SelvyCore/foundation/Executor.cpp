#include "foundation/Executor.h"

#include <thread>

namespace selvy {

void ThreadExecutor::post(std::function<void()> task) const
{
    std::thread(std::move(task)).detach();
}

const Executor& executorOrInline(const Executor* executor)
{
    static const InlineExecutor inlineExecutor;
    return executor ? *executor : inlineExecutor;
}

}  // namespace selvy
