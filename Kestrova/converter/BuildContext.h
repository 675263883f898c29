#pragma once

#include "foundation/Environment.h"
#include "cuelibrary/SoundLibraryReads.h"

namespace kestrova {

/// Where the model's workers read and build songs: the host's environment with the app's
/// defaults and its User Library left empty, and the look-up that finds that library. Finding
/// it asks the file system, so a worker fills it in with `lookup.find()`; the value is copied
/// into every worker and holds no state of its own.
struct BuildContext {
    /// The environment a worker starts from; its User Library is empty.
    selvy::Environment environment{};
    LibraryLookup lookup{};

    /// `environment` with its User Library found now (asks the file system).
    selvy::Environment withUserLibrary() const
    {
        selvy::Environment found = environment;
        found.userLibrary = lookup.find();
        return found;
    }
};

}  // namespace kestrova
