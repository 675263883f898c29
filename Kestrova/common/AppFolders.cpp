/*
 * Appends the app's folder name to `selvy::dataHome()` on each call.
 */
#include "common/AppFolders.h"

#include "foundation/UserDefaults.h"

namespace kestrova::AppFolders {

std::filesystem::path applicationSupport() { return selvy::dataHome() / "Kestrova12"; }

}  // namespace kestrova::AppFolders
