#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The spoken guide-cue vocabulary that the guide racks and the cue matcher know.
namespace selvy::cuenames {

/// The 82 upper-case cue names ("ACAPELLA", "CHORUS 1" … "CHORUS 5", "COUNTIN 4/4", …), in
/// their fixed listing order. Built once; safe to read from any thread. Callers that need a
/// particular order or tie-break sort or compare themselves.
const std::vector<std::string>& knownCueNames();

/// True when the text is exactly one of `knownCueNames` (case-sensitive).
bool isKnownCueName(std::string_view name);

}  // namespace selvy::cuenames
