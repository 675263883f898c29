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

/// A cue name as the user reads it. A count-in's meter is written with "/" ("COUNTIN 4/4"),
/// but a recording's file name cannot hold one, so a family's files write it with "-"
/// ("COUNTIN 4-4.wav") and the name read back from the file carries the dash: such a name, a
/// count-in (upper-cased, without "-" and blanks, it starts "COUNTIN") ending in digits, a dash
/// and digits, is given its "/" back. Every other name, and every other dash, stays as written.
/// Only for showing: lookups and stored orders keep the name as the file gives it.
std::string shownCueName(std::string_view name);

}  // namespace selvy::cuenames
