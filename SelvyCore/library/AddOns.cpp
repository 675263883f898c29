/*
 * Looks up one stored Bool, taking on as the fallback.
 */
#include "library/AddOns.h"

#include "foundation/UserDefaults.h"

namespace selvy {

bool AddOns::ableSetEnabled(const UserDefaults& defaults) { return defaults.boolValue(ableSetKey).value_or(true); }

}  // namespace selvy
