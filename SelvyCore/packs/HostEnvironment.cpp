/*
 * Fills the environment with the given pointers, then takes the given User Library or has one
 * looked up from `defaults`, or from the environment's own `settings()` when that is null.
 */
#include "packs/HostEnvironment.h"

#include "foundation/UserDefaults.h"
#include "packs/GuidePack.h"

namespace selvy {

Environment environmentFor(const std::optional<std::filesystem::path>& userLibrary, const UserDefaults* defaults,
                           const Executor* executor)
{
    Environment environment;
    environment.defaults = defaults;
    environment.executor = executor;
    if (userLibrary)
        environment.userLibrary = *userLibrary;
    else
        environment.userLibrary = GuidePack::userLibraryURL(defaults ? *defaults : environment.settings());
    return environment;
}

}  // namespace selvy
