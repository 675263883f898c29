#include "foundation/Environment.h"

namespace selvy {

const Executor& Environment::background() const
{
    static const InlineExecutor inlineExecutor;
    return executor ? *executor : inlineExecutor;
}

}  // namespace selvy
