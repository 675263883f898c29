#pragma once

#include "foundation/Environment.h"

#include <filesystem>
#include <optional>

namespace selvy {

class Executor;
class UserDefaults;

/// The environment of one run of a host (a command, the app's session): the User Library
/// given (a `--user-library` argument, the app's chosen folder) or else the one
/// `GuidePack::userLibraryURL` finds from the settings and Live's Library.cfg, the settings
/// store and the executor as given. This is the one place a host finds the User Library; the
/// core then reads it from the environment. `defaults` and `executor` must outlive every copy.
Environment environmentFor(const std::optional<std::filesystem::path>& userLibrary, const UserDefaults* defaults,
                           const Executor* executor = nullptr);

}  // namespace selvy
