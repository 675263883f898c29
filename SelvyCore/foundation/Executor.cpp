#include "foundation/Executor.h"

#include <thread>

namespace selvy {

void ThreadExecutor::post(std::function<void()> task) const
{
    std::thread(std::move(task)).detach();
}

}  // namespace selvy
