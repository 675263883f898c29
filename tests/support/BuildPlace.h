#pragma once

#include "foundation/Environment.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace selvy::test {

/// A folder of its own to build songs in, with in-memory defaults and an environment whose
/// User Library lies in the folder: what a song build needs, for one test or a whole suite.
struct BuildPlace {
    BuildPlace()
    {
        environment.userLibrary = dir / "User Library";
        environment.defaults = &defaults;
    }
    BuildPlace(const BuildPlace&) = delete;
    BuildPlace& operator=(const BuildPlace&) = delete;

    TempDir dir;
    InMemoryDefaults defaults;
    Environment environment;
};

}  // namespace selvy::test
