/*
 * Gives callers a reference they can use at once, whichever of the two borrowed pointers was left
 * null.
 */
#include "foundation/Environment.h"

#include "foundation/UserDefaults.h"

namespace selvy {

const Executor& Environment::background() const
{
    return executorOrInline(executor);
}

const UserDefaults& Environment::settings() const
{
    static const InMemoryDefaults empty;
    return defaults ? *defaults : empty;
}

}  // namespace selvy
